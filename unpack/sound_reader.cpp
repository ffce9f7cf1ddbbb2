// Decoding the body of a packed sound: samples stored as they are, or nibble differences with
// escapes to samples stored whole; and the RIFF WAVE header that a player needs in front.
#include "packed_reader.h"

#include <algorithm>
#include <array>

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

// Per nibble: the difference it stands for, 0 for the escape.
constexpr std::array<uint8_t, 16> make_differences() {
    std::array<uint8_t, 16> differences{};
    for (uint8_t nibble = 0; nibble < ESCAPE_NIBBLE; ++nibble)
        differences[nibble] = static_cast<uint8_t>(nibble_difference(nibble));
    return differences;
}

constexpr std::array<uint8_t, 16> DIFFERENCES = make_differences();

// The common case of a coded body, a byte at a time straight from the input block to the output
// block, while the input block holds the byte, the output block has room for its two samples and
// two samples remain. Starts and ends at a byte's start, between samples or after an escape in a
// high half; `whole_next` tells the latter, and the byte-by-byte loop takes over at the rest.
void decode_block_run(UnpackState& state, ReaderOutcome& outcome, uint8_t& sample,
                      bool& whole_next) {
    InputBlocks& input = state.input;
    OutputBlocks& output = state.output;
    std::size_t room =
        std::min<std::size_t>((READER_BLOCK_SIZE - output.length) / 2,
                              static_cast<std::size_t>((outcome.expected - outcome.produced) / 2));
    const uint8_t* in = input.bytes + input.at;
    const uint8_t* in_end = in + std::min(input.length - input.at, room);
    uint8_t* out = output.bytes + output.length;
    uint8_t* out_start = out;
    uint8_t last = sample;
    int64_t escapes = 0;
    bool whole = whole_next;
    while (in < in_end) {
        unsigned byte = *in;
        unsigned low = byte & 0x0F, high = byte >> 4;
        if (whole) { // the byte is a whole sample
            *out++ = last = static_cast<uint8_t>(byte);
            whole = false;
            ++in;
            continue;
        }
        if (low == ESCAPE_NIBBLE) {
            // The whole sample's low bits open the next byte, which must be in the block.
            if (in + 1 == input.bytes + input.length) break;
            ++escapes;
            ++in;
            *out++ = last = static_cast<uint8_t>((byte & 0xF0) | (*in & 0x0F));
            high = *in >> 4; // that byte's high half comes next
        } else {
            *out++ = last = static_cast<uint8_t>(last + DIFFERENCES[low]);
        }
        if (high == ESCAPE_NIBBLE) {
            ++escapes;
            whole = true;
        } else {
            *out++ = last = static_cast<uint8_t>(last + DIFFERENCES[high]);
        }
        ++in;
    }
    sample = last;
    whole_next = whole;
    outcome.escapes += escapes;
    outcome.produced += out - out_start;
    output.length += static_cast<std::size_t>(out - out_start);
    input.at = static_cast<std::size_t>(in - input.bytes);
    if (output.length == READER_BLOCK_SIZE) flush_block(output);
}

void decode_coded_body(UnpackState& state, ReaderOutcome& outcome) {
    InputBlocks& input = state.input;
    NibbleCursor cursor;
    uint8_t sample = 0;
    bool whole_next = true; // the first sample is stored whole
    while (outcome.produced < outcome.expected) {
        if (!cursor.high_next) {
            decode_block_run(state, outcome, sample, whole_next);
            if (state.output.failed) {
                outcome.problem = Problem::write_failed;
                return;
            }
            if (outcome.produced == outcome.expected) break;
        }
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

void copy_stored_body(UnpackState& state, ReaderOutcome& outcome) {
    InputBlocks& input = state.input;
    OutputBlocks& output = state.output;
    while (outcome.produced < outcome.expected) {
        if (input.at == input.length && !fill_block(input)) {
            outcome.problem = end_of_body(input);
            return;
        }
        // Whole runs of the input block at a time, as far as the output block and the count allow.
        std::size_t run = std::min(input.length - input.at, READER_BLOCK_SIZE - output.length);
        run = static_cast<std::size_t>(
            std::min<int64_t>(static_cast<int64_t>(run), outcome.expected - outcome.produced));
        std::copy_n(input.bytes + input.at, run, output.bytes + output.length);
        input.at += run;
        output.length += run;
        outcome.produced += static_cast<int64_t>(run);
        if (output.length == READER_BLOCK_SIZE) flush_block(output);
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

ReaderOutcome unpack_sound(UnpackState& state, const PackedHead& head, SoundOutput form,
                           ByteSink& out) {
    ReaderOutcome outcome;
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
