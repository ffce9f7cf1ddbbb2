// Test helpers for the file packer: a small decoder written from the stream's definition (so
// that packed files can be checked against their input), generated inputs and hex texts.
#pragma once

#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

// Unpacks an LZSS stream: a flag byte per eight items, bit set for a literal, otherwise a pair
// of a 12-bit absolute ring position and a length - 3. The ring starts with 4078 spaces and
// input byte 0 lies at position 4078. Stops after `size` bytes.
inline Bytes lzss_decode(const Bytes& stream, std::size_t size) {
    uint8_t ring[4096] = {};
    for (int i = 0; i < 4078; ++i)
        ring[i] = ' ';
    int r = 4078;
    Bytes out;
    std::size_t at = 0;
    auto put = [&](uint8_t c) {
        out.push_back(c);
        ring[r] = c;
        r = (r + 1) & 4095;
    };
    while (out.size() < size && at < stream.size()) {
        uint8_t flags = stream[at++];
        for (int bit = 0; bit < 8 && out.size() < size && at < stream.size(); ++bit) {
            if (flags & (1 << bit)) {
                put(stream[at++]);
                continue;
            }
            if (at + 1 >= stream.size()) return out; // a cut pair: the caller sees a short result
            int position = stream[at] | ((stream[at + 1] & 0xF0) << 4);
            int length = (stream[at + 1] & 0x0F) + 3;
            at += 2;
            for (int k = 0; k < length; ++k)
                put(ring[(position + k) & 4095]);
        }
    }
    return out;
}

inline Bytes hex_bytes(const std::string& hex) {
    Bytes bytes;
    std::istringstream in(hex);
    unsigned value;
    while (in >> std::hex >> value)
        bytes.push_back(static_cast<uint8_t>(value));
    return bytes;
}

inline std::string hex_text(const Bytes& bytes) {
    std::string text;
    char cell[4];
    for (uint8_t b : bytes) {
        std::snprintf(cell, sizeof cell, text.empty() ? "%02X" : " %02X", b);
        text += cell;
    }
    return text;
}

inline Bytes text_bytes(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

// Bytes from a fixed linear congruential generator: varied, with few repeats of 3 bytes.
inline Bytes varied_bytes(std::size_t count, uint32_t seed = 12345) {
    Bytes bytes(count);
    for (auto& b : bytes) {
        seed = seed * 1103515245u + 12345u;
        b = static_cast<uint8_t>(seed >> 23);
    }
    return bytes;
}

// Text-like bytes: words of a fixed vocabulary, chosen by the same generator, with spaces
// and line ends.
inline Bytes word_text(std::size_t count, uint32_t seed = 777) {
    static const char* const words[] = {
        "the",  "module", "sound",  "packer", "ring",   "of",    "and",   "a",     "file",
        "tree", "byte",   "with",   "level",  "player", "score", "door",  "key",   "music",
        "to",   "in",     "header", "stream", "is",     "zib",   "table", "sprite"};
    Bytes bytes;
    while (bytes.size() < count) {
        seed = seed * 1103515245u + 12345u;
        const char* word = words[(seed >> 16) % (sizeof words / sizeof words[0])];
        for (const char* c = word; *c && bytes.size() < count; ++c)
            bytes.push_back(static_cast<uint8_t>(*c));
        if (bytes.size() < count) bytes.push_back((seed >> 8) % 11 == 0 ? '\n' : ' ');
    }
    return bytes;
}

// Up to 32768 bytes in which no 3 bytes repeat and no two spaces meet: low (0..127) and high
// (128..255) bytes alternate, and each pair names its index, so the coder finds no pair.
inline Bytes literal_only_bytes(std::size_t count) {
    Bytes bytes;
    for (std::size_t j = 0; bytes.size() < count; ++j) {
        bytes.push_back(static_cast<uint8_t>(j & 0x7F));
        if (bytes.size() < count) bytes.push_back(static_cast<uint8_t>(0x80 | (j >> 7)));
    }
    return bytes;
}
