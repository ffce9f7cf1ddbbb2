// Telling the input's kind from its name, reading the few fields of its own header, and writing
// the 44-byte packed sound header.
#pragma once

#include "nibble_coder.h"

#include <cstdint>
#include <cstdio>

// Writes the packed sound header for the input and leaves the input stream at the first sample;
// sets state.sample_count. A .SFR or .WAV count above the samples in the rest of the input is
// cut down to them, with MSG_SOUND_DATA_ENDS (a .WAV length of WAVE_LENGTH_TO_END quietly).
// Returns 1, with its message printed and nothing written, for a .WAV input of a kind that
// cannot be packed; 0 otherwise.
uint16_t write_sound_header(SoundPackState& state, std::FILE* input_stream,
                            std::FILE* output_stream, const char* input_name, int32_t input_size);

// Scans at most `limit` bytes for WAVE_SIGNATURE; 1 when it was found with at least one byte of
// the range behind it (the stream then stands behind the signature), else 0.
int find_wave_format(SoundPackState& state, std::FILE* input_stream, int32_t limit);
