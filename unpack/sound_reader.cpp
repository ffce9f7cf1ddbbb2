// Decoding the body of a packed sound: samples stored as they are, or nibble differences with
// escapes to samples stored whole; and the RIFF WAVE header that a player needs in front.
#include "packed_reader.h"

#include <algorithm>

namespace zib {

namespace {

// Walks the body's 4-bit positions, low half of each byte first.
struct NibbleCursor {
    uint8_t byte = 0;
    bool high_next = false; // the next position is the high half of `byte`
};

inline bool next_nibble(InputBlocks& input, NibbleCursor& cursor, uint8_t& nibble) {
    if (cursor.high_next) {
        cursor.high_next = false;
        nibble = cursor.byte >> 4;
        return true;
    }
    if (!next_byte(input, cursor.byte)) return false;
    cursor.high_next = true;
    nibble = cursor.byte & 0x0F;
    return true;
}

// A sample stored whole takes two positions and keeps its bits in place: after an escape in a
// low half, its high bits share the escape's byte and its low bits open the next byte.
inline bool next_whole_sample(InputBlocks& input, NibbleCursor& cursor, uint8_t& sample) {
    if (!cursor.high_next) return next_byte(input, sample);
    uint8_t high = cursor.byte & 0xF0;
    if (!next_byte(input, cursor.byte)) return false;
    sample = high | (cursor.byte & 0x0F);
    return true;
}

Problem end_of_body(const InputBlocks& input) {
    return input.failed ? Problem::read_failed : Problem::body_short;
}

void decode_coded_body(UnpackState& state, Outcome& outcome) {
    InputBlocks& input = state.input;
    NibbleCursor cursor;
    uint8_t sample = 0;
    bool whole_next = true; // the first sample is stored whole
    while (outcome.produced < outcome.expected) {
        if (!whole_next) {
            uint8_t nibble;
            if (!next_nibble(input, cursor, nibble)) {
                outcome.problem = end_of_body(input);
                return;
            }
            if (nibble == ESCAPE_NIBBLE) {
                ++outcome.escapes;
                whole_next = true;
                continue;
            }
            sample = static_cast<uint8_t>(sample + nibble_difference(nibble));
        } else {
            if (!next_whole_sample(input, cursor, sample)) {
                outcome.problem = end_of_body(input);
                return;
            }
            whole_next = false;
        }
        put_byte(state.output, sample);
        ++outcome.produced;
        if (state.output.failed) {
            outcome.problem = Problem::write_failed;
            return;
        }
    }
    if (cursor.high_next && (cursor.byte >> 4) != 0) {
        outcome.problem = Problem::last_half_not_zero;
        outcome.detail = cursor.byte;
    }
}

void copy_stored_body(UnpackState& state, Outcome& outcome) {
    InputBlocks& input = state.input;
    OutputBlocks& output = state.output;
    while (outcome.produced < outcome.expected) {
        if (input.at == input.length && !fill_block(input)) {
            outcome.problem = end_of_body(input);
            return;
        }
        // Whole runs of the input block at a time, as far as the output block and the count allow.
        std::size_t run = std::min(input.length - input.at, BLOCK_SIZE - output.length);
        run = static_cast<std::size_t>(
            std::min<int64_t>(static_cast<int64_t>(run), outcome.expected - outcome.produced));
        std::copy_n(input.bytes + input.at, run, output.bytes + output.length);
        input.at += run;
        output.length += run;
        outcome.produced += static_cast<int64_t>(run);
        if (output.length == BLOCK_SIZE) flush_block(output);
        if (output.failed) {
            outcome.problem = Problem::write_failed;
            return;
        }
    }
}

void put_wave_header(OutputBlocks& output, uint16_t sample_rate, uint32_t sample_count) {
    uint8_t bytes[WAVE_HEADER_SIZE];
    make_wave_header(bytes, sample_rate, sample_count);
    for (uint8_t byte : bytes)
        put_byte(output, byte);
}

} // namespace

void make_wave_header(uint8_t (&bytes)[WAVE_HEADER_SIZE], uint16_t sample_rate,
                      uint32_t sample_count) {
    // A chunk of odd length is followed by a pad byte, which the RIFF size counts.
    uint32_t padded = sample_count + (sample_count & 1);
    std::copy_n("RIFF", 4, bytes);
    put_le32(bytes + 4, 36 + padded);
    std::copy_n("WAVEfmt ", 8, bytes + 8);
    put_le32(bytes + 16, 16);          // fmt chunk length
    put_le16(bytes + 20, 1);           // PCM
    put_le16(bytes + 22, 1);           // one channel
    put_le32(bytes + 24, sample_rate); // samples per second
    put_le32(bytes + 28, sample_rate); // bytes per second: one byte a sample
    put_le16(bytes + 32, 1);           // block align
    put_le16(bytes + 34, 8);           // bits per sample
    std::copy_n("data", 4, bytes + 36);
    put_le32(bytes + 40, sample_count);
}

Outcome unpack_sound(UnpackState& state, const PackedHead& head, SoundOutput form, ByteSink& out) {
    Outcome outcome;
    outcome.expected = head.sound.sample_count > 0 ? head.sound.sample_count : 0;
    state.output.sink = out;
    if (form == SoundOutput::wave)
        put_wave_header(state.output, head.sound.sample_rate,
                        static_cast<uint32_t>(outcome.expected));
    if (head.sound.stored_raw == 1)
        copy_stored_body(state, outcome);
    else
        decode_coded_body(state, outcome);
    if (outcome.problem == Problem::none && bytes_left(state.input) > 0) {
        outcome.problem = Problem::body_long;
        outcome.detail = bytes_left(state.input);
    }
    if (form == SoundOutput::wave && (outcome.expected & 1)) put_byte(state.output, 0);
    flush_block(state.output);
    if (outcome.problem == Problem::none && state.output.failed)
        outcome.problem = Problem::write_failed;
    return outcome;
}

} // namespace zib
