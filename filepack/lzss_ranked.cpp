// The ranked search: its start and the move of the live keys from one block's ranks to the next.
#include "lzss_ranked.h"

namespace zib {

void ranked_start(RankedSearch& search, const RankedBlock& first) {
    search.current = 0;
    // Only the address is kept, so the block must stay in place until a switch replaces it.
    search.block = &first;
    search.next_age = 1; // 0 is UNKNOWN_AGE
    search.best_length = 0;
    search.best_position = 0;
    RankLabels& labels = search.labels[0];
    labels.base = first.base;
    // Positions and ages need no clearing, since the switch reads them only for ranks whose live
    // bit is set.
    std::memset(labels.live, 0, sizeof labels.live);
    std::memset(labels.nonempty, 0, sizeof labels.nonempty);
}

void ranked_switch(RankedSearch& search, const RankedBlock& next) {
    using namespace ranked_detail;
    const RankLabels& old_labels = search.labels[search.current];
    // The other label set is filled while the old one is still being read.
    RankLabels& labels = search.labels[search.current ^ 1];
    labels.base = next.base;
    std::memset(labels.live, 0, sizeof labels.live);
    std::memset(labels.nonempty, 0, sizeof labels.nonempty);
    for (int word = 0; word < RANK_WORDS; ++word) {
        for (uint64_t bits = old_labels.live[word]; bits; bits &= bits - 1) {
            int old_rank = word * 64 + __builtin_ctzll(bits);
            // Offsets change base by way of the stream position: base 1000 and offset 5000 give
            // 6000, which is offset 2000 in a block based at 4000. A live position before
            // next.base would wrap around and index outside the ranks.
            uint64_t position = old_labels.base + old_labels.at[old_rank];
            unsigned offset = static_cast<unsigned>(position - next.base);
            int rank = next.rank[offset];
            set_live(labels, rank);
            labels.at[rank] = static_cast<uint16_t>(offset);
            // The age moves over unchanged and next_age is not reset, so carried keys keep their
            // order of age.
            set_age(labels, rank, old_labels.age[old_rank]);
        }
    }
    search.current ^= 1;
    search.block = &next;
}

} // namespace zib
