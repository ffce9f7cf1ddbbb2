// The coder's search tree: initialisation, the rarer steps of an insertion, and deletion.
#include "lzss_tree.h"

#include <cstdint>

namespace lzss_detail {

namespace {

uint64_t big_endian_word(const uint8_t* bytes) {
    uint64_t word;
    std::memcpy(&word, bytes, sizeof word);
    return __builtin_bswap64(word);
}

// In the node or root above `old_node`, the link to it is made to point at `new_node`: its right
// link if that is the one, else its left link (a root has only a right link).
void relink_parent(LzssState& state, unsigned old_node, unsigned new_node) {
    unsigned above = state.parent[old_node];
    state.child[above][state.child[above][RIGHT] == old_node ? RIGHT : LEFT] =
        static_cast<uint16_t>(new_node);
}

} // namespace

unsigned compare_tail(const uint8_t* key, const uint8_t* node) {
    uint64_t key_word = big_endian_word(key + 9);
    uint64_t node_word = big_endian_word(node + 9);
    if (key_word != node_word)
        return (8 + first_difference(key_word, node_word)) | (key_word > node_word ? 0x100 : 0);
    if (key[17] != node[17]) return 17 | (key[17] > node[17] ? 0x100 : 0);
    return MATCH_MAX;
}

// r takes the place of p, whose 18 bytes it repeats, so the tree keeps the newer position.
void replace_node(LzssState& state, unsigned p, unsigned r) {
    state.parent[r] = state.parent[p];
    state.child[r][LEFT] = state.child[p][LEFT];
    state.child[r][RIGHT] = state.child[p][RIGHT];
    state.parent[state.child[p][LEFT]] = static_cast<uint16_t>(r);
    state.parent[state.child[p][RIGHT]] = static_cast<uint16_t>(r);
    relink_parent(state, p, r);
    state.parent[p] = NO_NODE;
}

} // namespace lzss_detail

void tree_init(LzssState& state) {
    for (int root = ROOT_BASE; root < ROOT_BASE + ROOT_COUNT; ++root)
        state.child[root][RIGHT] = NO_NODE;
    for (int p = 0; p < RING_SIZE; ++p)
        state.parent[p] = NO_NODE;
}

void copy_ring_reversed(LzssState& state) {
    for (int i = 0; i < RING_BYTES; ++i)
        state.ring_reversed[RING_BYTES - 1 - i] = state.ring[i];
}
