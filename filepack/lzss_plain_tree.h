// The search tree followed step by step, with a link array per side: the definition that the
// fast tree of the coder is checked against.
#pragma once

#include "lzss_blocks.h"
#include "lzss_format.h"

#include <cstdint>

namespace zib {

// Everything one coding run keeps. A run relies on a value-initialised state: the ring tail and
// mirror start as zeros, the totals and the progress mark at 0.
struct PlainLzssState {
    uint8_t ring[RING_BYTES];
    uint16_t left_child[RING_SIZE + 1];
    uint16_t right_child[RING_SIZE + 1 + ROOT_COUNT];
    uint16_t parent[RING_SIZE + 1]; // parent[NO_NODE] absorbs writes through empty links
    uint16_t best_length;
    uint16_t best_position;
    uint64_t size_in;  // input bytes read
    uint64_t size_out; // bytes of the LZSS stream handed to the output
    uint64_t progress_mark;
    LzssBlocks blocks;
};

// Empties the tree: every root and every parent entry becomes NO_NODE.
void tree_init(PlainLzssState& state);

// Stores an input byte at ring position `position`, and in the mirror for the first 17.
inline void store_byte(PlainLzssState& state, int position, uint8_t byte) {
    state.ring[position] = byte;
    if (position < MATCH_MAX - 1) state.ring[position + RING_SIZE] = byte;
}

// The plain ring has no copies to bring in line.
inline void copy_ring_reversed(PlainLzssState&) {}

// Adds ring position r, whose 18 bytes are in place, and leaves the longest repeat met on its
// search path in best_length and best_position. A node holding the same 18 bytes is replaced.
void tree_insert(PlainLzssState& state, uint16_t r);

// The step-by-step tree has one insertion for every position.
inline void tree_add(PlainLzssState& state, uint16_t r) {
    tree_insert(state, r);
}

// Removes ring position p from the tree; does nothing when p is not a node.
void tree_delete(PlainLzssState& state, uint16_t p);

} // namespace zib
