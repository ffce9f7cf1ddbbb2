// The ranked coder: the tree coder's stream from the ranks of sorted blocks (lzss_block_sort.h)
// and the rank search over them (lzss_rank_search.h), the blocks sorted by sort workers ahead of
// the coding thread (lzss_sort_workers.h). Inputs too short for it go to the tree.
#include "lzss_coder.h"
#include "lzss_coding.h"
#include "lzss_rank_search.h"
#include "lzss_ranked_input.h"
#include "lzss_sort_workers.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

namespace zib {

namespace {

// Fills the buffers that blocks before `index` have left, as far as the input goes.
void fill_ahead(RankedRun& run, uint64_t index) {
    while (run.filled < index + static_cast<uint64_t>(run.buffers) && block_exists(run, run.filled))
        fill_next_block(run);
}

// Block `index` once its ranks are in place.
const SortedBlock& ranked_block(RankedRun& run, uint64_t index) {
    SortedBlock& block = block_of(run, index);
    if (!run.workers) {
        sort_block(block);
        return block;
    }
    sort_workers_wait(run.workers, index);
    return block;
}

// Appends the item for position `position`, as code_item does for the tree; returns its length.
unsigned code_ranked_item(GroupWriter& writer, const RankSearch& search, const RankedRun& run,
                          uint64_t position, ByteSink& output) {
    unsigned length = search.best_length;
    if (run.ended && run.end - position < length)
        length = static_cast<unsigned>(run.end - position);
    append_item(writer, output, search.block->bytes[position - search.block->base],
                search.best_position, length);
    return length < MATCH_MIN ? 1 : length;
}

// Codes the positions of the blocks in turn; the first block is filled.
void code_ranked(LzssState& state, RankSearch& search, RankedRun& run, GroupWriter& writer,
                 ByteSink& output, const LzssProgress& progress) {
    rank_search_start(search, ranked_block(run, 0));
    insert_before_input([&search](uint16_t p) { rank_search_insert(search, p, false); });
    rank_search_insert(search, RING_START, true);
    uint64_t next_item = RING_START;
    for (uint64_t index = 0; block_exists(run, index); ++index) {
        if (index > 0) rank_search_switch(search, ranked_block(run, index));
        fill_ahead(run, index);
        uint64_t first = std::max<uint64_t>(block_start(index), RING_START);
        uint64_t last = search.block->base + static_cast<uint64_t>(search.block->count);
        for (uint64_t t = first; t < last; ++t) {
            if (t > RING_START) {
                rank_search_delete(search, t - (RING_START + 1));
                rank_search_insert(search, t, t == next_item);
            }
            if (t != next_item) continue;
            next_item = t + code_ranked_item(writer, search, run, t, output);
            uint64_t read = next_item - FIRST_POSITION;
            state.size_in = run.ended && run.end - RING_START < read ? run.end - RING_START : read;
            show_progress(state.size_in, state.progress_mark, progress);
        }
    }
}

// The ranked coder's working memory, taken for one call.
struct RankedMemory {
    std::unique_ptr<uint8_t[]> input; // its own input block: the tree may take over the state's
    std::unique_ptr<RankSearch> search;
    std::unique_ptr<SortedBlock[]> blocks;
};

LzssOutcome encode_ranked(LzssState& state, ByteSource& source, ByteSink& output,
                          const LzssProgress& progress, unsigned worker_count) {
    RankedMemory memory;
    RankedRun run{};
    run.buffers = worker_count == 0 ? 2 : static_cast<int>(2 * worker_count + 2);
    memory.input.reset(new (std::nothrow) uint8_t[LZSS_INPUT_BLOCK_SIZE]);
    memory.search.reset(new (std::nothrow) RankSearch);
    memory.blocks.reset(new (std::nothrow) SortedBlock[static_cast<std::size_t>(run.buffers)]);
    if (!memory.input || !memory.search || !memory.blocks)
        return lzss_encode(state, source, output, progress);
    InputBlock input{&source, 0, 0, false, false, memory.input.get()};
    run.input = &input;
    run.blocks = memory.blocks.get();
    bool long_enough = fill_next_block(run);
    // With workers asked for, the blocks are ranked on them or not at all: an input of one block
    // has nothing to rank ahead, and the calling thread may have a small stack.
    if (long_enough && worker_count > 0 && !run.ended)
        run.workers = start_sort_workers(run.blocks, run.buffers, worker_count);
    if (!long_enough || (worker_count > 0 && !run.workers))
        return encode_by_tree(state, run, output, progress);
    if (run.workers) sort_workers_filled(run.workers, run.filled);
    fill_ahead(run, 0);
    GroupWriter writer = group_writer(state.blocks.output);
    state.size_in = MATCH_MAX; // the first look-ahead: the input is longer (RANKED_MIN_INPUT)
    code_ranked(state, *memory.search, run, writer, output, progress);
    if (run.workers) stop_sort_workers(run.workers);
    state.size_in = run.end - RING_START;
    finish_groups(writer, output);
    state.size_out += writer.size_out;
    return {input.failed, writer.write_failed};
}

} // namespace

LzssOutcome lzss_encode_ranked(LzssState& state, ByteSource& input, ByteSink& output,
                               const LzssProgress& progress, unsigned workers) {
    return encode_ranked(state, input, output, progress, workers);
}

} // namespace zib
