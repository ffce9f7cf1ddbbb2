// Triangular dither to unsigned 8-bit samples; the generator is a 64-bit counter mixed as
// splitmix64 mixes it, so that its numbers are the same wherever the library runs.
#include "sample_dither.h"

#include <cmath>

namespace zib {

namespace {

constexpr uint64_t DITHER_SEED = 0x7A1B564F58u;
constexpr double UNIFORM_SCALE = 1.0 / (1 << 24);

uint64_t next_random(uint64_t& state) {
    state += 0x9E3779B97F4A7C15u;
    uint64_t z = state;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    return z ^ (z >> 31);
}

// The difference of two uniform numbers: triangular over (-1, 1), in steps of 2^-24.
double triangular(uint64_t& state) {
    uint64_t bits = next_random(state);
    auto first = static_cast<int32_t>(bits >> 40);
    auto second = static_cast<int32_t>((bits >> 16) & 0xFFFFFF);
    return (first - second) * UNIFORM_SCALE;
}

uint8_t quantise(double level) {
    if (!(level > 0.0)) return 0; // also a NaN, which cannot reach here
    if (level >= 255.0) return 255;
    return static_cast<uint8_t>(std::floor(level + 0.5));
}

} // namespace

uint64_t dither_seed() {
    return DITHER_SEED;
}

void dither_to_unsigned(const float* input, std::size_t count, uint8_t* samples) {
    uint64_t state = DITHER_SEED;
    dither_piece(input, count, samples, state);
}

void dither_piece(const float* input, std::size_t count, uint8_t* samples, uint64_t& state) {
    for (std::size_t i = 0; i < count; ++i) {
        double sample = std::isnan(input[i]) ? 0.0 : input[i];
        double scaled = sample * 128.0;
        double level = scaled + 128.0;
        samples[i] = quantise(level + triangular(state));
    }
}

} // namespace zib
