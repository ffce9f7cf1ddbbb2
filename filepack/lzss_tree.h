// The LZSS coder's state (ring, search tree, running totals) and the three tree operations that
// find the longest earlier repeat of the look-ahead.
#pragma once

#include "lzss_format.h"

#include <cstdint>

constexpr int RING_BYTES = RING_SIZE + MATCH_MAX - 1; // the window and its 17-byte mirror
constexpr int ROOT_BASE = RING_SIZE + 1;              // right_child[ROOT_BASE + b]: root of byte b
constexpr int ROOT_COUNT = 256;

// Everything one coding run keeps. A run relies on a value-initialised state: the ring tail and
// mirror start as zeros, the totals and the progress mark at 0.
struct LzssState {
    uint8_t ring[RING_BYTES];
    uint16_t left_child[RING_SIZE + 1];
    uint16_t right_child[RING_SIZE + 1 + ROOT_COUNT];
    uint16_t parent[RING_SIZE + 1]; // parent[NO_NODE] absorbs writes through empty links
    uint16_t best_length;
    uint16_t best_position;
    uint64_t size_in;  // input bytes read
    uint64_t size_out; // bytes of the LZSS stream handed to the output
    uint64_t progress_mark;
};

// Empties the tree: every root and every parent entry becomes NO_NODE.
void tree_init(LzssState& state);

// Adds ring position r, whose 18 bytes are in place, and leaves the longest repeat met on its
// search path in best_length and best_position. A node holding the same 18 bytes is replaced.
void tree_insert(LzssState& state, uint16_t r);

// Removes ring position p from the tree; does nothing when p is not a node.
void tree_delete(LzssState& state, uint16_t p);
