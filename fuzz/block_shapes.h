// Fuzz inputs shaped for the block coders: the fuzz bytes as they are, repeated (periodic), each
// byte a run of its own length (long runs), or stretched with a counter after each copy (a deep
// tree), cut to a length around the end of one of the sorted blocks.
#pragma once

#include "lzss_block_sort.h"
#include "lzss_format.h"
#include "test_bytes.h"

#include <cstddef>
#include <cstdint>

enum class BlockShape { as_is, periodic, long_runs, deep_tree };

// Input lengths at which the coding of a block ends: input byte 0 lies at stream position
// RING_START.
inline std::size_t block_end_length(int block) {
    return static_cast<std::size_t>(block * zib::RANK_BLOCK - zib::RING_START);
}

inline Bytes shaped(BlockShape shape, const uint8_t* data, std::size_t size, std::size_t length) {
    Bytes input;
    if (size == 0) return input;
    for (unsigned count = 0; input.size() < length; ++count) {
        for (std::size_t i = 0; i < size && input.size() < length; ++i) {
            if (shape == BlockShape::long_runs)
                input.insert(input.end(), 1 + data[i] * 17u, data[i]);
            else
                input.push_back(data[i]);
        }
        if (shape == BlockShape::deep_tree) {
            input.push_back(static_cast<uint8_t>(count >> 8));
            input.push_back(static_cast<uint8_t>(count));
        }
    }
    input.resize(length);
    return input;
}

// Up to 127 bytes either side of the end of block `block`, as `offset_byte` says (its top bit
// the side).
inline std::size_t length_near_block_end(int block, uint8_t offset_byte) {
    auto offset = static_cast<std::ptrdiff_t>(offset_byte & 0x7F) * ((offset_byte & 0x80) ? -1 : 1);
    return static_cast<std::size_t>(static_cast<std::ptrdiff_t>(block_end_length(block)) + offset);
}
