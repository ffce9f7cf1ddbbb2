// The ranked coders' input: stream positions in blocks that the block sort ranks, filled from
// the source with the window before each block, and the tree's coding of an input that turned
// out too short for them.
#pragma once

#include "lzss_block_sort.h"
#include "lzss_coder.h"
#include "lzss_coding.h"
#include "lzss_sort_workers.h"

#include <cstdint>

namespace zib {

// Stream positions: the ring's first RING_START bytes (spaces), then the input from RING_START
// on, and past the input's end the bytes the ring still holds there, those of RING_SIZE positions
// before. A position's key is the 18 bytes from it. The first positions inserted are the 18
// before the input, which the tree coder inserts before its first search.
constexpr uint64_t FIRST_POSITION = RING_START - MATCH_MAX;
// Inputs shorter than this go to the tree coder. Past the input's end a key takes the bytes the
// ring held RING_SIZE positions before, spaces of the fill where it held no input, and that is
// what the tree compares once input byte MATCH_MAX + 16 has written the last byte of the ring's
// mirror; before, the mirror's starting zeros (and below MATCH_MAX bytes the ring's own) are
// compared instead, and shorter inputs can code otherwise.
constexpr uint64_t RANKED_MIN_INPUT = 2 * MATCH_MAX - 1;

inline uint64_t block_start(uint64_t block) {
    return block * RANK_BLOCK;
}

inline uint64_t block_base(uint64_t block) {
    return block == 0 ? FIRST_POSITION : block_start(block) - RING_SIZE;
}

// One ranked coding call: the blocks in flight and the input's end once it is met.
struct RankedRun {
    InputBlock* input;
    SortedBlock* blocks;
    int buffers;
    uint64_t filled;      // blocks filled
    bool ended;           // the input's end is known
    uint64_t end;         // then: the stream position past the last input byte
    SortWorkers* workers; // null: blocks are ranked on the coding thread
};

inline SortedBlock& block_of(RankedRun& run, uint64_t block) {
    return run.blocks[static_cast<std::size_t>(block % static_cast<uint64_t>(run.buffers))];
}

// Whether block `block` has positions to code.
inline bool block_exists(const RankedRun& run, uint64_t block) {
    return block == 0 || !run.ended || block_start(block) < run.end;
}

// Fills the next block's bytes: the overlap from the block before, then input, then past the
// input's end the ring's older bytes. False when the first block finds the input too short for
// the ranked coder (the bytes read are then in the block, from RING_START on).
bool fill_next_block(RankedRun& run);

// The tree codes the input after all, from its start: the bytes of the filled blocks (no more
// than the buffers hold) are given again, then the rest of the input.
LzssOutcome encode_by_tree(LzssState& state, RankedRun& run, ByteSink& output,
                           const LzssProgress& progress);

} // namespace zib
