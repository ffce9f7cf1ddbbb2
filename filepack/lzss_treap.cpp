// The ordered index: a treap of ring positions on their 18 bytes, each subtree knowing its
// oldest node, so that the search tree's neighbours, children and repeats are found in a few
// logarithmic descents.
#include "lzss_treap.h"
#include "lzss_keys.h"

#include <cstring>

namespace zib {

namespace {

constexpr uint32_t NO_AGE = UINT32_MAX;

// How a key stands to a node: the count of equal leading bytes (18 when all are equal), and
// whether the key is the greater.
struct KeyOrder {
    unsigned length;
    bool greater;
};

unsigned equal_bytes(uint64_t a, uint64_t b) {
    return static_cast<unsigned>(__builtin_clzll(a ^ b)) >> 3;
}

KeyOrder compare_keys(const KeyWords& key, const KeyWords& node) {
    if (key.head != node.head) return {equal_bytes(key.head, node.head), key.head > node.head};
    if (key.middle != node.middle)
        return {8 + equal_bytes(key.middle, node.middle), key.middle > node.middle};
    if (key.tail != node.tail)
        return {16 + (((key.tail ^ node.tail) & 0xFF00) ? 0u : 1u), key.tail > node.tail};
    return {MATCH_MAX, false};
}

KeyOrder compare_with(const uint8_t* ring, const KeyWords& key, unsigned node) {
    return compare_keys(key, key_words(ring + node));
}

// A fixed, well-mixed priority for each position keeps the treap balanced whatever the keys.
uint32_t priority(unsigned p) {
    uint32_t x = p * 0x9E3779B9u;
    x ^= x >> 16;
    x *= 0x85EBCA6Bu;
    x ^= x >> 13;
    return x;
}

unsigned older(const LzssTreap& index, unsigned a, unsigned b) {
    return index.age[a] <= index.age[b] ? a : b;
}

void refresh(LzssTreap& index, unsigned x) {
    unsigned oldest = older(index, index.oldest[index.link[x][0]], index.oldest[index.link[x][1]]);
    index.oldest[x] = static_cast<uint16_t>(older(index, x, oldest));
}

unsigned insert_below(LzssTreap& index, const uint8_t* ring, unsigned x, unsigned r,
                      const KeyWords& key) {
    if (x == NO_NODE) {
        index.link[r][0] = index.link[r][1] = NO_NODE;
        index.oldest[r] = static_cast<uint16_t>(r);
        return r;
    }
    int side = compare_with(ring, key, x).greater;
    unsigned below = insert_below(index, ring, index.link[x][side], r, key);
    index.link[x][side] = static_cast<uint16_t>(below);
    if (priority(below) > priority(x)) {
        index.link[x][side] = index.link[below][!side];
        index.link[below][!side] = static_cast<uint16_t>(x);
        refresh(index, x);
        refresh(index, below);
        return below;
    }
    refresh(index, x);
    return x;
}

// Joins two treaps, all of whose keys in `low` are below those in `high`.
unsigned join(LzssTreap& index, unsigned low, unsigned high) {
    if (low == NO_NODE) return high;
    if (high == NO_NODE) return low;
    if (priority(low) > priority(high)) {
        index.link[low][1] = static_cast<uint16_t>(join(index, index.link[low][1], high));
        refresh(index, low);
        return low;
    }
    index.link[high][0] = static_cast<uint16_t>(join(index, low, index.link[high][0]));
    refresh(index, high);
    return high;
}

unsigned remove_below(LzssTreap& index, const uint8_t* ring, unsigned x, unsigned p,
                      const KeyWords& key) {
    if (x == NO_NODE) return NO_NODE;
    if (x == p) return join(index, index.link[p][0], index.link[p][1]);
    int side = compare_with(ring, key, x).greater;
    index.link[x][side] =
        static_cast<uint16_t>(remove_below(index, ring, index.link[x][side], p, key));
    refresh(index, x);
    return x;
}

// After p's age has fallen, the subtrees on its way from the top learn it.
void refresh_path(LzssTreap& index, const uint8_t* ring, unsigned x, unsigned p,
                  const KeyWords& key) {
    if (x == NO_NODE) return;
    if (x != p)
        refresh_path(index, ring, index.link[x][compare_with(ring, key, x).greater], p, key);
    refresh(index, x);
}

unsigned outermost(const LzssTreap& index, unsigned x, int side) {
    while (index.link[x][side] != NO_NODE)
        x = index.link[x][side];
    return x;
}

// The nearest nodes below and above a key, and the node equal to it, if any.
struct Neighbours {
    unsigned below = NO_NODE, above = NO_NODE, equal = NO_NODE;
};

Neighbours find_neighbours(const LzssTreap& index, const uint8_t* ring, const KeyWords& key) {
    Neighbours found;
    unsigned x = index.root;
    while (x != NO_NODE) {
        KeyOrder order = compare_with(ring, key, x);
        if (order.length == MATCH_MAX) {
            found.equal = x;
            if (index.link[x][0] != NO_NODE) found.below = outermost(index, index.link[x][0], 1);
            if (index.link[x][1] != NO_NODE) found.above = outermost(index, index.link[x][1], 0);
            break;
        }
        (order.greater ? found.below : found.above) = x;
        x = index.link[x][order.greater];
    }
    return found;
}

// The oldest node whose first `length` bytes are the key's. Those nodes lie together in key
// order: from the first of them on the way down, the walks along both edges of that range take
// whole subtrees inside it at once.
unsigned oldest_with_prefix(const LzssTreap& index, const uint8_t* ring, const KeyWords& key,
                            unsigned length) {
    unsigned x = index.root;
    while (x != NO_NODE) {
        KeyOrder order = compare_with(ring, key, x);
        if (order.length >= length) break;
        x = index.link[x][order.greater];
    }
    if (x == NO_NODE) return NO_NODE;
    unsigned best = x;
    for (int side = 0; side < 2; ++side) {
        unsigned y = index.link[x][side];
        while (y != NO_NODE) {
            if (compare_with(ring, key, y).length >= length) {
                best = older(index, best, older(index, y, index.oldest[index.link[y][!side]]));
                y = index.link[y][side];
            } else {
                y = index.link[y][!side];
            }
        }
    }
    return best;
}

void build_oldest(LzssTreap& index, unsigned x) {
    if (x == NO_NODE) return;
    build_oldest(index, index.link[x][0]);
    build_oldest(index, index.link[x][1]);
    refresh(index, x);
}

void collect_in_order(const LzssTreap& index, unsigned x, uint16_t* sorted, int& count) {
    while (x != NO_NODE) {
        collect_in_order(index, index.link[x][0], sorted, count);
        sorted[count++] = static_cast<uint16_t>(x);
        x = index.link[x][1];
    }
}

} // namespace

void treap_clear(LzssTreap& index) {
    index.root = NO_NODE;
    index.next_age = 0;
    index.age[NO_NODE] = NO_AGE;
    index.oldest[NO_NODE] = NO_NODE;
    std::memset(index.member, 0, sizeof index.member);
}

void treap_build(LzssTreap& index, const uint16_t* sorted, int count) {
    // The treap of keys in order is built as a Cartesian tree on the priorities, in one pass.
    uint16_t spine[RING_SIZE];
    int height = 0;
    for (int i = 0; i < count; ++i) {
        unsigned x = sorted[i];
        unsigned last = NO_NODE;
        while (height > 0 && priority(spine[height - 1]) < priority(x))
            last = spine[--height];
        index.link[x][0] = static_cast<uint16_t>(last);
        index.link[x][1] = NO_NODE;
        if (height > 0) index.link[spine[height - 1]][1] = static_cast<uint16_t>(x);
        spine[height++] = static_cast<uint16_t>(x);
        index.member[x] = 1;
    }
    index.root = height > 0 ? spine[0] : static_cast<uint16_t>(NO_NODE);
    build_oldest(index, index.root);
}

int treap_in_order(const LzssTreap& index, uint16_t* sorted) {
    int count = 0;
    collect_in_order(index, index.root, sorted, count);
    return count;
}

TreapRepeat treap_insert(LzssTreap& index, const uint8_t* ring, unsigned r, bool find_repeat) {
    KeyWords key = key_words(ring + r);
    Neighbours near = find_neighbours(index, ring, key);
    TreapRepeat repeat{0, NO_NODE, false};
    if (near.equal != NO_NODE) {
        // r takes the place, and so the age, of the node with its 18 bytes.
        unsigned same = near.equal;
        index.age[r] = index.age[same];
        index.root = static_cast<uint16_t>(remove_below(index, ring, index.root, same, key));
        index.member[same] = 0;
        repeat = {MATCH_MAX, same, true};
    } else if (find_repeat) {
        // Neighbours of another first byte share nothing (length 0), as they are in another tree.
        unsigned length = 0;
        if (near.below != NO_NODE) length = compare_with(ring, key, near.below).length;
        if (near.above != NO_NODE) {
            unsigned above_length = compare_with(ring, key, near.above).length;
            length = above_length > length ? above_length : length;
        }
        if (length > 0) repeat = {length, oldest_with_prefix(index, ring, key, length), false};
        index.age[r] = index.next_age++;
    } else {
        index.age[r] = index.next_age++;
    }
    index.root = static_cast<uint16_t>(insert_below(index, ring, index.root, r, key));
    index.member[r] = 1;
    return repeat;
}

void treap_delete(LzssTreap& index, const uint8_t* ring, unsigned p) {
    if (!index.member[p]) return;
    KeyWords key = key_words(ring + p);
    Neighbours near = find_neighbours(index, ring, key);
    auto has_child = [&](unsigned neighbour) {
        return neighbour != NO_NODE && ring[neighbour] == ring[p] &&
               index.age[neighbour] > index.age[p];
    };
    bool two_children = has_child(near.below) && has_child(near.above);
    index.root = static_cast<uint16_t>(remove_below(index, ring, index.root, p, key));
    index.member[p] = 0;
    if (two_children) {
        // The greatest node of p's left subtree, its predecessor, takes p's place and age.
        unsigned q = near.below;
        index.age[q] = index.age[p];
        refresh_path(index, ring, index.root, q, key_words(ring + q));
    }
}

} // namespace zib
