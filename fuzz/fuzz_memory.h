// Fuzz input in memory for the coders and the reader: a source over a guarded copy, a sink that
// collects what it is given, and a check that stops the fuzzer on a fault.
#pragma once

#include "byte_stream.h"
#include "guarded_copy.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

using Bytes = std::vector<uint8_t>;

// The bytes of `copy`, read from the first on.
inline zib::MemorySource guarded_memory(const GuardedCopy& copy) {
    return zib::MemorySource{copy.bytes, copy.size, 0};
}

// A sink that appends every byte it takes to `bytes`.
inline zib::ByteSink growing_sink(Bytes& bytes) {
    zib::ByteSink sink;
    sink.context = &bytes;
    sink.write = [](void* context, const uint8_t* data, std::size_t size) {
        auto& collected = *static_cast<Bytes*>(context);
        collected.insert(collected.end(), data, data + size);
        return true;
    };
    return sink;
}

// A broken promise of the code under test: report it as a crash.
inline void require(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "fuzz check failed: %s\n", what);
        std::abort();
    }
}
