// The blocks that the LZSS coder reads its input into and gathers its output in, part of the
// coder's state: 32 KiB, too much for the stack of a thread that a library call may run on.
#pragma once

#include "lzss_format.h"

#include <cstddef>
#include <cstdint>

namespace zib {

// Input is taken from the source a block at a time, and groups are handed to the sink a block at
// a time.
constexpr std::size_t LZSS_INPUT_BLOCK_SIZE = 16384;
constexpr std::size_t LZSS_OUTPUT_BLOCK_SIZE = 16384;
// A flag byte and eight items of up to two bytes, and one spare byte behind a last literal.
constexpr std::size_t LZSS_GROUP_BUFFER_SIZE = 1 + 2 * ITEMS_PER_GROUP + 1;

// Working memory only: nothing in it lasts from one coding run to the next.
struct LzssBlocks {
    uint8_t input[LZSS_INPUT_BLOCK_SIZE];
    // The finished groups, and the group being filled behind them.
    uint8_t output[LZSS_OUTPUT_BLOCK_SIZE + LZSS_GROUP_BUFFER_SIZE];
};

} // namespace zib
