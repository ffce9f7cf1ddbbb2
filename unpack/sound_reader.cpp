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

// The fast decoder works a whole byte at a time. What a byte holds depends only on where the
// byte starts in the parse:
//   FRESH: two positions of the parse, a difference or an escape each;
//   SPLIT: the low bits of a sample whose escape lay in the low half before (the sample is
//          (previous byte AND 0xF0) OR (this byte AND 0x0F)), then a position of the parse;
//   WHOLE: a sample stored whole, its escape having lain in the high half before.
enum ParseState : uint32_t { FRESH, SPLIT, WHOLE };

// What one byte gives in one state: with t = sample AND keep, the byte's first sample is t + first
// and its last t + last (the same when it gives one); `count` samples in all, 0 to 2. Both are
// stored every time, and the output moves on by `count`. A byte that opens a split sample gives
// none and leaves the split sample's high bits as the sample, whose low bits the next byte adds.
struct ByteStep {
    uint32_t keep;
    uint32_t first;
    uint32_t last;
    uint32_t count;
};

constexpr ByteStep byte_step(ParseState state, uint32_t byte) {
    uint32_t low = byte & 0x0F, high = byte >> 4;
    auto difference = [](uint32_t nibble) { return static_cast<uint32_t>(DIFFERENCES[nibble]); };
    if (state == WHOLE) return {0, byte, byte, 1};
    if (state == FRESH && low == ESCAPE_NIBBLE) return {0, high << 4, high << 4, 0};
    // The sample before holds the split sample's high bits and zero low bits when SPLIT.
    uint32_t first = state == SPLIT ? low : difference(low);
    if (high == ESCAPE_NIBBLE) return {~0u, first, first, 1};
    return {~0u, first, (first + difference(high)) & 0xFF, 2};
}

constexpr ParseState next_state(ParseState state, uint32_t byte) {
    uint32_t low = byte & 0x0F, high = byte >> 4;
    if (state == WHOLE) return FRESH;
    if (state == FRESH && low == ESCAPE_NIBBLE) return SPLIT;
    return high == ESCAPE_NIBBLE ? WHOLE : FRESH;
}

// The loop carries the state as one number that is at once the byte offset of its row of
// BYTE_STEPS (a multiple of 64, plus 16 bytes, one step, per state) and, in its low six bits, where
// its field in NEXT_STATE lies (0, 16 or 32: the shift takes those six bits only). So the chain
// from byte to byte is a shift and a mask, and the step's address one addition away.
constexpr std::size_t STATE_ROW = 260; // steps a row: 256 and room for the offset, 64-byte rows
constexpr uint32_t state_code(ParseState state) {
    return static_cast<uint32_t>(state) * (STATE_ROW * sizeof(ByteStep) + 16);
}
static_assert(STATE_ROW * sizeof(ByteStep) % 64 == 0 && sizeof(ByteStep) == 16);

constexpr std::array<ByteStep, 3 * STATE_ROW> make_byte_steps() {
    std::array<ByteStep, 3 * STATE_ROW> steps{};
    for (ParseState state : {FRESH, SPLIT, WHOLE})
        for (uint32_t byte = 0; byte < 256; ++byte)
            steps[state_code(state) / sizeof(ByteStep) + byte] = byte_step(state, byte);
    return steps;
}

constexpr std::array<ByteStep, 3 * STATE_ROW> BYTE_STEPS = make_byte_steps();

// Per byte: the code of the state after it, for each state before it, in 16 bits at 16 * state.
constexpr std::array<uint64_t, 256> make_next_states() {
    std::array<uint64_t, 256> next{};
    for (uint32_t byte = 0; byte < 256; ++byte)
        for (ParseState state : {FRESH, SPLIT, WHOLE})
            next[byte] |= uint64_t{state_code(next_state(state, byte))} << (16 * state);
    return next;
}

constexpr std::array<uint64_t, 256> NEXT_STATE = make_next_states();

// The common case of a coded body, a byte at a time straight from the input block to the output
// block, while the input block holds the byte, the output block has room for its two samples and
// two samples remain. Starts and ends at a byte's start, between samples or after an escape in a
// high half; `whole_next` tells the latter, and the byte-by-byte loop takes over at the rest. A
// run that would end inside a split sample ends before the byte that opens it instead.
void decode_block_run(UnpackState& state, ReaderOutcome& outcome, uint8_t& sample,
                      bool& whole_next) {
    InputBlocks& input = state.input;
    OutputBlocks& output = state.output;
    std::size_t room =
        std::min<std::size_t>((READER_BLOCK_SIZE - output.length) / 2,
                              static_cast<std::size_t>((outcome.expected - outcome.produced) / 2));
    const uint8_t* in_start = input.bytes + input.at;
    const uint8_t* in = in_start;
    const uint8_t* in_end = in + std::min(input.length - input.at, room);
    uint8_t* out_start = output.bytes + output.length;
    uint8_t* out = out_start;
    uint32_t last = sample;
    uint32_t parse = state_code(whole_next ? WHOLE : FRESH);
    const char* steps = reinterpret_cast<const char*>(BYTE_STEPS.data());
#pragma GCC unroll 4
    for (; in < in_end; ++in) {
        uint32_t byte = *in;
        const auto& step = *reinterpret_cast<const ByteStep*>(steps + parse +
                                                              std::size_t{byte} * sizeof(ByteStep));
        parse = static_cast<uint16_t>(NEXT_STATE[byte] >> (parse & 63));
        uint32_t kept = last & step.keep;
        out[0] = static_cast<uint8_t>(kept + step.first);
        last = kept + step.last;
        out[1] = static_cast<uint8_t>(last);
        out += step.count;
    }
    // A split sample still open was opened by the last byte: the loop byte by byte reads that
    // byte anew.
    if (parse == state_code(SPLIT)) {
        --in;
        parse = state_code(FRESH);
    }
    // Each escape takes three positions for one sample, a difference one for one, and a whole
    // sample that an escape before the run announced two; so the positions that samples did not
    // take are twice the escapes.
    int64_t positions = 2 * (in - in_start);
    int64_t produced = out - out_start;
    int64_t unmatched =
        positions - produced - (whole_next ? 1 : 0) + (parse == state_code(WHOLE) ? 1 : 0);
    sample = static_cast<uint8_t>(last);
    whole_next = parse == state_code(WHOLE);
    outcome.escapes += unmatched / 2;
    outcome.produced += produced;
    output.length += static_cast<std::size_t>(produced);
    input.at = static_cast<std::size_t>(in - input.bytes);
    if (output.length == READER_BLOCK_SIZE) flush_block(output);
}

// With `by_bytes` false, every position goes through the loop below: the plain statement of the
// body's rules that the fast decoder is checked against.
void decode_coded_body(UnpackState& state, ReaderOutcome& outcome, bool by_bytes) {
    InputBlocks& input = state.input;
    NibbleCursor cursor;
    uint8_t sample = 0;
    bool whole_next = true; // the first sample is stored whole
    while (outcome.produced < outcome.expected) {
        if (by_bytes && !cursor.high_next) {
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

namespace {

ReaderOutcome unpack_sound_body(UnpackState& state, const PackedHead& head, SoundOutput form,
                                ByteSink& out, bool by_bytes) {
    ReaderOutcome outcome;
    outcome.expected = head.sound.sample_count > 0 ? head.sound.sample_count : 0;
    state.output.sink = out;
    if (form == SoundOutput::wave)
        put_wave_header(state.output, head.sound.sample_rate,
                        static_cast<uint32_t>(outcome.expected));
    if (head.sound.stored_raw == 1)
        copy_stored_body(state, outcome);
    else
        decode_coded_body(state, outcome, by_bytes);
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

} // namespace

ReaderOutcome unpack_sound(UnpackState& state, const PackedHead& head, SoundOutput form,
                           ByteSink& out) {
    return unpack_sound_body(state, head, form, out, true);
}

ReaderOutcome unpack_sound_plain(UnpackState& state, const PackedHead& head, SoundOutput form,
                                 ByteSink& out) {
    return unpack_sound_body(state, head, form, out, false);
}

} // namespace zib
