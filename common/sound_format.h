// The packed sound file: its 44-byte header and the nibble codes of its body. Shared by the
// packer and the reader, so that both speak exactly one format.
#pragma once

#include "little_endian.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace zib {

constexpr std::size_t SOUND_HEADER_SIZE = 44;
constexpr std::size_t SOUND_RESERVED_SIZE = 32;
constexpr char SOUND_MAGIC[4] = {'V', 'e', 'x', 'o'};

// Offsets of the header fields.
constexpr std::size_t OFFSET_STORED_RAW = 0;
constexpr std::size_t OFFSET_SAMPLE_RATE = 2;
constexpr std::size_t OFFSET_SAMPLE_COUNT = 4;
constexpr std::size_t OFFSET_MAGIC = 8;
constexpr std::size_t OFFSET_RESERVED = 12;

constexpr uint16_t DEFAULT_SAMPLE_RATE = 11025;

struct PackedSoundHeader {
    uint16_t stored_raw = 0; // 1: samples as they are; 0: nibble delta code
    uint16_t sample_rate = DEFAULT_SAMPLE_RATE;
    int32_t sample_count = 0;
    char magic[4] = {};
    uint8_t reserved[SOUND_RESERVED_SIZE] = {};
};

inline void encode_sound_header(const PackedSoundHeader& header,
                                std::array<uint8_t, SOUND_HEADER_SIZE>& bytes) {
    bytes.fill(0);
    put_le16(&bytes[OFFSET_STORED_RAW], header.stored_raw);
    put_le16(&bytes[OFFSET_SAMPLE_RATE], header.sample_rate);
    put_le32(&bytes[OFFSET_SAMPLE_COUNT], static_cast<uint32_t>(header.sample_count));
    std::memcpy(&bytes[OFFSET_MAGIC], header.magic, sizeof header.magic);
    std::memcpy(&bytes[OFFSET_RESERVED], header.reserved, sizeof header.reserved);
}

inline PackedSoundHeader decode_sound_header(const std::array<uint8_t, SOUND_HEADER_SIZE>& bytes) {
    PackedSoundHeader header;
    header.stored_raw = get_le16(&bytes[OFFSET_STORED_RAW]);
    header.sample_rate = get_le16(&bytes[OFFSET_SAMPLE_RATE]);
    header.sample_count = static_cast<int32_t>(get_le32(&bytes[OFFSET_SAMPLE_COUNT]));
    std::memcpy(header.magic, &bytes[OFFSET_MAGIC], sizeof header.magic);
    std::memcpy(header.reserved, &bytes[OFFSET_RESERVED], sizeof header.reserved);
    return header;
}

// The body: 4-bit positions, two to a byte, low half first. A difference from -7 to +7 is one
// nibble; ESCAPE_NIBBLE announces a sample stored whole in the next two positions.
constexpr uint8_t ESCAPE_NIBBLE = 15;
constexpr int MAX_CODED_DIFFERENCE = 7;
constexpr int ESCAPE_DIFFERENCE = -8;

// Indexed by difference + 8, for a difference from -8 to +7.
constexpr std::array<uint8_t, 16> NIBBLE_CODES = {15, 14, 13, 12, 11, 10, 9, 8,
                                                  0,  1,  2,  3,  4,  5,  6, 7};

// The difference that a nibble from 0 to 14 stands for: 0..7 are +0..+7, 8..14 are -1..-7.
constexpr int nibble_difference(uint8_t nibble) {
    return nibble < 8 ? nibble : 7 - nibble;
}

} // namespace zib
