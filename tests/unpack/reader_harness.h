// Helpers for the reader tests: packed files built in memory, read back through the reader from
// a memory source into a sink that keeps the bytes.
#pragma once

#include "packed_reader.h"
#include "test_bytes.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace zib;

inline void append(Bytes& bytes, const uint8_t* more, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i)
        bytes.push_back(more[i]);
}

inline Bytes file_header(int32_t unpacked_size, int32_t packed_size) {
    auto header = encode_file_header({unpacked_size, packed_size});
    Bytes bytes;
    append(bytes, header.data(), header.size());
    return bytes;
}

// A packed file: the header with the stream's true length, then the stream.
inline Bytes packed_file(int32_t unpacked_size, const Bytes& stream) {
    Bytes bytes = file_header(unpacked_size, static_cast<int32_t>(stream.size() + 8));
    append(bytes, stream.data(), stream.size());
    return bytes;
}

inline Bytes packed_sound(uint16_t stored_raw, uint16_t sample_rate, int32_t sample_count,
                          const Bytes& body) {
    PackedSoundHeader header;
    header.stored_raw = stored_raw;
    header.sample_rate = sample_rate;
    header.sample_count = sample_count;
    std::copy_n(SOUND_MAGIC, 4, header.magic);
    std::array<uint8_t, SOUND_HEADER_SIZE> head;
    encode_sound_header(header, head);
    Bytes bytes;
    append(bytes, head.data(), head.size());
    append(bytes, body.data(), body.size());
    return bytes;
}

struct ReadBack {
    PackedHead head;
    ReaderOutcome outcome;
    std::string message; // what describe_problem says
    Bytes output;
};

// Reads `length` bytes of `in` through the reader as unzib does: the header, then the body or
// stream onto `out`, a byte source and sink or, with the stdio forms, FILE* streams. The output
// is left to the caller's sink.
template <class Input, class Output>
ReadBack read_through(Input&& in, int64_t length, Output&& out,
                      SoundOutput form = SoundOutput::raw) {
    ReadBack result;
    auto state = std::make_unique<UnpackState>();
    result.outcome = read_packed_head(*state, in, length, result.head);
    if (result.outcome.problem == Problem::none)
        result.outcome = result.head.kind == PackedKind::sound
                             ? unpack_sound(*state, result.head, form, out)
                             : unpack_file(*state, result.head, out);
    char text[200];
    describe_problem(result.outcome, text, sizeof text);
    result.message = text;
    return result;
}

// Reads `packed` from memory through the reader, keeping all it writes.
inline ReadBack read_back(const Bytes& packed, SoundOutput form = SoundOutput::raw) {
    MemorySource memory{packed.data(), packed.size()};
    ByteSource in = memory_source(memory);
    Bytes output;
    ByteSink out = collecting_sink(output);
    ReadBack result = read_through(in, static_cast<int64_t>(packed.size()), out, form);
    result.output = std::move(output);
    return result;
}

inline Bytes hex(const char* text) {
    Bytes bytes;
    for (const char* c = text; *c;) {
        if (*c == ' ') {
            ++c;
            continue;
        }
        bytes.push_back(static_cast<uint8_t>(std::strtoul(std::string(c, 2).c_str(), nullptr, 16)));
        c += 2;
    }
    return bytes;
}

inline Bytes text_bytes(const std::string& text) {
    return Bytes(text.begin(), text.end());
}
