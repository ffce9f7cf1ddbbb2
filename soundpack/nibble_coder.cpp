// The nibble delta coder and the stored copy of a packed sound body: the byte-level reads and
// writes, the nibble packer, and the block coder and copy that give the same bytes faster.
#include "nibble_coder.h"

#include "little_endian.h"

#include <algorithm>
#include <array>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace zib {

uint8_t read_byte(SoundPackState& state, SoundReader& input) {
    if (input.next < input.held) { // the scan's bytes read ahead
        ++input.position;
        state.last_sample = input.buffer[input.next++];
        return state.last_sample;
    }
    uint8_t byte = 0;
    if (read_input(input, &byte, 1) == 0) {
        if (input.failed) state.input_failed = true;
        return state.last_sample;
    }
    state.last_sample = byte;
    return state.last_sample;
}

bool input_ended(const SoundReader& input) {
    return input.ended && !input.failed;
}

void write_bytes(SoundPackState& state, ByteSink& output, const uint8_t* bytes, std::size_t size) {
    if (!write_all(output, bytes, size)) state.output_failed = true;
}

void write_byte(SoundPackState& state, ByteSink& output, uint8_t byte) {
    write_bytes(state, output, &byte, 1);
}

static void pack_whole_byte(SoundPackState& state, ByteSink& output, uint8_t byte) {
    if (state.pending_nibbles == 0) {
        write_byte(state, output, byte);
        return;
    }
    // The waiting low nibble and the byte's high half share one body byte; the byte's low half
    // then waits in turn, so that a whole sample keeps its bits in place.
    write_byte(state, output, static_cast<uint8_t>(state.partial_byte | (byte & 0xF0)));
    state.partial_byte = static_cast<uint8_t>(byte & 0x0F);
}

static void pack_difference(SoundPackState& state, ByteSink& output, int16_t difference) {
    uint8_t nibble = NIBBLE_CODES[static_cast<std::size_t>(difference + 8)];
    if (state.pending_nibbles == 0) {
        state.partial_byte = static_cast<uint8_t>(state.partial_byte | nibble);
        state.pending_nibbles = 1;
        return;
    }
    write_byte(state, output, static_cast<uint8_t>(state.partial_byte | (nibble << 4)));
    state.partial_byte = 0;
    state.pending_nibbles = 0;
}

static void flush_nibbles(SoundPackState& state, ByteSink& output) {
    if (state.pending_nibbles == 1) write_byte(state, output, state.partial_byte);
    state.partial_byte = 0;
    state.pending_nibbles = 0;
}

void pack_nibble(SoundPackState& state, ByteSink& output, uint8_t byte, int16_t difference,
                 uint16_t mode) {
    switch (mode) {
    case PACK_RAW:
        pack_whole_byte(state, output, byte);
        break;
    case PACK_DELTA:
        if (difference >= ESCAPE_DIFFERENCE && difference <= MAX_CODED_DIFFERENCE)
            pack_difference(state, output, difference);
        break;
    case PACK_FLUSH:
        flush_nibbles(state, output);
        break;
    default:
        break;
    }
}

// Reads up to `wanted` samples (at least 1) into `samples` and returns how many to take. Reads no
// further than asked, so nothing behind the body is read. After a read error the sample that
// read_byte would have given stands in once more, and input_failed ends the caller's loop; at
// the end of the input only the samples there are taken, and input_short ends it.
static std::size_t read_samples(SoundPackState& state, SoundReader& input, uint8_t* samples,
                                std::size_t wanted) {
    std::size_t got = read_input(input, samples, wanted);
    if (got > 0) state.last_sample = samples[got - 1];
    if (got == wanted) return got;
    if (input.failed) {
        state.input_failed = true;
        samples[got] = state.last_sample;
        return got + 1;
    }
    state.input_short = true;
    return got;
}

// Whether the body goes on: samples remain and the input has neither failed nor ended.
static bool body_goes_on(const SoundPackState& state, int32_t remaining) {
    return remaining > 0 && !state.input_failed && !state.input_short;
}

static std::size_t block_wanted(int32_t remaining) {
    return std::min(static_cast<std::size_t>(remaining), SAMPLE_BLOCK_SIZE);
}

// A sample stored whole keeps its high four bits in a high half and its low four bits in a low
// half, so from a high half (an odd position) its two nibbles come in the other order.
constexpr uint32_t whole_sample_nibbles(uint32_t sample, uint32_t odd_position) {
    return odd_position ? (sample >> 4) | ((sample & 0x0F) << 4) : sample;
}

// Per difference + 255 (-255 to +255): the nibble that codes it, or ESCAPED_STEP.
constexpr uint32_t ESCAPED_STEP = 0x10;
constexpr std::size_t STEP_OFFSET = 255;

constexpr std::array<uint8_t, 2 * STEP_OFFSET + 1> make_steps() {
    std::array<uint8_t, 2 * STEP_OFFSET + 1> steps{};
    for (int difference = -255; difference <= 255; ++difference) {
        bool coded = difference >= -MAX_CODED_DIFFERENCE && difference <= MAX_CODED_DIFFERENCE;
        steps[static_cast<std::size_t>(difference) + STEP_OFFSET] = static_cast<uint8_t>(
            coded ? NIBBLE_CODES[static_cast<std::size_t>(difference + 8)] : ESCAPED_STEP);
    }
    return steps;
}

constexpr std::array<uint8_t, 2 * STEP_OFFSET + 1> STEPS = make_steps();

// Per position of the escape (0 even, 1 odd) and sample: ESCAPE_NIBBLE, then the sample whole in
// the two positions behind it.
constexpr std::array<std::array<uint16_t, 256>, 2> make_escapes() {
    std::array<std::array<uint16_t, 256>, 2> escapes{};
    for (uint32_t odd = 0; odd < 2; ++odd)
        for (uint32_t sample = 0; sample < 256; ++sample)
            escapes[odd][sample] =
                static_cast<uint16_t>(ESCAPE_NIBBLE | whole_sample_nibbles(sample, odd ^ 1) << 4);
    return escapes;
}

constexpr std::array<std::array<uint16_t, 256>, 2> ESCAPES = make_escapes();

// `when_set` if `condition` (0 or 1) is 1, else `when_clear`, with masks rather than a branch: the
// compiler would otherwise branch on whether a step is escaped, as good as random in noisy sound.
static uint32_t choose(uint32_t condition, uint32_t when_set, uint32_t when_clear) {
    uint32_t mask = 0u - condition;
    return when_clear ^ ((when_clear ^ when_set) & mask);
}

// One sample's positions, the first in the lowest bits: its difference nibble, or the escape
// and the sample whole. `escaped` is set to 1 for three positions, 0 for one.
static uint32_t sample_nibbles(int& previous, uint8_t sample, uint32_t odd_position,
                               uint32_t& escaped) {
    int difference = static_cast<int8_t>(sample) - previous;
    previous = static_cast<int8_t>(sample);
    uint32_t step = STEPS[static_cast<std::size_t>(difference + static_cast<int>(STEP_OFFSET))];
    escaped = step >> 4;
    return choose(escaped, ESCAPES[odd_position][sample], step);
}

// The nibble packer's state in locals while the body is coded: the positions not yet written,
// the first in the lowest bits, and how many (0 or 1 between samples).
struct NibbleCursor {
    uint32_t nibbles = 0;
    uint32_t pending = 0;
    int32_t escapes = 0;
    int previous = 0; // the last sample, as a signed 8-bit value
};

// Writes the whole bytes of the cursor's positions at `body`; returns how many.
static std::size_t emit_whole_bytes(NibbleCursor& cursor, uint8_t* body) {
    put_le16(body, static_cast<uint16_t>(cursor.nibbles));
    uint32_t whole_bytes = cursor.pending >> 1;
    cursor.nibbles >>= 8 * whole_bytes;
    cursor.pending &= 1;
    return whole_bytes;
}

static std::size_t code_one_sample(NibbleCursor& cursor, uint8_t sample, uint8_t* body) {
    uint32_t escaped = 0;
    cursor.nibbles |= sample_nibbles(cursor.previous, sample, cursor.pending, escaped)
                      << (4 * cursor.pending);
    cursor.pending += 1 + 2 * escaped;
    cursor.escapes += static_cast<int32_t>(escaped);
    return emit_whole_bytes(cursor, body);
}

// One sample's positions and whether it is escaped, from the half it starts in.
static uint32_t positions_of(int previous, uint8_t sample, uint32_t odd_position,
                             uint8_t& escaped) {
    uint32_t step_escaped = 0;
    uint32_t positions = sample_nibbles(previous, sample, odd_position, step_escaped);
    escaped = static_cast<uint8_t>(step_escaped);
    return positions;
}

// Each of `count` samples' positions and escape, the one before the first being `previous` and
// the first starting in a low half. Every sample takes an odd number of positions, so the half
// that a sample starts in alternates whatever is escaped, and neither depends on how the body is
// packed: with SSE2 sixteen samples are done at a time.
static void find_positions(const uint8_t* samples, std::size_t count, int previous,
                           uint16_t* positions, uint8_t* escaped) {
    if (count == 0) return;
    positions[0] = static_cast<uint16_t>(positions_of(previous, samples[0], 0, escaped[0]));
    std::size_t i = 1;
#ifdef __SSE2__
    const __m128i seven = _mm_set1_epi16(MAX_CODED_DIFFERENCE);
    const __m128i minus_seven = _mm_set1_epi16(-MAX_CODED_DIFFERENCE);
    const __m128i zero = _mm_setzero_si128();
    const __m128i escape = _mm_set1_epi16(ESCAPE_NIBBLE);
    const __m128i high_bits = _mm_set1_epi16(0xF0);
    const __m128i low_bits = _mm_set1_epi16(0x0F);
    const __m128i one = _mm_set1_epi8(1);
    // i is odd at every block of sixteen: lanes 0, 2, 4 and 6 start in a high half.
    const __m128i odd_lanes = _mm_set_epi16(0, -1, 0, -1, 0, -1, 0, -1);
    // Per 16-bit lane of differences from -255 to +255 and samples: the sample's positions.
    auto lane_positions = [&](__m128i difference, __m128i sample, __m128i& escaped_lanes) {
        __m128i negative = _mm_cmplt_epi16(difference, zero);
        __m128i code = _mm_or_si128(_mm_and_si128(negative, _mm_sub_epi16(seven, difference)),
                                    _mm_andnot_si128(negative, difference));
        escaped_lanes = _mm_or_si128(_mm_cmpgt_epi16(difference, seven),
                                     _mm_cmplt_epi16(difference, minus_seven));
        // The escape, then the sample whole with its bits in place: after an escape in a high
        // half it fills the next byte; after one in a low half its high bits complete that byte
        // and its low bits open the next.
        __m128i next_byte = _mm_slli_epi16(sample, 4);
        __m128i split = _mm_or_si128(_mm_and_si128(sample, high_bits),
                                     _mm_slli_epi16(_mm_and_si128(sample, low_bits), 8));
        __m128i whole = _mm_or_si128(escape, _mm_or_si128(_mm_and_si128(odd_lanes, next_byte),
                                                          _mm_andnot_si128(odd_lanes, split)));
        return _mm_or_si128(_mm_and_si128(escaped_lanes, whole),
                            _mm_andnot_si128(escaped_lanes, code));
    };
    // Bytes as signed and as unsigned 16-bit values.
    auto signed_low = [](__m128i bytes) {
        return _mm_srai_epi16(_mm_unpacklo_epi8(bytes, bytes), 8);
    };
    auto signed_high = [](__m128i bytes) {
        return _mm_srai_epi16(_mm_unpackhi_epi8(bytes, bytes), 8);
    };
    for (; i + 16 <= count; i += 16) {
        __m128i current = _mm_loadu_si128(reinterpret_cast<const __m128i*>(samples + i));
        __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(samples + i - 1));
        __m128i escaped_low, escaped_high;
        __m128i low = lane_positions(_mm_sub_epi16(signed_low(current), signed_low(before)),
                                     _mm_unpacklo_epi8(current, zero), escaped_low);
        __m128i high = lane_positions(_mm_sub_epi16(signed_high(current), signed_high(before)),
                                      _mm_unpackhi_epi8(current, zero), escaped_high);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(positions + i), low);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(positions + i + 8), high);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(escaped + i),
                         _mm_and_si128(_mm_packs_epi16(escaped_low, escaped_high), one));
    }
#endif
    for (; i < count; ++i)
        positions[i] = static_cast<uint16_t>(
            positions_of(static_cast<int8_t>(samples[i - 1]), samples[i], i & 1, escaped[i]));
}

// Codes `count` samples into `body`; returns the bytes completed. From an even position, two
// samples fill one, two or three whole bytes and leave nothing waiting.
static std::size_t code_block(NibbleCursor& cursor, const uint8_t* samples, std::size_t count,
                              uint8_t* body, SoundBlocks& blocks) {
    std::size_t used = 0;
    std::size_t next = 0;
    if (cursor.pending == 1 && count > 0) used += code_one_sample(cursor, samples[next++], body);
    find_positions(samples + next, count - next, cursor.previous, blocks.positions, blocks.escaped);
    // Entry k belongs to samples[k].
    const uint16_t* positions = blocks.positions - next;
    const uint8_t* escaped = blocks.escaped - next;
    uint32_t escapes = 0;
    std::size_t first_paired = next;
    for (; next + 1 < count; next += 2) {
        uint32_t first_escaped = escaped[next];
        uint32_t second_escaped = escaped[next + 1];
        put_le32(body + used,
                 positions[next] | uint32_t{positions[next + 1]} << (4 + 8 * first_escaped));
        used += 1 + first_escaped + second_escaped;
        escapes += first_escaped + second_escaped;
    }
    if (next > first_paired) cursor.previous = static_cast<int8_t>(samples[next - 1]);
    cursor.escapes += static_cast<int32_t>(escapes);
    if (next < count) used += code_one_sample(cursor, samples[next], body + used);
    return used;
}

// The body from its first sample on, leaving the packer state with what still waits; returns
// the escapes.
static int32_t code_body(SoundPackState& state, uint8_t first, SoundReader& input,
                         ByteSink& output) {
    NibbleCursor cursor{state.partial_byte, state.pending_nibbles, 0, static_cast<int8_t>(first)};
    cursor.nibbles |= whole_sample_nibbles(first, cursor.pending) << (4 * cursor.pending);
    cursor.pending += 2;
    uint8_t* body = state.blocks.body;
    uint8_t* samples = state.blocks.samples;
    std::size_t used = emit_whole_bytes(cursor, body);

    for (int32_t remaining = state.sample_count - 1; body_goes_on(state, remaining);) {
        std::size_t count = read_samples(state, input, samples, block_wanted(remaining));
        used += code_block(cursor, samples, count, body + used, state.blocks);
        write_bytes(state, output, body, used);
        used = 0;
        remaining -= static_cast<int32_t>(count);
    }
    write_bytes(state, output, body, used);
    state.partial_byte = static_cast<uint8_t>(cursor.nibbles);
    state.pending_nibbles = static_cast<uint16_t>(cursor.pending);
    return cursor.escapes;
}

int32_t delta_encode(SoundPackState& state, SoundReader& input, ByteSink& output) {
    uint8_t first = read_byte(state, input); // read even when the body is empty
    if (state.sample_count > 0 && input_ended(input)) state.input_short = true;
    int32_t escapes = 0;
    if (body_goes_on(state, state.sample_count)) escapes = code_body(state, first, input, output);
    pack_nibble(state, output, 0, 0, PACK_FLUSH);
    state.coded_kept = 1;
    return escapes;
}

void copy_samples(SoundPackState& state, SoundReader& input, ByteSink& output) {
    uint8_t* samples = state.blocks.samples;
    for (int32_t remaining = state.sample_count; body_goes_on(state, remaining);) {
        std::size_t count = read_samples(state, input, samples, block_wanted(remaining));
        write_bytes(state, output, samples, count);
        remaining -= static_cast<int32_t>(count);
    }
}

} // namespace zib
