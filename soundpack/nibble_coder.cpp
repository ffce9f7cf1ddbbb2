// The nibble delta coder and the stored copy of a packed sound body.
#include "nibble_coder.h"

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

// The difference of two samples taken as signed 8-bit values, new minus previous.
static int16_t signed_difference(uint8_t previous, uint8_t next) {
    return static_cast<int16_t>(static_cast<int8_t>(next) - static_cast<int8_t>(previous));
}

int32_t delta_encode(SoundPackState& state, std::FILE* input_stream, std::FILE* output_stream) {
    int32_t escapes = 0;
    int32_t done = 0;
    bool store_whole = true;
    uint8_t previous = read_byte(state, input_stream);
    // A failed read ends the loop early: the run then fails and the body is of no use.
    while (done < state.sample_count && !state.input_failed) {
        if (store_whole) {
            pack_nibble(state, output_stream, previous, 0, PACK_RAW);
            ++done;
            store_whole = false;
            continue;
        }
        uint8_t next = read_byte(state, input_stream);
        int16_t difference = signed_difference(previous, next);
        previous = next;
        if (difference > MAX_CODED_DIFFERENCE || difference < -MAX_CODED_DIFFERENCE) {
            // The sample itself follows in the next pass, which counts it.
            pack_nibble(state, output_stream, 0, ESCAPE_DIFFERENCE, PACK_DELTA);
            store_whole = true;
            ++escapes;
        } else {
            pack_nibble(state, output_stream, 0, difference, PACK_DELTA);
            ++done;
        }
    }
    pack_nibble(state, output_stream, 0, 0, PACK_FLUSH);
    state.coded_kept = 1;
    return escapes;
}

void copy_samples(SoundPackState& state, std::FILE* input_stream, std::FILE* output_stream) {
    for (int32_t done = 0; done < state.sample_count && !state.input_failed; ++done)
        write_byte(output_stream, read_byte(state, input_stream));
}
