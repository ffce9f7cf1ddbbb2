// The coder's state and its search tree: one binary tree of ring positions per first byte,
// ordered on bytes 1 to 17, with exactly the shape and search results of the step-by-step tree
// (lzss_plain_tree.h), laid out so that one step down the tree is a short chain of loads. When
// sampled walks grow long, the tree's work moves to the ordered index (lzss_treap.h) and back.
#pragma once

#include "lzss_blocks.h"
#include "lzss_format.h"
#include "lzss_keys.h"
#include "lzss_treap.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace zib {

enum LinkSide : int { LEFT_LINK = 0, RIGHT_LINK = 1 };

// Everything one coding run keeps. A run relies on a value-initialised state: the ring tail and
// mirror start as zeros, the totals and the progress mark at 0.
struct LzssState {
    uint8_t ring[RING_BYTES];
    // ring_reversed[RING_BYTES - 1 - i] == ring[i], so that one little-endian load reads eight
    // ring bytes in the order in which they compare.
    uint8_t ring_reversed[RING_BYTES];
    // The left_child and right_child links of node p, side by side so that one load fetches
    // both, are link[slot_of(p)][LEFT_LINK] and [RIGHT_LINK], and they hold slots too (see
    // slot_of); link[slot_of(ROOT_BASE + b)][RIGHT_LINK] is the root of byte b.
    alignas(64) uint16_t link[ROOT_BASE + ROOT_COUNT][2];
    uint16_t parent[RING_SIZE + 1]; // parent[NO_NODE] absorbs writes through empty links
    uint16_t best_length;
    uint16_t best_position;
    // The node after the last one that a full match replaced: inside a long repeat, the next
    // position's full match is usually there.
    uint16_t follow;
    uint64_t size_in;  // input bytes read
    uint64_t size_out; // bytes of the LZSS stream handed to the output
    uint64_t progress_mark;
    // While index_mode is set the ordered index holds the tree and the links above are stale.
    bool index_mode;
    uint32_t until_rare;    // items to go until the next one takes the rare path
    uint32_t insertions;    // counts the rare path's insertions, to pace the decisions
    uint32_t samples;       // walks sampled since the last decision
    uint32_t sampled_steps; // nodes those walks visited
    uint32_t index_entries; // how often the coder moved to the index
    LzssTreap index;
    LzssBlocks blocks;
};

// One item in TREE_SAMPLE_EVERY takes the rare path, where its walks are measured; after
// TREE_SAMPLES_PER_DECISION walks an average above TREE_DEEP_WALK nodes moves the work to the
// index. There every item takes the rare path, and every INDEX_CHECK_EVERY insertions the tree is
// rebuilt, and kept when its average depth is below INDEX_SHALLOW_DEPTH. A node of a walk costs
// about 3 ns and an insertion through the index about 750 ns, so they break even near 250 nodes.
constexpr uint32_t TREE_SAMPLE_EVERY = 128;
constexpr uint32_t TREE_SAMPLES_PER_DECISION = 16;
constexpr uint32_t TREE_DEEP_WALK = 256;
constexpr uint32_t INDEX_CHECK_EVERY = 4096;
constexpr uint32_t INDEX_SHALLOW_DEPTH = 128;

// A node's slot counts down from the last root as its position counts up, the way the reversed
// ring runs: so a slot is both the index of the node's links and, with a fixed offset, of its
// bytes in ring_reversed, and a step down the tree needs no arithmetic on the way. Roots take
// slots 0 to 255, NO_NODE slot 256, and ring positions 0 to 4095 slots 4352 down to 257.
constexpr int LAST_SLOT = ROOT_BASE + ROOT_COUNT - 1;
constexpr unsigned NO_SLOT = LAST_SLOT - NO_NODE;

constexpr unsigned slot_of(unsigned p) {
    return LAST_SLOT - p;
}
constexpr unsigned position_of(unsigned slot) {
    return LAST_SLOT - slot;
}

// Node p's child on `side` (NO_NODE for none), and setting it.
inline unsigned child_of(const LzssState& state, unsigned p, int side) {
    return position_of(state.link[slot_of(p)][side]);
}
inline void set_child(LzssState& state, unsigned p, int side, unsigned child) {
    state.link[slot_of(p)][side] = static_cast<uint16_t>(slot_of(child));
}

// Empties the tree: every root and every parent entry becomes NO_NODE.
void tree_init(LzssState& state);

// Stores an input byte at ring position `position`, with its mirror and reversed copies.
inline void store_byte(LzssState& state, int position, uint8_t byte) {
    state.ring[position] = byte;
    state.ring_reversed[RING_BYTES - 1 - position] = byte;
    if (position < MATCH_MAX - 1) {
        state.ring[position + RING_SIZE] = byte;
        state.ring_reversed[RING_BYTES - 1 - RING_SIZE - position] = byte;
    }
}

// Brings the reversed copy in line after the ring was filled directly.
void copy_ring_reversed(LzssState& state);

// Moves the tree into the ordered index (index_mode is left to the caller).
void tree_to_index(LzssState& state);

// Rebuilds the tree's links and parents from the ordered index; returns the average depth of its
// nodes (0 for an empty tree).
uint32_t index_to_tree(LzssState& state);

namespace lzss_detail {

// Ring bytes `first` to `first` + 7 as one number that compares as they do, byte by byte: a
// little-endian load of the reversed ring (lzss_keys.h asserts the host's order).
inline uint64_t ring_word(const LzssState& state, std::size_t first) {
    uint64_t word;
    std::memcpy(&word, state.ring_reversed + (RING_BYTES - 8) - first, sizeof word);
    return word;
}

// The same for bytes 1 to 8 (`from` 1) or 9 to 16 (`from` 9) of the node in `slot`: its
// address is the slot's plus a constant.
inline uint64_t slot_word(const LzssState& state, std::size_t slot, int from) {
    uint64_t word;
    std::size_t at = slot + static_cast<std::size_t>(RING_BYTES - 8 - LAST_SLOT - from);
    std::memcpy(&word, state.ring_reversed + at, sizeof word);
    return word;
}

inline uint32_t both_children(const LzssState& state, unsigned slot) {
    uint32_t links;
    std::memcpy(&links, state.link[slot], sizeof links);
    return links;
}

// Where two words first differ, as a count of equal leading bytes plus one (1 to 8).
inline unsigned first_difference(uint64_t a, uint64_t b) {
    return 8 - ((63 ^ static_cast<unsigned>(__builtin_clzll(a ^ b))) >> 3);
}

// Bytes 9 to 17 of key and node, compared when bytes 1 to 8 are equal: the matched length
// (9 to 18) in the low byte and the side to go on (1: right) in bit 8.
unsigned compare_tail(const uint8_t* key, const uint8_t* node);

// r hangs from the last node of its search path (in slot `above`), on the side its bytes lead
// to; from a root the side is always right.
inline void attach(LzssState& state, unsigned r, unsigned above, const uint8_t* key,
                   uint64_t key_word) {
    int side = RIGHT_LINK;
    if (above > NO_SLOT) {
        uint64_t node_word = slot_word(state, above, 1);
        if (key_word != node_word)
            side = key_word > node_word ? RIGHT_LINK : LEFT_LINK;
        else
            side =
                (compare_tail(key, &state.ring[position_of(above)]) >> 8) ? RIGHT_LINK : LEFT_LINK;
    }
    state.link[above][side] = static_cast<uint16_t>(slot_of(r));
    state.parent[r] = static_cast<uint16_t>(position_of(above));
}

// r takes the place of p, whose 18 bytes it repeats, so the tree keeps the newer position.
inline void replace_node(LzssState& state, unsigned p, unsigned r) {
    uint32_t links = both_children(state, slot_of(p));
    std::memcpy(state.link[slot_of(r)], &links, sizeof links);
    state.parent[r] = state.parent[p];
    state.parent[position_of(links & 0xFFFF)] = static_cast<uint16_t>(r);
    state.parent[position_of(links >> 16)] = static_cast<uint16_t>(r);
    // In the node or root above p, the link to p is made to point at r (a root has only a
    // right link).
    uint16_t* above_links = state.link[slot_of(state.parent[p])];
    above_links[above_links[RIGHT_LINK] == slot_of(p) ? RIGHT_LINK : LEFT_LINK] =
        static_cast<uint16_t>(slot_of(r));
    state.parent[p] = NO_NODE;
}

// A full match at node p, which r replaces.
inline void replace_full_match(LzssState& state, unsigned p, unsigned r) {
    state.best_length = MATCH_MAX;
    state.best_position = static_cast<uint16_t>(p);
    state.follow = static_cast<uint16_t>((p + 1) & (RING_SIZE - 1));
    replace_node(state, p, r);
}

// Whether the node in `follow` holds r's 18 bytes; then r has replaced it.
inline bool replaced_follow(LzssState& state, unsigned r, uint64_t key_head, uint64_t key_tail) {
    unsigned follow = state.follow;
    if (state.parent[follow] == NO_NODE) return false;
    const uint8_t* key = &state.ring[r];
    const uint8_t* node_bytes = &state.ring[follow];
    if (slot_word(state, slot_of(follow), 1) != key_head ||
        slot_word(state, slot_of(follow), 9) != key_tail || node_bytes[0] != key[0] ||
        node_bytes[MATCH_MAX - 1] != key[MATCH_MAX - 1])
        return false;
    replace_full_match(state, follow, r);
    return true;
}

// The walk of an insertion. Each step loads a node's bytes 1 to 16 and both its links at once,
// and picks the word that differs first and then the link without a branch; only a node that
// agrees on bytes 1 to 16 takes a branch, to look at byte 17. With `find_repeat` the walk also
// keeps the longest repeat met; without it the tree comes out the same and best_length and
// best_position are only set by a full match.
// With `count_steps` it returns the number of nodes visited.
//
// A node holding r's 18 bytes is the one node the walk stops at, whatever the path, so when the
// node in `follow` is that node the walk is skipped.
template <bool find_repeat, bool count_steps = false>
inline unsigned insert_position(LzssState& state, uint16_t r) {
    const uint8_t* key = &state.ring[r];
    const uint64_t key_head = ring_word(state, r + 1u); // bytes 1 to 8
    const uint64_t key_tail = ring_word(state, r + 9u); // bytes 9 to 16
    if (replaced_follow(state, r, key_head, key_tail)) return 0;
    unsigned best = 0;
    unsigned best_node = slot_of(state.best_position); // kept, as the tree does, when nothing
                                                       // is found
    unsigned above = slot_of(ROOT_BASE + key[0]);
    unsigned node = state.link[above][RIGHT_LINK]; // slots, from here on
    state.link[slot_of(r)][LEFT_LINK] = NO_SLOT;
    state.link[slot_of(r)][RIGHT_LINK] = NO_SLOT;
    unsigned steps = 0;
    while (node != NO_SLOT) {
        if constexpr (count_steps) ++steps;
        above = node;
        uint32_t links = both_children(state, node);
        uint64_t node_head = slot_word(state, node, 1);
        uint64_t node_tail = slot_word(state, node, 9);
        bool head_differs = key_head != node_head;
        uint64_t key_word = head_differs ? key_head : key_tail;
        uint64_t node_word = head_differs ? node_head : node_tail;
        unsigned length;
        if (__builtin_expect(key_word != node_word, 1)) {
            length = (head_differs ? 0 : 8) + first_difference(key_word, node_word);
            node = key_word > node_word ? links >> 16 : links & 0xFFFF;
        } else {
            unsigned p = position_of(node);
            unsigned key_last = key[MATCH_MAX - 1], node_last = state.ring[p + MATCH_MAX - 1];
            if (key_last == node_last) {
                replace_full_match(state, p, r);
                return steps;
            }
            length = MATCH_MAX - 1;
            node = key_last > node_last ? links >> 16 : links & 0xFFFF;
        }
        if constexpr (find_repeat) {
            // Strictly longer only: among equal lengths the node met first on the path wins.
            bool longer = length > best;
            best_node = longer ? above : best_node;
            best = longer ? length : best;
        }
    }
    attach(state, r, above, key, key_head);
    if constexpr (find_repeat) {
        state.best_length = static_cast<uint16_t>(best);
        state.best_position = static_cast<uint16_t>(position_of(best_node));
    }
    return steps;
}

// One walk of tree_add under way, so that two can go side by side. Its step repeats the loop of
// insert_position: a single tree_add built from it measured 3 to 4% slower on the whole coder.
struct AddWalk {
    const uint8_t* key;
    uint64_t key_head, key_tail;
    unsigned r;
    unsigned above, node; // slots; node is NO_SLOT once the walk is over
    bool replaced;        // the walk ended in a full match
};

inline AddWalk start_add_walk(LzssState& state, unsigned r) {
    AddWalk walk;
    walk.key = &state.ring[r];
    walk.key_head = ring_word(state, r + 1u);
    walk.key_tail = ring_word(state, r + 9u);
    walk.r = r;
    walk.above = slot_of(ROOT_BASE + walk.key[0]);
    walk.replaced = replaced_follow(state, r, walk.key_head, walk.key_tail);
    walk.node = walk.replaced ? NO_SLOT : state.link[walk.above][RIGHT_LINK];
    if (!walk.replaced) {
        state.link[slot_of(r)][LEFT_LINK] = NO_SLOT;
        state.link[slot_of(r)][RIGHT_LINK] = NO_SLOT;
    }
    return walk;
}

// One node of the walk, as in insert_position without a repeat to keep.
inline void step_add_walk(LzssState& state, AddWalk& walk) {
    unsigned node = walk.node;
    walk.above = node;
    uint32_t links = both_children(state, node);
    uint64_t node_head = slot_word(state, node, 1);
    if (__builtin_expect(walk.key_head != node_head, 1)) {
        walk.node = walk.key_head > node_head ? links >> 16 : links & 0xFFFF;
        return;
    }
    uint64_t node_tail = slot_word(state, node, 9);
    if (walk.key_tail != node_tail) {
        walk.node = walk.key_tail > node_tail ? links >> 16 : links & 0xFFFF;
        return;
    }
    unsigned p = position_of(node);
    unsigned key_last = walk.key[MATCH_MAX - 1], node_last = state.ring[p + MATCH_MAX - 1];
    if (key_last == node_last) {
        replace_full_match(state, p, walk.r);
        walk.replaced = true;
        walk.node = NO_SLOT;
        return;
    }
    walk.node = key_last > node_last ? links >> 16 : links & 0xFFFF;
}

inline void finish_add_walk(LzssState& state, AddWalk& walk) {
    while (walk.node != NO_SLOT)
        step_add_walk(state, walk);
    if (!walk.replaced) attach(state, walk.r, walk.above, walk.key, walk.key_head);
}

} // namespace lzss_detail

// tree_add(a) and then tree_add(b), for two positions in different trees whose order does not
// matter: their walks go side by side, so that each one's loads wait while the other's run.
inline void tree_add_pair(LzssState& state, uint16_t a, uint16_t b) {
    using namespace lzss_detail;
    AddWalk first = start_add_walk(state, a);
    AddWalk second = start_add_walk(state, b);
    while (first.node != NO_SLOT && second.node != NO_SLOT) {
        step_add_walk(state, first);
        step_add_walk(state, second);
    }
    finish_add_walk(state, first);
    finish_add_walk(state, second);
}

// Adds ring position r, whose 18 bytes are in place, and leaves the longest repeat met on its
// search path in best_length and best_position. A node holding the same 18 bytes is replaced.
inline void tree_insert(LzssState& state, uint16_t r) {
    lzss_detail::insert_position<true>(state, r);
}

// Adds ring position r exactly as tree_insert does, for a position whose repeat is not wanted:
// the same walk and the same tree, without keeping the longest repeat (a full match still sets
// it, as it replaces its node).
inline void tree_add(LzssState& state, uint16_t r) {
    lzss_detail::insert_position<false>(state, r);
}

// Whether the coming item must take the rare path; about once in TREE_SAMPLE_EVERY items, and
// always while the index holds the tree. Kept out of the insertions themselves, whose hot path
// it would slow.
inline bool take_rare_path(LzssState& state) {
    if (__builtin_expect(--state.until_rare != 0, 1)) return false;
    state.until_rare = state.index_mode ? 1 : TREE_SAMPLE_EVERY;
    return true;
}

// The rare path's steps: tree_insert (or tree_add without `find_repeat`) with its walk measured,
// or the index's insertion; and tree_delete or the index's deletion.
void rare_insert(LzssState& state, uint16_t r, bool find_repeat);
void rare_delete(LzssState& state, uint16_t p);

// Removes ring position p from the tree; does nothing when p is not a node. A node with two
// children gives its place to the greatest node of its left subtree.
inline void tree_delete(LzssState& state, uint16_t p) {
    using namespace lzss_detail;
    unsigned above = state.parent[p];
    if (above == NO_NODE) return;
    // Links are followed as slots; parents stay positions.
    uint32_t links = both_children(state, slot_of(p));
    unsigned left = links & 0xFFFF, right = links >> 16;
    unsigned q;
    if (left == NO_SLOT || right == NO_SLOT) {
        q = right == NO_SLOT ? left : right;
    } else {
        q = left;
        unsigned next = state.link[q][RIGHT_LINK];
        if (next != NO_SLOT) {
            // The greatest node of p's left subtree is unhooked and takes p's place.
            do {
                q = next;
                next = state.link[q][RIGHT_LINK];
            } while (next != NO_SLOT);
            unsigned q_parent = state.parent[position_of(q)], q_left = state.link[q][LEFT_LINK];
            state.link[slot_of(q_parent)][RIGHT_LINK] = static_cast<uint16_t>(q_left);
            state.parent[position_of(q_left)] = static_cast<uint16_t>(q_parent);
            state.link[q][LEFT_LINK] = static_cast<uint16_t>(left);
            state.parent[position_of(left)] = static_cast<uint16_t>(position_of(q));
        }
        state.link[q][RIGHT_LINK] = static_cast<uint16_t>(right);
        state.parent[position_of(right)] = static_cast<uint16_t>(position_of(q));
    }
    state.parent[position_of(q)] = static_cast<uint16_t>(above);
    uint16_t* above_links = state.link[slot_of(above)];
    above_links[above_links[RIGHT_LINK] == slot_of(p) ? RIGHT_LINK : LEFT_LINK] =
        static_cast<uint16_t>(q);
    state.parent[p] = NO_NODE;
}

} // namespace zib
