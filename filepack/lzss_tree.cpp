// The coder's search tree: initialisation, the rarer steps of an insertion, and the moves
// between the tree and the ordered index.
#include "lzss_tree.h"
#include "lzss_keys.h"

#include <cstdint>

namespace zib {

namespace lzss_detail {

// Byte 0 is not compared, as nodes of one tree share it, but it counts in the length. If the first
// difference is at byte 11, first_difference gives 3 and the length is 8 + 3 = 11; with the
// greater key the result is 0x10B.
unsigned compare_tail(const uint8_t* key, const uint8_t* node) {
    uint64_t key_word = big_endian_word(key + 9);
    uint64_t node_word = big_endian_word(node + 9);
    if (key_word != node_word)
        return (8 + first_difference(key_word, node_word)) | (key_word > node_word ? 0x100 : 0);
    if (key[17] != node[17]) return 17 | (key[17] > node[17] ? 0x100 : 0);
    return MATCH_MAX;
}

namespace {

void sampled_insert(LzssState& state, uint16_t r, bool find_repeat) {
    unsigned steps = find_repeat ? insert_position<true, true>(state, r)
                                 : insert_position<false, true>(state, r);
    state.sampled_steps += steps;
    if (++state.samples < TREE_SAMPLES_PER_DECISION) return;
    // Totals are compared instead of averages: 16 walks must visit more than 256 * 16 = 4096
    // nodes. r is already in the tree here, so the move takes it along.
    if (state.sampled_steps > TREE_DEEP_WALK * TREE_SAMPLES_PER_DECISION) {
        tree_to_index(state);
        state.index_mode = true;
        // With 1 here the very next item takes the rare path; an ordinary insertion would walk
        // links that are no longer kept up to date.
        state.until_rare = 1;
        ++state.index_entries;
    }
    state.samples = 0;
    state.sampled_steps = 0;
}

void index_mode_insert(LzssState& state, uint16_t r, bool find_repeat) {
    TreapRepeat repeat = treap_insert(state.index, state.ring, r, find_repeat);
    // As on the walk: nothing found leaves the last position, and a search not asked for sets
    // only a full match.
    if (repeat.full || (find_repeat && repeat.length > 0)) {
        state.best_length = static_cast<uint16_t>(repeat.length);
        state.best_position = static_cast<uint16_t>(repeat.position);
    } else if (find_repeat) {
        state.best_length = 0;
    }
    // The rebuild runs only on every 4096th insertion. It leaves the index untouched, so when the
    // tree is still too deep the index carries on and the rebuilt links go stale again.
    if (++state.insertions % INDEX_CHECK_EVERY == 0 && index_to_tree(state) < INDEX_SHALLOW_DEPTH) {
        state.index_mode = false;
        state.until_rare = TREE_SAMPLE_EVERY;
    }
}

} // namespace

} // namespace lzss_detail

void rare_insert(LzssState& state, uint16_t r, bool find_repeat) {
    if (state.index_mode)
        lzss_detail::index_mode_insert(state, r, find_repeat);
    else
        lzss_detail::sampled_insert(state, r, find_repeat);
}

void rare_delete(LzssState& state, uint16_t p) {
    if (state.index_mode)
        treap_delete(state.index, state.ring, p);
    else
        tree_delete(state, p);
}

void tree_to_index(LzssState& state) {
    LzssTreap& index = state.index;
    // treap_build only sets member marks, so those left from an earlier use of the index must be
    // cleared first.
    treap_clear(index);
    // Ages in preorder put every parent before its children; the in-order walk gives key order,
    // the roots being taken in the order of their first bytes.
    uint16_t pending[RING_SIZE];
    uint16_t sorted[RING_SIZE];
    uint32_t age = 0;
    int count = 0;
    // Both walks share `pending`, which the first leaves empty. A top node A with left child B and
    // right child C gets ages 0, 1 and 2, while `sorted` receives B, A, C.
    for (unsigned root = ROOT_BASE; root < ROOT_BASE + ROOT_COUNT; ++root) {
        int height = 0;
        if (unsigned top = child_of(state, root, RIGHT_LINK); top != NO_NODE)
            pending[height++] = static_cast<uint16_t>(top);
        while (height > 0) {
            unsigned x = pending[--height];
            index.age[x] = age++;
            for (int side : {RIGHT_LINK, LEFT_LINK})
                if (unsigned below = child_of(state, x, side); below != NO_NODE)
                    pending[height++] = static_cast<uint16_t>(below);
        }
        unsigned x = child_of(state, root, RIGHT_LINK);
        while (x != NO_NODE || height > 0) {
            for (; x != NO_NODE; x = child_of(state, x, LEFT_LINK))
                pending[height++] = static_cast<uint16_t>(x);
            x = pending[--height];
            sorted[count++] = static_cast<uint16_t>(x);
            x = child_of(state, x, RIGHT_LINK);
        }
    }
    // Later insertions must be younger than every node moved here.
    index.next_age = age;
    treap_build(index, sorted, count);
}

uint32_t index_to_tree(LzssState& state) {
    const LzssTreap& index = state.index;
    uint16_t sorted[RING_SIZE];
    uint16_t spine[RING_SIZE];
    uint16_t depth[RING_SIZE + 1 + ROOT_COUNT];
    int count = treap_in_order(index, sorted);
    for (unsigned root = ROOT_BASE; root < ROOT_BASE + ROOT_COUNT; ++root)
        set_child(state, root, RIGHT_LINK, NO_NODE);
    // Positions absent from the index must read as no node, because tree_delete and
    // replaced_follow test the parent entry.
    for (int p = 0; p < RING_SIZE; ++p)
        state.parent[p] = NO_NODE;
    // Each first byte's nodes, in key order, form the Cartesian tree of their ages: one pass
    // with the spine of the tree built so far.
    for (int first = 0; first < count;) {
        unsigned root = ROOT_BASE + state.ring[sorted[first]];
        int height = 0;
        int end = first;
        for (; end < count && state.ring[sorted[end]] == state.ring[sorted[first]]; ++end) {
            unsigned x = sorted[end];
            unsigned last = NO_NODE;
            // Younger nodes leave the spine, and the last to leave, the oldest of them, becomes
            // x's left child. For keys A < B < C with ages 2, 0, 1, B pops A and takes it on the
            // left, then C goes below B on the right.
            while (height > 0 && index.age[spine[height - 1]] > index.age[x])
                last = spine[--height];
            set_child(state, x, LEFT_LINK, last);
            set_child(state, x, RIGHT_LINK, NO_NODE);
            if (last != NO_NODE) state.parent[last] = static_cast<uint16_t>(x);
            if (height > 0) set_child(state, spine[height - 1], RIGHT_LINK, x);
            state.parent[x] = static_cast<uint16_t>(height > 0 ? spine[height - 1] : root);
            spine[height++] = static_cast<uint16_t>(x);
        }
        set_child(state, root, RIGHT_LINK, spine[0]);
        first = end;
    }
    // The depths, by a walk down from each root.
    uint64_t total_depth = 0;
    for (unsigned root = ROOT_BASE; root < ROOT_BASE + ROOT_COUNT; ++root) {
        int height = 0;
        depth[root] = 0;
        if (unsigned top = child_of(state, root, RIGHT_LINK); top != NO_NODE)
            spine[height++] = static_cast<uint16_t>(top);
        while (height > 0) {
            unsigned x = spine[--height];
            // A parent is popped before its children are pushed, so its depth is ready; top nodes
            // get 1.
            depth[x] = static_cast<uint16_t>(depth[state.parent[x]] + 1);
            total_depth += depth[x];
            for (int side : {LEFT_LINK, RIGHT_LINK})
                if (unsigned below = child_of(state, x, side); below != NO_NODE)
                    spine[height++] = static_cast<uint16_t>(below);
        }
    }
    // The division rounds down, and the 0 of an empty index counts as shallow.
    return count > 0 ? static_cast<uint32_t>(total_depth / static_cast<uint64_t>(count)) : 0;
}

// Node links need no reset, as an insertion writes both links of its node before they are
// followed.
void tree_init(LzssState& state) {
    for (unsigned root = ROOT_BASE; root < ROOT_BASE + ROOT_COUNT; ++root)
        set_child(state, root, RIGHT_LINK, NO_NODE);
    for (int p = 0; p < RING_SIZE; ++p)
        state.parent[p] = NO_NODE;
    state.index_mode = false;
    state.until_rare = TREE_SAMPLE_EVERY;
}

// The mirror bytes past RING_SIZE are copied too. This must run before the next insertion, whose
// comparisons load from ring_reversed.
void copy_ring_reversed(LzssState& state) {
    for (int i = 0; i < RING_BYTES; ++i)
        state.ring_reversed[RING_BYTES - 1 - i] = state.ring[i];
}

} // namespace zib
