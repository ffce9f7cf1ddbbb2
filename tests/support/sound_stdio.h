// The header writer and the body coders on stdio streams, for the tests that hand over
// FILE* streams.
#pragma once

#include "nibble_coder.h"
#include "sound_header.h"

#include <cstdint>
#include <cstdio>

namespace zib {

// Each call reads its stream from where it stands and leaves it at the first byte it did not
// take, so that calls on one stream go on from each other, as with the stream read directly; the
// stream's end and error flags say what the reads found.

// write_sound_header with its notices printed as zibvox prints them.
uint16_t write_sound_header(SoundPackState& state, std::FILE* input_stream,
                            std::FILE* output_stream, const char* input_name, int32_t input_size);

int32_t delta_encode(SoundPackState& state, std::FILE* input_stream, std::FILE* output_stream);
void copy_samples(SoundPackState& state, std::FILE* input_stream, std::FILE* output_stream);

} // namespace zib
