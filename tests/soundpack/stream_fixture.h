// Inputs and outputs for the coder and header tests: readers over bytes in memory, outputs in
// memory, sources that fail or cannot seek, sinks that refuse, and the stdio streams that the
// FILE* forms take.
#pragma once

#include "byte_stream.h"
#include "nibble_coder.h"
#include "sound_input.h"
#include "test_bytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

using namespace zib;

inline Bytes to_bytes(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

// A reader over `bytes`, which must outlive it; memory.at tells how far the source was read.
struct MemoryInput {
    MemorySource memory;
    SoundReader reader{};
    explicit MemoryInput(const Bytes& bytes) : memory{bytes.data(), bytes.size(), 0} {
        start_reader(reader, memory_source(memory));
    }
    MemoryInput(const MemoryInput&) = delete;
    MemoryInput& operator=(const MemoryInput&) = delete;
};

// An output of `capacity` bytes; a test that hands it more fails.
struct MemoryOutput {
    Bytes buffer;
    MemorySink memory;
    ByteSink sink;
    explicit MemoryOutput(std::size_t capacity)
        : buffer(capacity), memory{buffer.data(), capacity, 0}, sink(memory_sink(memory)) {}
    MemoryOutput(const MemoryOutput&) = delete;
    MemoryOutput& operator=(const MemoryOutput&) = delete;
    Bytes bytes() const {
        EXPECT_FALSE(memory_sink_overflowed(memory)) << "the test's output is too small";
        return Bytes(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(std::min(
                                                          memory.length, memory.capacity)));
    }
};

// Room for the header and any body of `input_size` bytes: three positions a sample at most.
inline std::size_t room_for(std::size_t input_size) {
    return 2 * input_size + 64;
}

// A source that gives the first `good` bytes of `bytes`, then fails every read; `calls` counts
// the reads asked of it.
struct FailingInput {
    Bytes bytes;
    std::size_t good = 0;
    std::size_t position = 0;
    int calls = 0;
};

inline ByteSource failing_source(FailingInput& input) {
    ByteSource source;
    source.context = &input;
    source.read = [](void* context, uint8_t* bytes, std::size_t size) -> std::ptrdiff_t {
        auto& in = *static_cast<FailingInput*>(context);
        ++in.calls;
        if (in.position >= in.good) return -1;
        std::size_t count = std::min(size, in.good - in.position);
        std::copy_n(in.bytes.begin() + static_cast<std::ptrdiff_t>(in.position), count, bytes);
        in.position += count;
        return static_cast<std::ptrdiff_t>(count);
    };
    return source;
}

// Bytes in memory behind a source that only goes forward: a seek asked of it is counted and
// refused.
struct ForwardInput {
    MemorySource memory;
    ByteSource memory_reads; // memory's own source, whose reads this one passes on
    int seeks = 0;
};

inline ByteSource forward_source(ForwardInput& input) {
    input.memory_reads = memory_source(input.memory);
    ByteSource source;
    source.context = &input;
    source.read = [](void* context, uint8_t* bytes, std::size_t size) {
        auto& in = *static_cast<ForwardInput*>(context);
        return in.memory_reads.read(in.memory_reads.context, bytes, size);
    };
    source.seek = [](void* context, int64_t) {
        ++static_cast<ForwardInput*>(context)->seeks;
        return false;
    };
    return source;
}

// A sink that takes `room` bytes and refuses any write that does not fit; `refused` counts them.
struct RefusingOutput {
    std::size_t room = 0;
    std::size_t taken = 0;
    int refused = 0;
};

inline ByteSink refusing_sink(RefusingOutput& output) {
    ByteSink sink;
    sink.context = &output;
    sink.write = [](void* context, const uint8_t*, std::size_t size) {
        auto& out = *static_cast<RefusingOutput*>(context);
        if (out.taken + size > out.room) {
            ++out.refused;
            return false;
        }
        out.taken += size;
        return true;
    };
    return sink;
}

// The four body forms under one signature, so that tables can hold them; the copies count no
// escapes.
using Body = int32_t (*)(SoundPackState&, SoundReader&, ByteSink&);

inline int32_t copy_block(SoundPackState& state, SoundReader& input, ByteSink& output) {
    copy_samples(state, input, output);
    return 0;
}

inline int32_t copy_plain(SoundPackState& state, SoundReader& input, ByteSink& output) {
    copy_samples_plain(state, input, output);
    return 0;
}
