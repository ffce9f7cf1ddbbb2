// Ranked blocks: a most-significant-byte-first radix sort of a block's keys, with a comparison
// sort for small buckets, and the ranks read off the sorted order.
#include "lzss_block_sort.h"
#include "lzss_keys.h"

#include <algorithm>
#include <cstring>

namespace zib {

namespace {

// Buckets smaller than this go to the comparison sort: counting 256 byte values costs more.
constexpr int SMALL_BUCKET = 48;

// How many bytes from `depth` on all keys of order[lo] to order[hi - 1] share (at most up to
// the key's end), eight at a time: buckets of keys with long shared prefixes (text that repeats
// itself) skip them at once instead of counting byte after byte.
int shared_bytes(const SortedBlock& block, int lo, int hi, int depth) {
    const uint8_t* first = block.bytes + block.order[lo] + depth;
    int shared = MATCH_MAX - depth;
    for (int from = 0; from < shared; from += 8) {
        uint64_t word;
        std::memcpy(&word, first + from, sizeof word);
        for (int i = lo + 1; i < hi; ++i) {
            uint64_t other;
            std::memcpy(&other, block.bytes + block.order[i] + depth + from, sizeof other);
            if (other != word) {
                int equal = from + (__builtin_ctzll(other ^ word) >> 3);
                if (equal < shared) shared = equal;
                if (shared == from) return shared;
            }
        }
        if (shared < from + 8) return shared;
    }
    return shared;
}

// A large bucket's keys are counted and moved in four quarters side by side, each with its own
// table, so that a run of keys with the same byte does not wait on one counter; below
// QUARTERED_BUCKET keys the four tables cost more to clear and add up than they gain (one table
// sorts blocks 5 to 16% faster).
constexpr int QUARTERS = 4;
constexpr int QUARTERED_BUCKET = 1024;

struct Quarters {
    int from[QUARTERS + 1]; // quarter k: order[from[k]] to order[from[k + 1] - 1]
    uint16_t counts[QUARTERS][256];
};

void count_quarters(const SortedBlock& block, int lo, int hi, int depth, Quarters& quarters) {
    for (int k = 0; k <= QUARTERS; ++k)
        quarters.from[k] = lo + (hi - lo) * k / QUARTERS;
    std::memset(quarters.counts, 0, sizeof quarters.counts);
    const uint8_t* bytes = block.bytes + depth;
    int length = quarters.from[1] - quarters.from[0];
    for (int i = 0; i < length; ++i)
        for (int k = 0; k < QUARTERS; ++k)
            ++quarters.counts[k][bytes[block.order[quarters.from[k] + i]]];
    for (int k = 0; k < QUARTERS; ++k)
        for (int i = quarters.from[k] + length; i < quarters.from[k + 1]; ++i)
            ++quarters.counts[k][bytes[block.order[i]]];
}

// Moves the keys into their buckets (in `spare`, from `lo`), each quarter from its own start in
// each bucket; `counts` gets the bucket sizes.
void move_quarters(SortedBlock& block, int lo, int depth, const Quarters& quarters,
                   uint16_t* counts) {
    uint16_t starts[QUARTERS][256];
    int at = lo;
    for (int value = 0; value < 256; ++value) {
        counts[value] = 0;
        for (int k = 0; k < QUARTERS; ++k) {
            starts[k][value] = static_cast<uint16_t>(at);
            at += quarters.counts[k][value];
            counts[value] = static_cast<uint16_t>(counts[value] + quarters.counts[k][value]);
        }
    }
    const uint8_t* bytes = block.bytes + depth;
    int length = quarters.from[1] - quarters.from[0];
    for (int i = 0; i < length; ++i)
        for (int k = 0; k < QUARTERS; ++k) {
            uint16_t key = block.order[quarters.from[k] + i];
            block.spare[starts[k][bytes[key]]++] = key;
        }
    for (int k = 0; k < QUARTERS; ++k)
        for (int i = quarters.from[k] + length; i < quarters.from[k + 1]; ++i) {
            uint16_t key = block.order[i];
            block.spare[starts[k][bytes[key]]++] = key;
        }
}

// Moves a smaller bucket's keys into their buckets (in `spare`, from `lo`) with one table;
// `counts` gets the bucket sizes.
void move_bucket(SortedBlock& block, int lo, int hi, int depth, uint16_t* counts) {
    std::memset(counts, 0, 256 * sizeof *counts);
    const uint8_t* bytes = block.bytes + depth;
    for (int i = lo; i < hi; ++i)
        ++counts[bytes[block.order[i]]];
    uint16_t starts[256];
    int at = lo;
    for (int value = 0; value < 256; ++value) {
        starts[value] = static_cast<uint16_t>(at);
        at += counts[value];
    }
    for (int i = lo; i < hi; ++i) {
        uint16_t key = block.order[i];
        block.spare[starts[bytes[key]]++] = key;
    }
}

// Sorts order[lo] to order[hi - 1], whose keys agree on their first `depth` bytes.
void sort_keys(SortedBlock& block, int lo, int hi, int depth) {
    if (hi - lo < SMALL_BUCKET) {
        const uint8_t* bytes = block.bytes;
        std::sort(block.order + lo, block.order + hi,
                  [bytes](uint16_t a, uint16_t b) { return key_less(bytes + a, bytes + b); });
        return;
    }
    // From the first byte where the keys differ on: at least two buckets.
    depth += shared_bytes(block, lo, hi, depth);
    if (depth >= MATCH_MAX) return; // all the same key
    uint16_t counts[256];
    if (hi - lo >= QUARTERED_BUCKET) {
        Quarters quarters;
        count_quarters(block, lo, hi, depth, quarters);
        move_quarters(block, lo, depth, quarters, counts);
    } else {
        move_bucket(block, lo, hi, depth, counts);
    }
    std::memcpy(block.order + lo, block.spare + lo,
                static_cast<std::size_t>(hi - lo) * sizeof block.order[0]);
    int first = lo;
    for (int value = 0; value < 256; ++value) {
        int end = first + counts[value];
        if (end - first > 1) sort_keys(block, first, end, depth + 1);
        first = end;
    }
}

// Inside a run of one byte value the keys of neighbouring positions are equal, and only the
// first of them is sorted: a key repeats the one before it exactly when the 19 bytes from the
// position before are one value.
int sortable_keys(SortedBlock& block) {
    int count = 0;
    int run = 0; // equal bytes ending at bytes[i + MATCH_MAX - 1], that byte included
    for (int i = 0; i < MATCH_MAX - 1; ++i)
        run = i > 0 && block.bytes[i] == block.bytes[i - 1] ? run + 1 : 1;
    for (int i = 0; i < block.count; ++i) {
        int last = i + MATCH_MAX - 1;
        run = last > 0 && block.bytes[last] == block.bytes[last - 1] ? run + 1 : 1;
        block.repeats_previous[i] = i > 0 && run > MATCH_MAX;
        if (!block.repeats_previous[i]) block.order[count++] = static_cast<uint16_t>(i);
    }
    return count;
}

} // namespace

void sort_block(SortedBlock& block) {
    int sorted = sortable_keys(block);
    sort_keys(block, 0, sorted, 0);
    int rank = -1;
    const uint8_t* previous = nullptr;
    int first = 0; // the first byte whose first rank is still to be set
    for (int i = 0; i < sorted; ++i) {
        const uint8_t* key = block.bytes + block.order[i];
        unsigned shared = previous ? key_common_prefix(previous, key) : 0;
        if (!previous || shared < MATCH_MAX) {
            if (previous) block.repeats_next[rank] = shared >= MATCH_MIN;
            ++rank;
            for (; first <= key[0]; ++first)
                block.first_rank[first] = static_cast<uint16_t>(rank);
        }
        block.rank[block.order[i]] = static_cast<uint16_t>(rank);
        previous = key;
    }
    for (int i = 1; i < block.count; ++i)
        if (block.repeats_previous[i]) block.rank[i] = block.rank[i - 1];
    if (rank >= 0) block.repeats_next[rank] = false;
    for (; first <= 256; ++first)
        block.first_rank[first] = static_cast<uint16_t>(rank + 1);
}

} // namespace zib
