// The nibble delta coder and the stored copy of a packed sound body: the byte-level reads and
// writes, the nibble packer, and the block coder and copy that give the same bytes faster.
#include "nibble_coder.h"

#include <algorithm>
#include <cstring>

uint8_t read_byte(SoundPackState& state, std::FILE* input_stream) {
    int c = std::getc(input_stream);
    if (c == EOF) {
        if (std::ferror(input_stream)) state.input_failed = true;
        return state.last_sample;
    }
    state.last_sample = static_cast<uint8_t>(c);
    return state.last_sample;
}

void write_byte(std::FILE* output_stream, uint8_t byte) {
    std::putc(byte, output_stream);
}

static void pack_whole_byte(SoundPackState& state, std::FILE* output_stream, uint8_t byte) {
    if (state.pending_nibbles == 0) {
        write_byte(output_stream, byte);
        return;
    }
    // The waiting low nibble and the byte's high half share one body byte; the byte's low half
    // then waits in turn, so that a whole sample keeps its bits in place.
    write_byte(output_stream, static_cast<uint8_t>(state.partial_byte | (byte & 0xF0)));
    state.partial_byte = static_cast<uint8_t>(byte & 0x0F);
}

static void pack_difference(SoundPackState& state, std::FILE* output_stream, int16_t difference) {
    uint8_t nibble = NIBBLE_CODES[static_cast<std::size_t>(difference + 8)];
    if (state.pending_nibbles == 0) {
        state.partial_byte = static_cast<uint8_t>(state.partial_byte | nibble);
        state.pending_nibbles = 1;
        return;
    }
    write_byte(output_stream, static_cast<uint8_t>(state.partial_byte | (nibble << 4)));
    state.partial_byte = 0;
    state.pending_nibbles = 0;
}

static void flush_nibbles(SoundPackState& state, std::FILE* output_stream) {
    if (state.pending_nibbles == 1) write_byte(output_stream, state.partial_byte);
    state.partial_byte = 0;
    state.pending_nibbles = 0;
}

void pack_nibble(SoundPackState& state, std::FILE* output_stream, uint8_t byte, int16_t difference,
                 uint16_t mode) {
    switch (mode) {
    case PACK_RAW:
        pack_whole_byte(state, output_stream, byte);
        break;
    case PACK_DELTA:
        if (difference >= ESCAPE_DIFFERENCE && difference <= MAX_CODED_DIFFERENCE)
            pack_difference(state, output_stream, difference);
        break;
    case PACK_FLUSH:
        flush_nibbles(state, output_stream);
        break;
    default:
        break;
    }
}

// Where the next samples come from: a block of them read through the input stream. Once the
// input has ended, every further sample repeats the last one read, as read_byte gives it.
struct SampleSource {
    bool input_ended = false;
};

// Fills `samples` with up to `wanted` samples (at least 1) and returns how many to take. Reads no
// further than asked, so nothing behind the body is read. After a read error the sample that
// read_byte would have given stands in once more, and input_failed ends the caller's loop.
static std::size_t read_samples(SoundPackState& state, SampleSource& source,
                                std::FILE* input_stream, uint8_t* samples, std::size_t wanted) {
    std::size_t got = 0;
    if (!source.input_ended) {
        got = std::fread(samples, 1, wanted, input_stream);
        if (got > 0) state.last_sample = samples[got - 1];
        if (got == wanted) return got;
        if (std::ferror(input_stream)) {
            state.input_failed = true;
            samples[got] = state.last_sample;
            return got + 1;
        }
        source.input_ended = true;
    }
    std::memset(samples + got, state.last_sample, wanted - got);
    return wanted;
}

static std::size_t block_wanted(int32_t remaining) {
    return std::min(static_cast<std::size_t>(remaining), SAMPLE_BLOCK_SIZE);
}

// The nibble packer's state kept in locals while a block is coded: the nibbles not yet written,
// the first in the lowest bits, and how many of them wait (0 or 1 between samples).
struct NibbleCursor {
    uint32_t waiting = 0;
    uint32_t pending = 0;
    int32_t escapes = 0;
    uint8_t previous = 0;
};

// At most three positions a sample, the first sample's two and a waiting one, and the spare
// byte that each two-byte store may touch.
constexpr std::size_t BODY_BLOCK_SIZE = SAMPLE_BLOCK_SIZE * 3 / 2 + 4;

// A sample stored whole keeps its high four bits in a high half and its low four bits in a low
// half, so from a high half (odd position) its two nibbles come in the other order.
// `when_set` if `condition` (0 or 1) is 1, else `when_clear`, with masks rather than a branch: the
// compiler would otherwise branch on conditions that are as good as random in noisy sound.
static uint32_t choose(uint32_t condition, uint32_t when_set, uint32_t when_clear) {
    uint32_t mask = 0u - condition;
    return when_clear ^ ((when_clear ^ when_set) & mask);
}

static uint32_t whole_sample_nibbles(uint8_t sample, uint32_t odd_position) {
    uint32_t swapped = static_cast<uint32_t>((sample >> 4) | ((sample & 0x0F) << 4));
    return choose(odd_position, swapped, sample);
}

// Writes the whole bytes of `waiting` at `body`; returns how many.
static std::size_t emit_whole_bytes(uint32_t& waiting, uint32_t& pending, uint8_t* body) {
    body[0] = static_cast<uint8_t>(waiting);
    body[1] = static_cast<uint8_t>(waiting >> 8);
    uint32_t whole_bytes = pending >> 1;
    waiting >>= 8 * whole_bytes;
    pending &= 1;
    return whole_bytes;
}

// Codes `count` samples into `body`; returns the bytes completed.
static std::size_t code_block(NibbleCursor& cursor, const uint8_t* samples, std::size_t count,
                              uint8_t* body) {
    uint32_t waiting = cursor.waiting;
    uint32_t pending = cursor.pending;
    int32_t escapes = cursor.escapes;
    int previous = static_cast<int8_t>(cursor.previous);
    std::size_t used = 0;
    for (std::size_t i = 0; i < count; ++i) {
        uint8_t sample = samples[i];
        int difference = static_cast<int8_t>(sample) - previous;
        previous = static_cast<int8_t>(sample);
        uint32_t escaped = static_cast<unsigned>(difference + MAX_CODED_DIFFERENCE) >
                           static_cast<unsigned>(2 * MAX_CODED_DIFFERENCE);
        // An escape, then the sample whole in the two positions behind it.
        uint32_t escape = ESCAPE_NIBBLE | whole_sample_nibbles(sample, pending ^ 1) << 4;
        uint32_t coded = NIBBLE_CODES[static_cast<std::size_t>(difference + 8) & 15];
        waiting |= choose(escaped, escape, coded) << (4 * pending);
        pending += 1 + 2 * escaped;
        escapes += static_cast<int32_t>(escaped);
        used += emit_whole_bytes(waiting, pending, body + used);
    }
    cursor.waiting = waiting;
    cursor.pending = pending;
    cursor.escapes = escapes;
    cursor.previous = static_cast<uint8_t>(previous);
    return used;
}

int32_t delta_encode(SoundPackState& state, std::FILE* input_stream, std::FILE* output_stream) {
    uint8_t first = read_byte(state, input_stream); // read even when the body is empty
    if (state.sample_count > 0 && !state.input_failed) {
        NibbleCursor cursor{state.partial_byte, state.pending_nibbles, 0, first};
        uint8_t body[BODY_BLOCK_SIZE];
        cursor.waiting |= whole_sample_nibbles(first, cursor.pending) << (4 * cursor.pending);
        cursor.pending += 2;
        std::size_t used = emit_whole_bytes(cursor.waiting, cursor.pending, body);

        uint8_t samples[SAMPLE_BLOCK_SIZE];
        SampleSource source;
        for (int32_t remaining = state.sample_count - 1; remaining > 0 && !state.input_failed;) {
            std::size_t count =
                read_samples(state, source, input_stream, samples, block_wanted(remaining));
            used += code_block(cursor, samples, count, body + used);
            std::fwrite(body, 1, used, output_stream);
            used = 0;
            remaining -= static_cast<int32_t>(count);
        }
        std::fwrite(body, 1, used, output_stream);
        state.partial_byte = static_cast<uint8_t>(cursor.waiting);
        state.pending_nibbles = static_cast<uint16_t>(cursor.pending);
        pack_nibble(state, output_stream, 0, 0, PACK_FLUSH);
        state.coded_kept = 1;
        return cursor.escapes;
    }
    pack_nibble(state, output_stream, 0, 0, PACK_FLUSH);
    state.coded_kept = 1;
    return 0;
}

void copy_samples(SoundPackState& state, std::FILE* input_stream, std::FILE* output_stream) {
    uint8_t samples[SAMPLE_BLOCK_SIZE];
    SampleSource source;
    for (int32_t remaining = state.sample_count; remaining > 0 && !state.input_failed;) {
        std::size_t count =
            read_samples(state, source, input_stream, samples, block_wanted(remaining));
        std::fwrite(samples, 1, count, output_stream);
        remaining -= static_cast<int32_t>(count);
    }
}
