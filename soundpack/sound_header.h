// Telling the input's kind from its name, reading the few fields of its own header, and writing
// the 44-byte packed sound header.
#pragma once

#include "byte_stream.h"
#include "nibble_coder.h"
#include "sound_input.h"

#include <cstdint>

namespace zib {

// The test of a .WAV format record that refused it.
enum class WaveRefusal : uint8_t { none, format_tag, channels, bits_per_sample };

// What the header writer has to say about its input, for the caller to print (or not): zibvox
// prints it right where the header is written (print_sound_notices). One header sets at most one
// of them.
struct SoundNotices {
    bool file_type_error = false; // a .WAV name without the signature: read as headerless
    bool count_cut = false;       // a .SFR or .WAV count above the samples there
    int32_t count_present = 0;    // the samples there, which the header holds instead
    uint32_t count_promised = 0;  // the count that the input's header gave
    WaveRefusal refusal = WaveRefusal::none;
    int refused_value = 0; // the refused 16-bit field, taken as signed
};

// Writes the packed sound header for the input and leaves the reader at the first sample; sets
// state.sample_count. A .SFR or .WAV count above the samples in the rest of the input is cut down
// to them, with notices.count_cut (a .WAV length of WAVE_LENGTH_TO_END quietly). Returns 1, with
// notices.refusal set and nothing written, for a .WAV input of a kind that cannot be packed; 0
// otherwise. `notices` is cleared first. Headerless, .SND and .SFR inputs, and a .WAV file whose
// data chunk follows its 16-byte format record, are read straight through, without a seek.
uint16_t write_sound_header(SoundPackState& state, SoundReader& input, ByteSink& output,
                            const char* input_name, int32_t input_size, SoundNotices& notices);

// Scans at most `limit` bytes for WAVE_SIGNATURE; 1 when it was found with at least one byte of
// the range behind it (the reader then stands behind the signature), else 0. It may read ahead
// within the range: what it holds unread the header reads take next.
int find_wave_format(SoundPackState& state, SoundReader& input, int32_t limit);

} // namespace zib
