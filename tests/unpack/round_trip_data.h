// Inputs for the round trips: random and structured data of many sizes, and sound files of the
// four kinds that the sound packer tells apart.
#pragma once

#include "reader_harness.h"

#include <cstdint>
#include <random>
#include <string>
#include <vector>

struct NamedInput {
    std::string name;
    Bytes bytes;
};

inline Bytes random_bytes(std::size_t size, uint32_t seed) {
    std::mt19937 random(seed);
    Bytes bytes(size);
    for (auto& byte : bytes)
        byte = static_cast<uint8_t>(random());
    return bytes;
}

// Words from a small vocabulary with punctuation and line ends: repeats at many distances.
inline Bytes text_like(std::size_t size, uint32_t seed) {
    static const char* const words[] = {"the",    "packed", "sound",     "file",  "ring", "of",
                                        "spaces", "module", "Tessivane", "and",   "a",    "header",
                                        "stream", "pair",   "literal",   "group", "flag", "byte"};
    std::mt19937 random(seed);
    std::string text;
    while (text.size() < size) {
        text += words[random() % std::size(words)];
        text += random() % 9 == 0 ? ".\n" : " ";
    }
    text.resize(size);
    return text_bytes(text);
}

inline Bytes runs(std::size_t size) {
    Bytes bytes;
    for (std::size_t i = 0; bytes.size() < size; ++i)
        bytes.insert(bytes.end(), std::min<std::size_t>(1 + i % 40, size - bytes.size()),
                     static_cast<uint8_t>(i * 37));
    return bytes;
}

inline Bytes all_byte_values(std::size_t repeats) {
    Bytes bytes;
    for (std::size_t r = 0; r < repeats; ++r)
        for (int value = 0; value < 256; ++value)
            bytes.push_back(static_cast<uint8_t>(r % 2 ? 255 - value : value));
    return bytes;
}

inline std::vector<NamedInput> file_inputs() {
    std::vector<NamedInput> inputs = {
        {"empty", Bytes()},
        {"one byte", Bytes{0x41}},
        {"three FF", Bytes(3, 0xFF)},
        {"spaces 19", Bytes(19, ' ')},
        {"all byte values", all_byte_values(1)},
        {"all byte values, 40 times", all_byte_values(40)},
        {"zeros 100 KB", Bytes(100000, 0)},
        {"runs 50 KB", runs(50000)},
        {"random 4100", random_bytes(4100, 1)},
        {"random 300 KB", random_bytes(300000, 2)},
        {"text 1 KB", text_like(1000, 3)},
        {"text 300 KB", text_like(300000, 4)},
    };
    // Sizes around the start of the look-ahead, the ring and the first wrap.
    for (std::size_t size : {17u, 18u, 19u, 35u, 4077u, 4078u, 4095u, 4096u, 4097u, 8192u, 65537u})
        inputs.push_back(
            {"text " + std::to_string(size), text_like(size, static_cast<uint32_t>(size))});
    return inputs;
}

// Sound-like samples: a slow wave around silence with noise, so that both small differences
// and escapes occur.
inline Bytes sound_samples(std::size_t count, uint32_t seed) {
    std::mt19937 random(seed);
    Bytes samples(count);
    int level = 0x80;
    for (auto& sample : samples) {
        level += static_cast<int>(random() % 11) - 5;
        if (random() % 50 == 0) level += static_cast<int>(random() % 101) - 50;
        level = std::clamp(level, 0, 255);
        sample = static_cast<uint8_t>(level);
    }
    return samples;
}

inline void put_le(Bytes& bytes, uint32_t value, int size) {
    for (int i = 0; i < size; ++i)
        bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

struct SoundInput {
    std::string name; // with the extension that tells its kind
    Bytes file;
    Bytes samples; // what the packed body holds
    uint16_t sample_rate;
};

// One sound of each kind, holding `samples`.
inline std::vector<SoundInput> sound_inputs(const Bytes& samples) {
    auto count = static_cast<uint32_t>(samples.size());
    Bytes wave = text_bytes("RIFF");
    put_le(wave, 36 + count, 4);
    for (char c : std::string("WAVEfmt "))
        wave.push_back(static_cast<uint8_t>(c));
    put_le(wave, 16, 4);
    put_le(wave, 1, 2);
    put_le(wave, 1, 2);
    put_le(wave, 22050, 4);
    put_le(wave, 22050, 4);
    put_le(wave, 1, 2);
    put_le(wave, 8, 2);
    for (char c : std::string("data"))
        wave.push_back(static_cast<uint8_t>(c));
    put_le(wave, count, 4);
    wave.insert(wave.end(), samples.begin(), samples.end());

    Bytes snd;
    put_le(snd, 0, 2);
    put_le(snd, 8000, 2);
    put_le(snd, 0, 4);
    snd.insert(snd.end(), samples.begin(), samples.end());
    snd.push_back(0x80); // the last byte of the file is not a sample (count = size - 9)

    Bytes sfr(6, 0);
    put_le(sfr, 16050, 2);
    put_le(sfr, 0, 4);
    put_le(sfr, 0, 2);
    put_le(sfr, count, 4);
    sfr.insert(sfr.end(), samples.begin(), samples.end());

    Bytes sou = samples;
    sou.push_back(0x80); // headerless: the last byte is not a sample

    return {{"BELL.WAV", wave, samples, 22050},
            {"BELL.SND", snd, samples, 8000},
            {"BELL.SFR", sfr, samples, 22050},
            {"BELL.SOU", sou, samples, 11025}};
}
