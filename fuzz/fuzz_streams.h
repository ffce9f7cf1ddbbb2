// Streams over fuzz input and collected output, and a check that stops the fuzzer on a fault.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

using Bytes = std::vector<uint8_t>;

// A read stream over `size` bytes (an empty one reads from /dev/null: fmemopen wants a byte).
inline std::FILE* open_bytes(const uint8_t* data, std::size_t size) {
    if (size == 0) return std::fopen("/dev/null", "rb");
    return fmemopen(const_cast<uint8_t*>(data), size, "rb");
}

// A write stream whose bytes `take_collected` hands back.
struct Collector {
    char* buffer = nullptr;
    std::size_t length = 0;
    std::FILE* stream = nullptr;
};

inline void open_collector(Collector& collector) {
    collector.stream = open_memstream(&collector.buffer, &collector.length);
}

inline Bytes take_collected(Collector& collector) {
    std::fclose(collector.stream);
    Bytes bytes(collector.buffer, collector.buffer + collector.length);
    std::free(collector.buffer);
    collector = Collector{};
    return bytes;
}

// A broken promise of the code under test: report it as a crash.
inline void require(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "fuzz check failed: %s\n", what);
        std::abort();
    }
}
