// Writes BELL.WAV, the example sound: one second of an 880 Hz tone that dies away, as a standard
// 8-bit mono PCM RIFF WAVE file at 11025 Hz. Build and run: c++ -std=c++20 make_bell.cpp &&
// ./a.out BELL.WAV
#include <cmath>
#include <cstdint>
#include <cstdio>

constexpr uint32_t RATE = 11025;
constexpr uint32_t SAMPLES = RATE;

static void put16(std::FILE* out, uint16_t value) {
    std::fputc(value & 0xFF, out);
    std::fputc(value >> 8, out);
}

static void put32(std::FILE* out, uint32_t value) {
    put16(out, static_cast<uint16_t>(value));
    put16(out, static_cast<uint16_t>(value >> 16));
}

int main(int argc, char** argv) {
    std::FILE* out = std::fopen(argc > 1 ? argv[1] : "BELL.WAV", "wb");
    if (!out) return 1;
    std::fputs("RIFF", out);
    put32(out, 36 + SAMPLES);
    std::fputs("WAVEfmt ", out);
    put32(out, 16);
    put16(out, 1); // PCM
    put16(out, 1); // mono
    put32(out, RATE);
    put32(out, RATE); // bytes per second
    put16(out, 1);    // block align
    put16(out, 8);    // bits per sample
    std::fputs("data", out);
    put32(out, SAMPLES);
    const double pi = std::acos(-1.0);
    for (uint32_t i = 0; i < SAMPLES; ++i) {
        double t = static_cast<double>(i) / RATE;
        double level = 100.0 * std::exp(-4.0 * t) * std::sin(2.0 * pi * 880.0 * t);
        std::fputc(static_cast<int>(std::lround(128.0 + level)), out);
    }
    return std::fclose(out) == 0 ? 0 : 1;
}
