// The ranked coder: the tree coder's stream from the ranks of sorted blocks (lzss_block_sort.h)
// and the rank search over them (lzss_rank_search.h), the blocks sorted by sort workers ahead of
// the coding thread (lzss_sort_workers.h). Inputs too short for it go to the tree.
#include "lzss_coder.h"
#include "lzss_coding.h"
#include "lzss_rank_search.h"
#include "lzss_sort_workers.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

namespace zib {

namespace {

// Stream positions: the ring's first RING_START bytes (spaces), then the input from RING_START
// on, and past the input's end the bytes the ring still holds there, those of RING_SIZE positions
// before. A position's key is the 18 bytes from it. The first positions inserted are the 18
// before the input, which the tree coder inserts before its first search.
constexpr uint64_t FIRST_POSITION = RING_START - MATCH_MAX;
// Inputs shorter than this go to the tree coder. Past the input's end a key takes the bytes the
// ring held RING_SIZE positions before, spaces of the fill where it held no input, and that is
// what the tree compares once input byte MATCH_MAX + 16 has written the last byte of the ring's
// mirror; before, the mirror's starting zeros (and below MATCH_MAX bytes the ring's own) are
// compared instead, and shorter inputs can code otherwise.
constexpr uint64_t RANKED_MIN_INPUT = 2 * MATCH_MAX - 1;

uint64_t block_start(uint64_t block) {
    return block * RANK_BLOCK;
}

uint64_t block_base(uint64_t block) {
    return block == 0 ? FIRST_POSITION : block_start(block) - RING_SIZE;
}

// One ranked coding call: the blocks in flight and the input's end once it is met.
struct RankedRun {
    InputBlock* input;
    SortedBlock* blocks;
    int buffers;
    uint64_t filled;      // blocks filled
    bool ended;           // the input's end is known
    uint64_t end;         // then: the stream position past the last input byte
    SortWorkers* workers; // null: blocks are ranked on the coding thread
};

SortedBlock& block_of(RankedRun& run, uint64_t block) {
    return run.blocks[static_cast<std::size_t>(block % static_cast<uint64_t>(run.buffers))];
}

// Whether block `block` has positions to code.
bool block_exists(const RankedRun& run, uint64_t block) {
    return block == 0 || !run.ended || block_start(block) < run.end;
}

// Fills the next block's bytes: the overlap from the block before, then input, then past the
// input's end the ring's older bytes. False when the first block finds the input too short for
// the ranked coder (the bytes read are then in the block, from RING_START on).
bool fill_next_block(RankedRun& run) {
    uint64_t index = run.filled;
    SortedBlock& block = block_of(run, index);
    block.base = block_base(index);
    uint64_t from; // the first stream position read here
    if (index == 0) {
        std::memset(block.bytes, SPACE_FILL, RING_START - FIRST_POSITION);
        from = RING_START;
    } else {
        const SortedBlock& before = block_of(run, index - 1);
        from = block_start(index) + MATCH_MAX - 1;
        std::memcpy(block.bytes, before.bytes + (block.base - before.base),
                    static_cast<std::size_t>(from - block.base));
    }
    uint64_t top = block_start(index) + RANK_BLOCK + MATCH_MAX - 1;
    uint64_t v = from;
    if (!run.ended) {
        v += take_bytes(*run.input, block.bytes + (v - block.base), top - v);
        if (v < top) {
            run.ended = true;
            run.end = v;
            if (index == 0 && v - RING_START < RANKED_MIN_INPUT) return false;
        }
    }
    for (; v < top; ++v)
        block.bytes[v - block.base] =
            v >= block.base + RING_SIZE ? block.bytes[v - RING_SIZE - block.base] : SPACE_FILL;
    uint64_t last = block_start(index) + RANK_BLOCK;
    if (run.ended && run.end < last) last = run.end;
    block.count = static_cast<int>(last - block.base);
    ++run.filled;
    if (run.workers) sort_workers_filled(run.workers, run.filled);
    return true;
}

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

// A source that gives back the bytes read ahead into the first block, then the rest of the
// input: what the input block still holds, then the source itself, or its end as it gave it.
struct ReplaySource {
    const uint8_t* bytes;
    std::size_t size, at;
    InputBlock* rest;
};

std::ptrdiff_t replay_read(void* context, uint8_t* bytes, std::size_t size) {
    auto& replay = *static_cast<ReplaySource*>(context);
    InputBlock& rest = *replay.rest;
    if (replay.at == replay.size) {
        if (rest.at < rest.end) {
            std::size_t n = std::min(size, rest.end - rest.at);
            std::memcpy(bytes, rest.bytes + rest.at, n);
            rest.at += n;
            return static_cast<std::ptrdiff_t>(n);
        }
        if (rest.ended) return rest.failed ? -1 : 0;
        return rest.source->read(rest.source->context, bytes, size);
    }
    std::size_t n = std::min(size, replay.size - replay.at);
    std::memcpy(bytes, replay.bytes + replay.at, n);
    replay.at += n;
    return static_cast<std::ptrdiff_t>(n);
}

// The tree codes the input after all, from its start: the first block's bytes are given again.
LzssOutcome encode_by_tree(LzssState& state, RankedRun& run, ByteSink& output,
                           const LzssProgress& progress) {
    uint64_t read_to = run.ended ? run.end : block_start(0) + RANK_BLOCK + MATCH_MAX - 1;
    ReplaySource replay{run.blocks[0].bytes + (RING_START - FIRST_POSITION),
                        static_cast<std::size_t>(read_to - RING_START), 0, run.input};
    ByteSource replayed{&replay, replay_read, nullptr};
    LzssOutcome outcome = lzss_encode(state, replayed, output, progress);
    outcome.read_failed = outcome.read_failed || run.input->failed;
    return outcome;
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

LzssOutcome lzss_encode_threaded(LzssState& state, ByteSource& input, ByteSink& output,
                                 const LzssProgress& progress, unsigned workers) {
    if (workers < RANKED_MIN_WORKERS) return lzss_encode(state, input, output, progress);
    return encode_ranked(state, input, output, progress, std::min(workers, RANKED_MAX_WORKERS));
}

} // namespace zib
