// Ranked blocks: the 18-byte keys of a block of coded positions and of the window before it,
// sorted into ranks, equal keys sharing one. The ranked coder (lzss_rank_search.h) answers the
// search tree's questions from these ranks and the ages of the live keys.
#pragma once

#include "lzss_format.h"

#include <cstdint>

namespace zib {

// Positions coded per block. A block's ranks cover the window before it too, so that every key
// live while the block is coded has a rank, and those 4096 keys are ranked twice: 2^15 spends an
// eighth more on them; 2^13 and 2^14, whose tables stay nearer the core, coded no faster.
constexpr int RANK_BLOCK = 32768;
constexpr int RANK_SPAN = RANK_BLOCK + RING_SIZE;
// Eight bytes past the last key let word loads run over it.
constexpr int RANK_BYTES = RANK_SPAN + MATCH_MAX - 1 + 8;

struct SortedBlock {
    uint64_t base; // stream position of bytes[0] and of the first ranked key
    int count;     // keys ranked: those at bytes[0] to bytes[count - 1]
    uint8_t bytes[RANK_BYTES];
    uint16_t rank[RANK_SPAN]; // the rank of the key at bytes[i], in key order from 0
    // The keys of first byte b have the ranks first_rank[b] to first_rank[b + 1] - 1.
    uint16_t first_rank[257];
    // Whether a rank's key shares its first MATCH_MIN bytes with the next rank's: a key that
    // shares them with neither neighbouring rank repeats no live key by MATCH_MIN bytes.
    bool repeats_next[RANK_SPAN];
    uint16_t order[RANK_SPAN];        // scratch: the keys in key order
    uint16_t spare[RANK_SPAN];        // scratch for the sort
    bool repeats_previous[RANK_SPAN]; // scratch: the key equals the one before it
};

// Sorts the block's `count` keys, whose bytes are in place, and fills rank, first_rank and
// repeats_next.
void sort_block(SortedBlock& block);

} // namespace zib
