// The LZSS coder on plain buffers: the input from memory, the stream into memory, and every
// progress report kept.
#pragma once

#include "lzss_coder.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <vector>

using namespace zib;

struct Coding {
    Bytes stream;
    std::vector<uint64_t> reports; // the counts given to the progress callback, in order
    LzssOutcome outcome;
};

inline void keep_report(void* context, uint64_t bytes_read) {
    static_cast<std::vector<uint64_t>*>(context)->push_back(bytes_read);
}

// Room for any stream of `size` input bytes: at most one flag byte per eight literals, and spare.
inline std::size_t stream_room(std::size_t size) {
    return size + size / 8 + 64;
}

// Codes `input` with the given state through memory_source and memory_sink.
template <class State> Coding code_in_memory(State& state, const Bytes& input) {
    Coding coding;
    MemorySource memory_in{input.data(), input.size(), 0};
    coding.stream.resize(stream_room(input.size()));
    MemorySink memory_out{coding.stream.data(), coding.stream.size(), 0};
    ByteSource source = memory_source(memory_in);
    ByteSink sink = memory_sink(memory_out);
    LzssProgress progress{&coding.reports, keep_report};
    coding.outcome = lzss_encode(state, source, sink, progress);
    EXPECT_FALSE(memory_sink_overflowed(memory_out)) << "a stream of " << memory_out.length;
    coding.stream.resize(memory_out.length);
    return coding;
}
