// Fuzz input in memory for the coders and the reader: a source over a guarded copy (and, from
// the tests' support, a sink that collects what it is given), and a check that stops the fuzzer
// on a fault.
#pragma once

#include "byte_stream.h"
#include "guarded_copy.h"
#include "test_bytes.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

// The bytes of `copy`, read from the first on.
inline zib::MemorySource guarded_memory(const GuardedCopy& copy) {
    return zib::MemorySource{copy.bytes, copy.size, 0};
}

// A broken promise of the code under test: report it as a crash.
inline void require(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "fuzz check failed: %s\n", what);
        std::abort();
    }
}
