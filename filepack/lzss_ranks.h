// Ranked blocks: the 18-byte keys of a block of coded positions and of the window before it,
// sorted into ranks, equal keys sharing one. The ranked coder (lzss_ranked.h) answers the search
// tree's questions from these ranks and the ages of the live keys.
#pragma once

#include "lzss_format.h"

#include <cstdint>

namespace zib {

// Positions coded per block. A block's ranks cover the window before it too, so that every key
// live while the block is coded has a rank; 2^13 keeps a block's tables in the first-level cache.
constexpr int RANK_BLOCK = 32768;
constexpr int RANK_SPAN = RANK_BLOCK + RING_SIZE;
// Eight bytes past the last key let word loads run over it.
constexpr int RANK_BYTES = RANK_SPAN + MATCH_MAX - 1 + 8;

struct RankedBlock {
    uint64_t base; // stream position of bytes[0] and of the first ranked key
    int count;     // keys ranked: those at bytes[0] to bytes[count - 1]
    int ranks;     // distinct keys among them
    uint8_t bytes[RANK_BYTES];
    uint16_t rank[RANK_SPAN];         // the rank of the key at bytes[i], in key order from 0
    uint8_t rank_first[RANK_SPAN];    // the first byte of each rank's key
    uint16_t order[RANK_SPAN];        // scratch: the keys in key order
    uint16_t spare[RANK_SPAN];        // scratch for the sort
    bool repeats_previous[RANK_SPAN]; // scratch: the key equals the one before it
};

// Sorts the block's `count` keys, whose bytes are in place, and fills rank and rank_first.
void rank_block(RankedBlock& block);

} // namespace zib
