// The ranked search: its start and the move of the live keys from one block's ranks to the next.
#include "lzss_rank_search.h"

namespace zib {

namespace rank_search_detail {

void delete_live(RankLabels& labels, const SortedBlock& block, unsigned offset, int rank) {
    uint16_t age = labels.label[rank].age;
    unsigned first = block.bytes[offset];
    int below = live_below(labels, rank);
    // NO_RANK lies below every first byte's ranks, and as unsigned above them.
    if (below >= block.first_rank[first] && labels.label[below].age > age) {
        int above = live_above(labels, rank);
        if (static_cast<unsigned>(above) < block.first_rank[first + 1] &&
            labels.label[above].age > age)
            set_age(labels, below, age);
    }
    clear_live(labels, rank);
    forget_age(labels, rank, age);
}

void insert_new(RankSearch& search, RankLabels& labels, unsigned offset, int rank,
                bool find_repeat) {
    const SortedBlock& block = *search.block;
    // A key that shares MATCH_MIN bytes with neither neighbouring rank shares fewer with every
    // live key: its item is a literal whatever the neighbours, which are not looked for.
    if (find_repeat && !block.repeats_next[rank] && (rank == 0 || !block.repeats_next[rank - 1])) {
        search.best_length = 0;
    } else if (find_repeat) {
        int below = live_below(labels, rank);
        int above = live_above(labels, rank);
        unsigned below_length =
            below == NO_RANK ? 0 : common_prefix(block.bytes, offset, labels.label[below].at);
        unsigned above_length =
            above == NO_RANK ? 0 : common_prefix(block.bytes, offset, labels.label[above].at);
        unsigned length = below_length > above_length ? below_length : above_length;
        search.best_length = length;
        if (length >= MATCH_MIN) {
            unsigned oldest = oldest_sharing(labels, block.bytes, offset,
                                             below_length == length ? below : NO_RANK,
                                             above_length == length ? above : NO_RANK, length);
            search.best_position = static_cast<unsigned>(block.base + oldest) & (RING_SIZE - 1);
        }
    }
    set_live(labels, rank);
    labels.label[rank].at = static_cast<uint16_t>(offset);
    set_age(labels, rank, search.next_age++);
}

} // namespace rank_search_detail

void rank_search_start(RankSearch& search, const SortedBlock& first) {
    search.current = 0;
    search.block = &first;
    search.next_age = 1; // 0 is rank_search_detail::UNKNOWN_AGE
    search.best_length = 0;
    search.best_position = 0;
    RankLabels& labels = search.labels[0];
    std::memset(labels.live, 0, sizeof labels.live);
    std::memset(labels.nonempty, 0, sizeof labels.nonempty);
}

namespace {

// The live ranks of `labels` from the oldest to the youngest, into `sorted`; returns their count.
// A radix sort on the two bytes of the ages, low byte first.
int live_by_age(const RankLabels& labels, uint16_t* sorted, uint16_t* spare) {
    int count = 0;
    for (int word = 0; word < RANK_WORDS; ++word)
        for (uint64_t bits = labels.live[word]; bits; bits &= bits - 1)
            spare[count++] = static_cast<uint16_t>(word * 64 + __builtin_ctzll(bits));
    for (int shift : {0, 8}) {
        int starts[257] = {};
        for (int i = 0; i < count; ++i)
            ++starts[1 + (labels.label[spare[i]].age >> shift & 0xFF)];
        for (int value = 0; value < 256; ++value)
            starts[value + 1] += starts[value];
        for (int i = 0; i < count; ++i)
            sorted[starts[labels.label[spare[i]].age >> shift & 0xFF]++] = spare[i];
        if (shift == 0) std::memcpy(spare, sorted, static_cast<std::size_t>(count) * sizeof *spare);
    }
    return count;
}

} // namespace

int rank_search_snapshot(RankSearch& search, const SortedBlock& next, uint16_t* carried) {
    const RankLabels& labels = search.labels[search.current];
    int count = live_by_age(labels, search.by_age, search.spare);
    for (int i = 0; i < count; ++i)
        carried[i] = static_cast<uint16_t>(search.block->base + labels.label[search.by_age[i]].at -
                                           next.base);
    return count;
}

void rank_search_restore(RankSearch& search, const SortedBlock& block, const uint16_t* carried,
                         int count) {
    using namespace rank_search_detail;
    RankLabels& labels = search.labels[search.current ^ 1];
    std::memset(labels.live, 0, sizeof labels.live);
    std::memset(labels.nonempty, 0, sizeof labels.nonempty);
    // The live keys keep their order of age, numbered from 1 again.
    for (int i = 0; i < count; ++i) {
        int rank = block.rank[carried[i]];
        set_live(labels, rank);
        labels.label[rank].at = carried[i];
        set_age(labels, rank, static_cast<uint16_t>(1 + i));
    }
    search.next_age = static_cast<uint16_t>(1 + count);
    search.current ^= 1;
    search.block = &block;
}

void rank_search_switch(RankSearch& search, const SortedBlock& next) {
    int count = rank_search_snapshot(search, next, search.carried);
    rank_search_restore(search, next, search.carried, count);
}

} // namespace zib
