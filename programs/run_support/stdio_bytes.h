// Byte sources and sinks over the programs' stdio streams (and the tests' memory streams).
#pragma once

#include "byte_stream.h"

#include <cstdio>

namespace zib {

// Wraps a stdio stream in callbacks that carry the FILE pointer as their context, so that their
// user needs no stdio calls. Nothing here closes the stream, which must outlive the source or
// sink.
inline ByteSource stdio_source(std::FILE* stream) {
    ByteSource source;
    source.context = stream;
    source.read = [](void* context, uint8_t* bytes, std::size_t size) -> std::ptrdiff_t {
        auto* file = static_cast<std::FILE*>(context);
        std::size_t got = std::fread(bytes, 1, size, file);
        // Bytes got before an error are still handed over; only an empty read tells an error, -1,
        // from the end, 0.
        if (got > 0) return static_cast<std::ptrdiff_t>(got);
        return std::ferror(file) ? -1 : 0;
    };
    source.seek = [](void* context, int64_t offset) {
        return std::fseek(static_cast<std::FILE*>(context), static_cast<long>(offset), SEEK_SET) ==
               0;
    };
    return source;
}

inline ByteSink stdio_sink(std::FILE* stream) {
    ByteSink sink;
    sink.context = stream;
    sink.write = [](void* context, const uint8_t* bytes, std::size_t size) {
        return std::fwrite(bytes, 1, size, static_cast<std::FILE*>(context)) == size;
    };
    return sink;
}

} // namespace zib
