// The packed file: its 8-byte header and the constants of the LZSS stream behind it. Shared by
// the coder and the reader, so that both speak exactly one format.
#pragma once

#include "little_endian.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace zib {

constexpr std::size_t FILE_HEADER_SIZE = 8;

struct PackedFileHeader {
    int32_t unpacked_size = 0; // bytes that the coder read
    int32_t packed_size = 0;   // bytes of the whole packed file, these 8 included
};

inline std::array<uint8_t, FILE_HEADER_SIZE> encode_file_header(const PackedFileHeader& header) {
    std::array<uint8_t, FILE_HEADER_SIZE> bytes{};
    put_le32(&bytes[0], static_cast<uint32_t>(header.unpacked_size));
    put_le32(&bytes[4], static_cast<uint32_t>(header.packed_size));
    return bytes;
}

inline PackedFileHeader decode_file_header(const std::array<uint8_t, FILE_HEADER_SIZE>& bytes) {
    return {static_cast<int32_t>(get_le32(&bytes[0])), static_cast<int32_t>(get_le32(&bytes[4]))};
}

constexpr int RING_SIZE = 4096;                   // ring positions 0 to 4095, 12 bits
constexpr int MATCH_MAX = 18;                     // longest repeat of one pair, and the look-ahead
constexpr int MATCH_MIN = 3;                      // shortest repeat coded as a pair
constexpr int NO_NODE = RING_SIZE;                // the empty link
constexpr int RING_START = RING_SIZE - MATCH_MAX; // 4078: where input byte 0 lies
constexpr uint8_t SPACE_FILL = 0x20;              // ring positions 0 to 4077 before any input
constexpr int RING_BYTES = RING_SIZE + MATCH_MAX - 1; // the window and its 17-byte mirror
constexpr int ROOT_BASE = RING_SIZE + 1; // the root of byte value b is link ROOT_BASE + b
constexpr int ROOT_COUNT = 256;
constexpr int ITEMS_PER_GROUP = 8; // items under one flag byte
constexpr uint32_t PROGRESS_STEP = 1024;

// A pair: the low 8 bits of the ring position, then its high 4 bits over length - 3.
constexpr uint8_t pair_first_byte(int position) {
    return static_cast<uint8_t>(position & 0xFF);
}
constexpr uint8_t pair_second_byte(int position, int length) {
    return static_cast<uint8_t>(((position >> 4) & 0xF0) | (length - MATCH_MIN));
}
constexpr int pair_position(uint8_t first, uint8_t second) {
    return first | ((second & 0xF0) << 4);
}
constexpr int pair_length(uint8_t second) {
    return (second & 0x0F) + MATCH_MIN;
}

} // namespace zib
