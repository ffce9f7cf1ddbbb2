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

// The ranked coder with this many worker threads, in place of a state's own coder.
struct Ranked {
    unsigned workers;
};

// The split coder with this many worker threads.
struct Split {
    unsigned workers;
};

inline LzssOutcome encode_by(LzssState& state, ByteSource& source, ByteSink& sink,
                             const LzssProgress& progress) {
    return lzss_encode(state, source, sink, progress);
}
inline LzssOutcome encode_by(PlainLzssState& state, ByteSource& source, ByteSink& sink,
                             const LzssProgress& progress) {
    return lzss_encode(state, source, sink, progress);
}
inline LzssOutcome encode_by(Ranked ranked, LzssState& state, ByteSource& source, ByteSink& sink,
                             const LzssProgress& progress) {
    return lzss_encode_ranked(state, source, sink, progress, ranked.workers);
}
inline LzssOutcome encode_by(Split split, LzssState& state, ByteSource& source, ByteSink& sink,
                             const LzssProgress& progress) {
    return lzss_encode_split(state, source, sink, progress, split.workers);
}

// Codes `input` with the given state through memory_source and memory_sink (by the ranked or the
// split coder when one is given).
template <class State, class... Coder>
Coding code_in_memory(State& state, const Bytes& input, Coder... ranked) {
    Coding coding;
    MemorySource memory_in{input.data(), input.size(), 0};
    coding.stream.resize(stream_room(input.size()));
    MemorySink memory_out{coding.stream.data(), coding.stream.size(), 0};
    ByteSource source = memory_source(memory_in);
    ByteSink sink = memory_sink(memory_out);
    LzssProgress progress{&coding.reports, keep_report};
    coding.outcome = encode_by(ranked..., state, source, sink, progress);
    EXPECT_FALSE(memory_sink_overflowed(memory_out)) << "a stream of " << memory_out.length;
    coding.stream.resize(memory_out.length);
    return coding;
}
