// Unsigned 8-bit samples from floating-point ones, for sounds decoded or resampled elsewhere:
// triangular dither from a generator that starts from the same seed for every sound.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zib {

// Full scale is -1.0 to 1.0 and 0.0 gives 128. Each sample gets dither of up to one step either
// way, is rounded to the nearest step and clipped at 0 and 255; a NaN counts as 0.0. The same
// input always gives the same bytes, on every machine.
void dither_to_unsigned(const float* input, std::size_t count, uint8_t* samples);

// The generator's state before a sound's first sample.
uint64_t dither_seed();

// dither_to_unsigned for a sound given in pieces: `state` starts at dither_seed() and is carried
// from piece to piece, so that the bytes are those of the whole sound dithered at once.
void dither_piece(const float* input, std::size_t count, uint8_t* samples, uint64_t& state);

} // namespace zib
