// The search tree of ring positions followed step by step: one binary tree per first byte,
// ordered on bytes 1 to 17.
#include "lzss_plain_tree.h"

namespace zib {

namespace {

// In the node or root above `old_node`, the link to it is made to point at `new_node`. A root
// has only a right link, so its left link is never touched.
void relink_parent(PlainLzssState& state, uint16_t old_node, uint16_t new_node) {
    uint16_t above = state.parent[old_node];
    if (state.right_child[above] == old_node)
        state.right_child[above] = new_node;
    else
        state.left_child[above] = new_node;
}

// r takes the place of p, whose 18 bytes it repeats, so the tree keeps the newer position.
void replace_node(PlainLzssState& state, uint16_t p, uint16_t r) {
    state.parent[r] = state.parent[p];
    state.left_child[r] = state.left_child[p];
    state.right_child[r] = state.right_child[p];
    state.parent[state.left_child[p]] = r;
    state.parent[state.right_child[p]] = r;
    relink_parent(state, p, r);
    state.parent[p] = NO_NODE;
}

} // namespace

void tree_init(PlainLzssState& state) {
    for (int root = ROOT_BASE; root < ROOT_BASE + ROOT_COUNT; ++root)
        state.right_child[root] = NO_NODE;
    for (int p = 0; p < RING_SIZE; ++p)
        state.parent[p] = NO_NODE;
}

void tree_insert(PlainLzssState& state, uint16_t r) {
    const uint8_t* key = &state.ring[r];
    int d = 1; // the first step from the root goes right
    uint16_t p = static_cast<uint16_t>(ROOT_BASE + key[0]);
    state.left_child[r] = NO_NODE;
    state.right_child[r] = NO_NODE;
    state.best_length = 0;
    for (;;) {
        uint16_t& link = d >= 0 ? state.right_child[p] : state.left_child[p];
        if (link == NO_NODE) {
            link = r;
            state.parent[r] = p;
            return;
        }
        p = link;
        int i = 1;
        for (; i < MATCH_MAX; ++i) {
            d = key[i] - state.ring[p + i];
            if (d != 0) break;
        }
        // Strictly longer only: among equal lengths the node met first on the path wins.
        if (i > state.best_length) {
            state.best_position = p;
            state.best_length = static_cast<uint16_t>(i);
            if (i == MATCH_MAX) {
                replace_node(state, p, r);
                return;
            }
        }
    }
}

void tree_delete(PlainLzssState& state, uint16_t p) {
    if (state.parent[p] == NO_NODE) return;
    uint16_t q;
    if (state.right_child[p] == NO_NODE) {
        q = state.left_child[p];
    } else if (state.left_child[p] == NO_NODE) {
        q = state.right_child[p];
    } else {
        q = state.left_child[p];
        if (state.right_child[q] != NO_NODE) {
            // The greatest node of p's left subtree is unhooked and takes p's place.
            do
                q = state.right_child[q];
            while (state.right_child[q] != NO_NODE);
            state.right_child[state.parent[q]] = state.left_child[q];
            state.parent[state.left_child[q]] = state.parent[q];
            state.left_child[q] = state.left_child[p];
            state.parent[state.left_child[p]] = q;
        }
        state.right_child[q] = state.right_child[p];
        state.parent[state.right_child[p]] = q;
    }
    state.parent[q] = state.parent[p];
    relink_parent(state, p, q);
    state.parent[p] = NO_NODE;
}

} // namespace zib
