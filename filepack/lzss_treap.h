// The ordered index: the search tree's nodes kept in a balanced tree (a treap) ordered on all 18
// bytes, each with the age that fixes its place in the search tree. On inputs that grow the
// search tree deep, insertions and deletions run here in logarithmic steps, with the same results.
//
// Why the two agree: the search tree is a binary search tree whose every parent is older than
// its children, where a node's age is its insertion time, except that a node that takes another's
// place (a full match, or the greatest node of a deleted node's left subtree) takes its age too.
// Keys and ages then fix the tree completely. A new key hangs below its nearest neighbour in key
// order; a deleted node has a left child exactly when its predecessor with the same first byte is
// younger, and a right child likewise; and the repeat the walk reports, the first node on the
// path with the longest common prefix, is the oldest of the nodes that share that prefix.
#pragma once

#include "lzss_format.h"

#include <cstdint>

namespace zib {

struct LzssTreap {
    uint16_t root; // NO_NODE when empty
    uint32_t next_age;
    uint16_t link[RING_SIZE + 1][2]; // the treap's left and right links
    uint16_t oldest[RING_SIZE + 1];  // the oldest node of each treap subtree
    uint32_t age[RING_SIZE + 1];     // age[NO_NODE] is the largest age, older than nothing
    uint8_t member[RING_SIZE];
};

// What an insertion found: with `full`, a node holding the same 18 bytes, which r replaced.
struct TreapRepeat {
    unsigned length;
    unsigned position;
    bool full;
};

// Empties the index.
void treap_clear(LzssTreap& index);

// Fills an emptied index with `count` nodes given in ascending key order, whose ages are set.
void treap_build(LzssTreap& index, const uint16_t* sorted, int count);

// Writes the index's nodes in ascending key order to `sorted`; returns their count.
int treap_in_order(const LzssTreap& index, uint16_t* sorted);

// Adds ring position r, whose 18 bytes are in `ring`. With `find_repeat`, the repeat that the
// search tree's walk meets is returned (length 0 when r's first byte has no other node); without
// it only a full match is reported.
TreapRepeat treap_insert(LzssTreap& index, const uint8_t* ring, unsigned r, bool find_repeat);

// Removes ring position p as the search tree's deletion does; nothing when p is not a node.
void treap_delete(LzssTreap& index, const uint8_t* ring, unsigned p);

} // namespace zib
