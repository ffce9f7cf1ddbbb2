// The ranked search: the search tree's answers without the tree. The tree is a treap whose
// priorities are ages (every node older than its children), so keys and ages fix it: a node has
// a left child exactly when its predecessor in key order (same first byte) is younger, and a
// right child when its successor is; the walk's repeat length is the longest common prefix with
// the two neighbours of the new key in key order, and its position that of the oldest key sharing
// that many bytes. Keys are kept as ranks of the current block (lzss_block_sort.h) in a two-level
// bitset, with an age and a position per rank. Ages are numbered again at each block's start,
// keeping their order, so that they fit 16 bits.
#pragma once

#include "lzss_block_sort.h"
#include "lzss_keys.h"

#include <cstdint>
#include <cstring>

namespace zib {

constexpr int RANK_WORDS = RANK_SPAN / 64;
constexpr int RANK_GROUPS = (RANK_WORDS + 63) / 64;
constexpr int NO_RANK = -1;

// A live rank's position, from its block's base, and its age: smaller is older. Side by side,
// as they are mostly read together.
struct RankLabel {
    uint16_t at;
    uint16_t age;
};

// Ages start from 1 (0 is UNKNOWN_AGE) at each block: its live keys, then its insertions.
constexpr uint32_t MOST_AGES = 1 + RING_SIZE + RANK_BLOCK;
static_assert(MOST_AGES < UINT16_MAX, "ages fit 16 bits, below the empty word's mark");

// The live keys in one block's ranks.
struct RankLabels {
    uint64_t live[RANK_WORDS];
    uint64_t nonempty[RANK_GROUPS];   // a bit for each word of `live` that is not zero
    uint16_t word_oldest[RANK_WORDS]; // the oldest age among a word's live ranks (when any)
    RankLabel label[RANK_SPAN];
};

struct RankSearch {
    RankLabels labels[2]; // the block's and, while one is taken over, the one before
    int current;          // the labels of `block`
    const SortedBlock* block;
    uint16_t next_age;
    unsigned best_length;
    unsigned best_position;                       // a ring position
    uint16_t by_age[RING_SIZE], spare[RING_SIZE]; // scratch for the move to the next block
    uint16_t carried[RING_SIZE];                  // the live keys carried into the next block
};

namespace rank_search_detail {

inline bool is_live(const RankLabels& labels, int rank) {
    return (labels.live[rank >> 6] >> (rank & 63)) & 1;
}

// Marks `rank` live; its age is set next (set_age).
inline void set_live(RankLabels& labels, int rank) {
    int word = rank >> 6;
    if (labels.live[word] == 0) labels.word_oldest[word] = UINT16_MAX;
    labels.live[word] |= uint64_t{1} << (rank & 63);
    labels.nonempty[word >> 6] |= uint64_t{1} << (word & 63);
}

inline void clear_live(RankLabels& labels, int rank) {
    int word = rank >> 6;
    labels.live[word] &= ~(uint64_t{1} << (rank & 63));
    if (labels.live[word] == 0) labels.nonempty[word >> 6] &= ~(uint64_t{1} << (word & 63));
}

inline int highest_bit(uint64_t word) {
    return 63 - __builtin_clzll(word);
}

// The nearest live rank below `rank`, or NO_RANK.
inline int live_below(const RankLabels& labels, int rank) {
    int word = rank >> 6;
    uint64_t bits = labels.live[word] & ((uint64_t{1} << (rank & 63)) - 1);
    if (bits) return word * 64 + highest_bit(bits);
    int group = word >> 6;
    uint64_t words = labels.nonempty[group] & ((uint64_t{1} << (word & 63)) - 1);
    while (!words) {
        if (--group < 0) return NO_RANK;
        words = labels.nonempty[group];
    }
    word = group * 64 + highest_bit(words);
    return word * 64 + highest_bit(labels.live[word]);
}

// The nearest live rank above `rank`, or NO_RANK.
inline int live_above(const RankLabels& labels, int rank) {
    int word = rank >> 6;
    uint64_t bits = (rank & 63) == 63 ? 0 : labels.live[word] & (~uint64_t{0} << ((rank & 63) + 1));
    if (bits) return word * 64 + __builtin_ctzll(bits);
    int group = word >> 6;
    uint64_t words =
        (word & 63) == 63 ? 0 : labels.nonempty[group] & (~uint64_t{0} << ((word & 63) + 1));
    while (!words) {
        if (++group >= RANK_GROUPS) return NO_RANK;
        words = labels.nonempty[group];
    }
    word = group * 64 + __builtin_ctzll(words);
    return word * 64 + __builtin_ctzll(labels.live[word]);
}

// The common prefix of the keys at two offsets of the block's bytes, 0 to 18.
inline unsigned common_prefix(const uint8_t* bytes, unsigned a, unsigned b) {
    return key_common_prefix(bytes + a, bytes + b);
}

// word_oldest of a word whose oldest key left it is worked out again when a scan needs it; ages
// count from 1.
constexpr uint16_t UNKNOWN_AGE = 0;

// Keeps word_oldest right after `rank`, of age `age`, was cleared.
inline void forget_age(RankLabels& labels, int rank, uint16_t age) {
    uint16_t& oldest = labels.word_oldest[rank >> 6];
    if (oldest == age) oldest = UNKNOWN_AGE;
}

// Gives `rank`, which is live, the age `age`.
inline void set_age(RankLabels& labels, int rank, uint16_t age) {
    labels.label[rank].age = age;
    uint16_t& oldest = labels.word_oldest[rank >> 6];
    if (oldest != UNKNOWN_AGE && age < oldest) oldest = age;
}

// The oldest age among the live ranks of the word that holds `rank`.
inline uint16_t oldest_of_word(RankLabels& labels, int rank) {
    int word = rank >> 6;
    if (labels.word_oldest[word] != UNKNOWN_AGE) return labels.word_oldest[word];
    uint16_t oldest = UINT16_MAX;
    for (uint64_t bits = labels.live[word]; bits; bits &= bits - 1) {
        uint16_t other = labels.label[word * 64 + __builtin_ctzll(bits)].age;
        oldest = other < oldest ? other : oldest;
    }
    return labels.word_oldest[word] = oldest;
}

// One side of the range of live keys that share `length` bytes with the key at `key`: from
// `rank` on, down (`up` false) or up. The ranks of the first word are looked at one by one;
// further words that lie in the range as a whole (their farthest live key shares the bytes, so
// all between do) give their oldest age at once, and the word where the range ends is looked at
// one by one again. So a long range costs a look per 64 ranks.
struct Oldest {
    uint16_t age;
    unsigned at;
};

inline void take_older(Oldest& oldest, const RankLabels& labels, int rank) {
    if (labels.label[rank].age < oldest.age)
        oldest = {labels.label[rank].age, labels.label[rank].at};
}

// Takes the word's oldest live key, whose age word_oldest holds.
inline void take_oldest_of_word(Oldest& oldest, const RankLabels& labels, int rank) {
    uint16_t age = labels.word_oldest[rank >> 6];
    for (uint64_t bits = labels.live[rank >> 6]; bits; bits &= bits - 1) {
        int other = (rank & ~63) + __builtin_ctzll(bits);
        if (labels.label[other].age == age) oldest = {age, labels.label[other].at};
    }
}

// Walks the live ranks of one word from `rank` towards its end, while they share `length`
// bytes; false when the range ended inside the word.
inline bool scan_word(Oldest& oldest, const RankLabels& labels, const uint8_t* bytes, unsigned key,
                      int rank, unsigned length, bool up) {
    int word = rank >> 6;
    for (;;) {
        if (common_prefix(bytes, key, labels.label[rank].at) < length) return false;
        take_older(oldest, labels, rank);
        int next = up ? live_above(labels, rank) : live_below(labels, rank);
        if (next == NO_RANK) return false;
        if (next >> 6 != word) return true;
        rank = next;
    }
}

inline void scan_side(Oldest& oldest, RankLabels& labels, const uint8_t* bytes, unsigned key,
                      int rank, unsigned length, bool up) {
    if (rank == NO_RANK || !scan_word(oldest, labels, bytes, key, rank, length, up)) return;
    for (;;) {
        rank = up ? live_above(labels, rank | 63) : live_below(labels, rank & ~63);
        if (rank == NO_RANK) return;
        uint64_t bits = labels.live[rank >> 6];
        int far = (rank & ~63) + (up ? highest_bit(bits) : __builtin_ctzll(bits));
        if (common_prefix(bytes, key, labels.label[far].at) < length) break;
        if (oldest_of_word(labels, rank) < oldest.age) take_oldest_of_word(oldest, labels, rank);
    }
    scan_word(oldest, labels, bytes, key, rank, length, up);
}

// The position of the oldest live key sharing `length` bytes with the key at `key`: those keys
// lie together in key order, from `below` down and from `above` up (NO_RANK: not on that side).
inline unsigned oldest_sharing(RankLabels& labels, const uint8_t* bytes, unsigned key, int below,
                               int above, unsigned length) {
    Oldest oldest{UINT16_MAX, 0};
    scan_side(oldest, labels, bytes, key, below, length, false);
    scan_side(oldest, labels, bytes, key, above, length, true);
    return oldest.at;
}

} // namespace rank_search_detail

namespace rank_search_detail {

// The rarer halves of a deletion and an insertion, kept out of the coding loop
// (lzss_rank_search.cpp).
void delete_live(RankLabels& labels, const SortedBlock& block, unsigned offset, int rank);
void insert_new(RankSearch& search, RankLabels& labels, unsigned offset, int rank,
                bool find_repeat);

} // namespace rank_search_detail

// Removes stream position `position` as the tree's deletion does: when its key has a younger
// neighbour of the same first byte on both sides, the predecessor takes its age (and its place
// in the tree). Nothing when the position is not live (a newer one with its key replaced it).
[[gnu::always_inline]] inline void rank_search_delete(RankSearch& search, uint64_t position) {
    using namespace rank_search_detail;
    const SortedBlock& block = *search.block;
    if (position < block.base) return;
    RankLabels& labels = search.labels[search.current];
    unsigned offset = static_cast<unsigned>(position - block.base);
    int rank = block.rank[offset];
    if (is_live(labels, rank) && labels.label[rank].at == offset)
        delete_live(labels, block, offset, rank);
}

// Adds stream position `position`. A live key equal to its own is replaced, and gives its age
// and a full repeat; otherwise the key is the youngest, and with `find_repeat` the repeat that
// the tree's walk reports is left in best_length and best_position (a length below MATCH_MIN
// leaves the position as it was: such an item is a literal).
[[gnu::always_inline]] inline void rank_search_insert(RankSearch& search, uint64_t position,
                                                      bool find_repeat) {
    using namespace rank_search_detail;
    const SortedBlock& block = *search.block;
    RankLabels& labels = search.labels[search.current];
    unsigned offset = static_cast<unsigned>(position - block.base);
    int rank = block.rank[offset];
    if (!is_live(labels, rank)) {
        insert_new(search, labels, offset, rank, find_repeat);
        return;
    }
    search.best_length = MATCH_MAX;
    search.best_position =
        static_cast<unsigned>(block.base + labels.label[rank].at) & (RING_SIZE - 1);
    labels.label[rank].at = static_cast<uint16_t>(offset);
}

// Starts the search on its first block.
void rank_search_start(RankSearch& search, const SortedBlock& first);

// Moves the live keys into the ranks of the next block, which covers them: a snapshot, then its
// restoring.
void rank_search_switch(RankSearch& search, const SortedBlock& next);

// The search's whole state at the start of block `next`, which covers the live keys: their
// offsets in `next`'s bytes, oldest first, into `carried` (RING_SIZE entries); returns their
// count. Ages are numbered again at each block, keeping their order, so that these are the state.
int rank_search_snapshot(RankSearch& search, const SortedBlock& next, uint16_t* carried);

// Starts the search on `block` (sorted) from a snapshot of its start, as rank_search_switch
// would have left it; any search may take up any block so.
void rank_search_restore(RankSearch& search, const SortedBlock& block, const uint16_t* carried,
                         int count);

} // namespace zib
