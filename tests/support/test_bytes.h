// Bytes for the tests and the fuzzers: a sink that keeps all it is given, and temporary stdio
// streams that hold bytes or give back what was written to them.
#pragma once

#include "byte_stream.h"
#include "temporary_folder.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

using Bytes = std::vector<uint8_t>;

// A sink that appends every byte it is given to `bytes`, however many.
inline zib::ByteSink collecting_sink(Bytes& bytes) {
    zib::ByteSink sink;
    sink.context = &bytes;
    sink.write = [](void* context, const uint8_t* more, std::size_t size) {
        auto& collected = *static_cast<Bytes*>(context);
        collected.insert(collected.end(), more, more + size);
        return true;
    };
    return sink;
}

// A stream over a copy of `bytes`, read from its start: a temporary file, so that an empty one
// works too.
inline std::FILE* stream_holding(const Bytes& bytes) {
    std::FILE* stream = temporary_stream();
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), stream);
    std::rewind(stream);
    return stream;
}

// All that a stream holds, from its start.
inline Bytes stream_contents(std::FILE* stream) {
    Bytes bytes;
    std::fflush(stream);
    std::rewind(stream);
    int c;
    while ((c = std::getc(stream)) != EOF)
        bytes.push_back(static_cast<uint8_t>(c));
    return bytes;
}
