// The sound body coded and copied one sample at a time through read_byte and pack_nibble: the
// straightforward form that the block coder is checked against.
#include "nibble_coder.h"

namespace zib {

// The difference of two samples taken as signed 8-bit values, new minus previous.
static int16_t signed_difference(uint8_t previous, uint8_t next) {
    return static_cast<int16_t>(static_cast<int8_t>(next) - static_cast<int8_t>(previous));
}

int32_t delta_encode_plain(SoundPackState& state, SoundReader& input, ByteSink& output) {
    int32_t escapes = 0;
    int32_t done = 0;
    bool store_whole = true;
    uint8_t previous = read_byte(state, input);
    if (state.sample_count > 0 && input_ended(input)) state.input_short = true;
    // A failed read ends the loop early: the run then fails and the body is of no use. At the
    // end of the input the body ends with the last sample read.
    while (done < state.sample_count && !state.input_failed && !state.input_short) {
        if (store_whole) {
            pack_nibble(state, output, previous, 0, PACK_RAW);
            ++done;
            store_whole = false;
            continue;
        }
        uint8_t next = read_byte(state, input);
        if (input_ended(input)) {
            state.input_short = true;
            break;
        }
        int16_t difference = signed_difference(previous, next);
        previous = next;
        if (difference > MAX_CODED_DIFFERENCE || difference < -MAX_CODED_DIFFERENCE) {
            // The sample itself follows in the next pass, which counts it.
            pack_nibble(state, output, 0, ESCAPE_DIFFERENCE, PACK_DELTA);
            store_whole = true;
            ++escapes;
        } else {
            pack_nibble(state, output, 0, difference, PACK_DELTA);
            ++done;
        }
    }
    pack_nibble(state, output, 0, 0, PACK_FLUSH);
    state.coded_kept = 1;
    return escapes;
}

void copy_samples_plain(SoundPackState& state, SoundReader& input, ByteSink& output) {
    for (int32_t done = 0; done < state.sample_count && !state.input_failed; ++done) {
        uint8_t sample = read_byte(state, input);
        if (input_ended(input)) {
            state.input_short = true;
            return;
        }
        write_byte(state, output, sample);
    }
}

} // namespace zib
