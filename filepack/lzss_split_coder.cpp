// The split coder: the ranked coder's stream, with the search spread over threads.
//
// The search tree's state at any position (the live keys and their ages) follows from the
// insertions and deletions alone, which every position makes whatever the parse; only which
// positions are searched depends on the parse. So the coding thread runs the insertions and
// deletions alone (no search: a third of the ranked coder's time or less) and, at each block's
// start, takes a snapshot of the live keys, oldest first. A worker that restores a block's
// snapshot holds the exact state there, and searches every position where a parse that enters
// the block at one of its first 18 positions can have an item boundary: the true parse enters
// there (an item is at most 18 long), and the parses from the 18 entries soon run together, so
// this is only a little more than one search per item. The coding thread then follows the true
// parse from block to block through the items found and writes the groups.
//
// Threads: the coding thread (the caller's) fills the blocks, carries the state and stitches;
// the workers sort blocks ahead of it (the block sort) and search the blocks behind it. A block's
// buffer is used again once its items are written. Memory: a sorted block, a snapshot and the
// items found per buffer (about 470 KB each, 2 + 2 per worker of them), and a rank search per
// worker and one for the coding thread (323 KB each), whatever the input's length.
#include "lzss_coder.h"
#include "lzss_coding.h"
#include "lzss_rank_search.h"
#include "lzss_ranked_input.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

namespace zib {

namespace {

// An item found at a position, packed: what it covers (1 for a literal, else the pair's length)
// in bits 0 to 4, the pair's ring position in bits 8 to 19, the literal's byte in bits 20 to 27.
using FoundItem = uint32_t;

// A literal's position is whatever the search last left (a worker's first block may have none
// yet), and is masked so that it cannot reach the byte.
FoundItem found_item(unsigned covered, unsigned position, uint8_t byte) {
    return covered | (position & (RING_SIZE - 1)) << 8 | static_cast<uint32_t>(byte) << 20;
}
unsigned item_covers(FoundItem item) {
    return item & 0x1F;
}
unsigned item_position(FoundItem item) {
    return (item >> 8) & (RING_SIZE - 1);
}
uint8_t item_byte(FoundItem item) {
    return static_cast<uint8_t>(item >> 20);
}

// What a block's buffer holds beside its sorted keys.
struct BlockWork {
    uint64_t end;      // the stream position past the input when it ends in this block
    int carried_count; // the live keys at the block's start, oldest first (not for block 0)
    uint16_t carried[RING_SIZE];
    FoundItem item[RANK_BLOCK]; // per position from the block's start: those searched
};

// What the threads hand each other, under one lock. Blocks are taken in order, each kind of task
// by its own counter; per buffer, the block sorted and the block searched in it (1 + the block,
// 0 for none).
struct SplitShared {
    std::mutex lock;
    std::condition_variable work_ready; // the workers wait for tasks
    std::condition_variable done;       // the coding thread waits for sorted and searched blocks
    uint64_t filled = 0;                // blocks filled: so many may be sorted
    uint64_t carried = 0; // blocks whose start state is known: so many may be searched
    uint64_t next_to_sort = 0, next_to_search = 0;
    std::vector<uint64_t> sorted, searched;
    bool stop = false;
};

// One call of the split coder.
struct SplitRun {
    RankedRun run; // the blocks and the input; its `workers` stay null
    BlockWork* work;
    SplitShared shared;
    RankSearch* searches; // one for each worker
    std::vector<std::thread> threads;
    uint64_t stitched = 0; // blocks whose items are written
    uint64_t carrying = 0; // the block the coding thread's pass is in
};

std::size_t buffer_of(const SplitRun& split, uint64_t block) {
    return static_cast<std::size_t>(block % static_cast<uint64_t>(split.run.buffers));
}

// The positions of block `index` that are coded: from `first` up to `last`.
struct BlockSpan {
    uint64_t start, first, last;
};

BlockSpan span_of(const SortedBlock& block, uint64_t index) {
    uint64_t start = block_start(index);
    return {start, std::max<uint64_t>(start, RING_START),
            block.base + static_cast<uint64_t>(block.count)};
}

// The tree's first steps, in the first block: the 18 positions before the input, then its first.
void start_first_block(RankSearch& search, const SortedBlock& first, bool find_repeat) {
    rank_search_start(search, first);
    insert_before_input([&search](uint16_t p) { rank_search_insert(search, p, false); });
    rank_search_insert(search, RING_START, find_repeat);
}

// Moves position t into the state: the position that leaves the ring goes, t comes in.
[[gnu::always_inline]] inline void step_to(RankSearch& search, uint64_t t, bool find_repeat) {
    if (t <= RING_START) return; // the first position went in with the first steps
    rank_search_delete(search, t - (RING_START + 1));
    rank_search_insert(search, t, find_repeat);
}

// A worker's search of block `index` from its start state: the items at every position where a
// parse entering the block at one of its first 18 positions (the first block: at its first
// position) has an item boundary. Bit k of `boundaries` stands for position t + k.
void search_block(RankSearch& search, const SortedBlock& block, BlockWork& work, uint64_t index) {
    BlockSpan span = span_of(block, index);
    uint32_t boundaries;
    if (index == 0) {
        start_first_block(search, block, true);
        boundaries = 1;
    } else {
        rank_search_restore(search, block, work.carried, work.carried_count);
        boundaries = (uint32_t{1} << MATCH_MAX) - 1;
    }
    for (uint64_t t = span.first; t < span.last; ++t, boundaries >>= 1) {
        bool boundary = boundaries & 1;
        step_to(search, t, boundary);
        if (!boundary) continue;
        unsigned length = search.best_length;
        if (work.end - t < length) length = static_cast<unsigned>(work.end - t);
        unsigned covered = length < MATCH_MIN ? 1 : length;
        work.item[t - span.start] =
            found_item(covered, search.best_position, block.bytes[t - block.base]);
        boundaries |= uint32_t{1} << covered;
    }
}

// The coding thread's pass over block `index`: the insertions and deletions, no search.
void carry_block(RankSearch& search, const SortedBlock& block, uint64_t index) {
    BlockSpan span = span_of(block, index);
    for (uint64_t t = span.first; t < span.last; ++t)
        step_to(search, t, false);
}

// How many blocks beyond the one it needs next the coding thread finds sorted, when the workers
// can: a block's sorting takes about twice its carrying, so a block sorted only when needed
// would keep the coding thread waiting.
constexpr uint64_t SORT_AHEAD = 4;

bool search_ready(const SplitRun& split) {
    const SplitShared& shared = split.shared;
    uint64_t block = shared.next_to_search;
    return block < shared.carried && shared.sorted[buffer_of(split, block)] == block + 1;
}

// A worker: sorts the block the coding thread needs next before anything else, then searches
// blocks whose start state is known (which frees their buffers), then sorts ahead.
void split_work(SplitRun& split, RankSearch& search) {
    SplitShared& shared = split.shared;
    search.current = 0; // which of its labels a restore fills next
    search.best_position = 0;
    std::unique_lock<std::mutex> guard(shared.lock);
    for (;;) {
        shared.work_ready.wait(guard, [&] {
            return shared.stop || search_ready(split) || shared.next_to_sort < shared.filled;
        });
        if (shared.stop) return;
        bool sort_needed = shared.next_to_sort < shared.filled &&
                           shared.next_to_sort <= shared.carried + SORT_AHEAD;
        if (!sort_needed && search_ready(split)) {
            uint64_t block = shared.next_to_search++;
            std::size_t buffer = buffer_of(split, block);
            guard.unlock();
            search_block(search, split.run.blocks[buffer], split.work[buffer], block);
            guard.lock();
            shared.searched[buffer] = block + 1;
        } else {
            uint64_t block = shared.next_to_sort++;
            std::size_t buffer = buffer_of(split, block);
            guard.unlock();
            sort_block(split.run.blocks[buffer]);
            guard.lock();
            shared.sorted[buffer] = block + 1;
            // The first block's search waits only for its sorting.
            if (block == 0) shared.work_ready.notify_all();
        }
        shared.done.notify_all();
    }
}

// Starts the workers; false when not one could be had (those that did start are stopped).
bool start_workers(SplitRun& split, unsigned workers);

void stop_workers(SplitRun& split) {
    {
        std::lock_guard<std::mutex> guard(split.shared.lock);
        split.shared.stop = true;
    }
    split.shared.work_ready.notify_all();
    for (std::thread& thread : split.threads)
        thread.join();
    split.threads.clear();
}

bool start_workers(SplitRun& split, unsigned workers) {
    try {
        for (unsigned i = 0; i < workers; ++i)
            split.threads.emplace_back(split_work, std::ref(split), std::ref(split.searches[i]));
    } catch (const std::exception&) {
        stop_workers(split);
        return false;
    }
    return true;
}

// Tells the workers of a new task: a block filled, or a block's start state carried. One task
// wakes one worker (waking them all cost 2 to 3% more CPU); a busy worker looks for tasks again
// before it waits.
void publish(SplitRun& split, uint64_t SplitShared::*counter, uint64_t value) {
    {
        std::lock_guard<std::mutex> guard(split.shared.lock);
        split.shared.*counter = value;
    }
    split.shared.work_ready.notify_one();
}

// Fills the next block when it exists and a buffer is free for it: a block's buffer is free once
// its items are written and the coding thread's pass has left it (a block may be searched, and
// stitched, before that pass reaches it).
bool fill_one(SplitRun& split) {
    RankedRun& run = split.run;
    uint64_t free_from = std::min(split.stitched, split.carrying);
    if (!block_exists(run, run.filled) ||
        run.filled >= free_from + static_cast<uint64_t>(run.buffers))
        return false;
    uint64_t index = run.filled;
    fill_next_block(run);
    split.work[buffer_of(split, index)].end = run.ended ? run.end : UINT64_MAX;
    publish(split, &SplitShared::filled, run.filled);
    return true;
}

// Waits until the buffer of block `index` holds it with `field` done.
void wait_for(SplitRun& split, std::vector<uint64_t> SplitShared::*field, uint64_t index) {
    SplitShared& shared = split.shared;
    std::unique_lock<std::mutex> guard(shared.lock);
    std::size_t buffer = buffer_of(split, index);
    shared.done.wait(guard, [&] { return (shared.*field)[buffer] == index + 1; });
}

bool is_searched(SplitRun& split, uint64_t index) {
    std::lock_guard<std::mutex> guard(split.shared.lock);
    return split.shared.searched[buffer_of(split, index)] == index + 1;
}

// The true parse through the blocks' items, and the groups it writes.
struct Stitch {
    GroupWriter writer;
    uint64_t next_item; // the stream position of the parse's next item
    LzssState* state;
    ByteSink* output;
    const LzssProgress* progress;
};

// Writes the parse's items in the next block to be stitched, once it is searched (waiting for
// it when `wait`); false when it is not searched yet.
bool stitch_next(SplitRun& split, Stitch& stitch, bool wait) {
    uint64_t index = split.stitched;
    if (index >= split.run.filled) return false;
    if (wait)
        wait_for(split, &SplitShared::searched, index);
    else if (!is_searched(split, index))
        return false;
    const RankedRun& run = split.run;
    std::size_t buffer = buffer_of(split, index);
    BlockSpan span = span_of(run.blocks[buffer], index);
    const BlockWork& work = split.work[buffer];
    LzssState& state = *stitch.state;
    while (stitch.next_item < span.last) {
        FoundItem item = work.item[stitch.next_item - span.start];
        append_item(stitch.writer, *stitch.output, item_byte(item), item_position(item),
                    item_covers(item));
        stitch.next_item += item_covers(item);
        uint64_t read = stitch.next_item - FIRST_POSITION;
        state.size_in = run.ended && run.end - RING_START < read ? run.end - RING_START : read;
        show_progress(state.size_in, state.progress_mark, *stitch.progress);
    }
    ++split.stitched;
    return true;
}

// The coding thread's work once the first block is filled and the workers run: carry the state
// from block to block, publish each block's start, stitch the blocks as they are searched.
void code_split(SplitRun& split, RankSearch& search, Stitch& stitch) {
    RankedRun& run = split.run;
    while (fill_one(split)) {
    }
    wait_for(split, &SplitShared::sorted, 0);
    start_first_block(search, run.blocks[0], false);
    for (uint64_t index = 0;; ++index) {
        split.carrying = index;
        carry_block(search, run.blocks[buffer_of(split, index)], index);
        // The next block, filled once a buffer is free, unless the input ends before it.
        while (run.filled <= index + 1 && block_exists(run, run.filled))
            if (!fill_one(split)) stitch_next(split, stitch, true);
        if (run.filled <= index + 1) break;
        wait_for(split, &SplitShared::sorted, index + 1);
        std::size_t buffer = buffer_of(split, index + 1);
        const SortedBlock& next = run.blocks[buffer];
        BlockWork& work = split.work[buffer];
        work.carried_count = rank_search_snapshot(search, next, work.carried);
        rank_search_restore(search, next, work.carried, work.carried_count);
        publish(split, &SplitShared::carried, index + 2);
        while (stitch_next(split, stitch, false)) {
        }
        while (fill_one(split)) {
        }
    }
    while (split.stitched < run.filled)
        stitch_next(split, stitch, true);
}

// The least input, in blocks, that the split coder takes on (about 127 KB): on shorter ones the
// tree was as fast as the workers once they had started and had their memory.
constexpr uint64_t SPLIT_MIN_BLOCKS = 4;

// The split coder's working memory, taken for one call.
struct SplitMemory {
    std::unique_ptr<uint8_t[]> input; // its own input block: the tree may take over the state's
    std::unique_ptr<RankSearch[]> searches; // the coding thread's, then one for each worker
    std::unique_ptr<SortedBlock[]> blocks;
    std::unique_ptr<BlockWork[]> work;
    std::unique_ptr<SplitRun> split;
};

LzssOutcome encode_split(LzssState& state, ByteSource& source, ByteSink& output,
                         const LzssProgress& progress, unsigned workers) {
    SplitMemory memory;
    int buffers = static_cast<int>(std::max<uint64_t>(2 * workers + 2, SPLIT_MIN_BLOCKS));
    std::size_t count = static_cast<std::size_t>(buffers);
    memory.input.reset(new (std::nothrow) uint8_t[LZSS_INPUT_BLOCK_SIZE]);
    memory.searches.reset(new (std::nothrow) RankSearch[1 + workers]);
    memory.blocks.reset(new (std::nothrow) SortedBlock[count]);
    memory.work.reset(new (std::nothrow) BlockWork[count]);
    memory.split.reset(new (std::nothrow) SplitRun);
    if (!memory.input || !memory.searches || !memory.blocks || !memory.work || !memory.split)
        return lzss_encode(state, source, output, progress);
    SplitRun& split = *memory.split;
    InputBlock input{&source, 0, 0, false, false, memory.input.get()};
    RankedRun& run = split.run;
    run = RankedRun{&input, memory.blocks.get(), buffers, 0, false, 0, nullptr};
    split.work = memory.work.get();
    split.searches = memory.searches.get() + 1;
    try {
        split.shared.sorted.assign(count, 0);
        split.shared.searched.assign(count, 0);
    } catch (const std::exception&) {
        return lzss_encode(state, source, output, progress);
    }
    // An input of fewer than SPLIT_MIN_BLOCKS blocks goes to the tree, as one too short for the
    // ranked coders does: starting the workers and their memory would cost more than they gain.
    bool long_enough = fill_next_block(run);
    split.work[0].end = run.ended ? run.end : UINT64_MAX;
    while (long_enough && !run.ended && run.filled < SPLIT_MIN_BLOCKS) {
        uint64_t index = run.filled;
        fill_next_block(run);
        split.work[buffer_of(split, index)].end = run.ended ? run.end : UINT64_MAX;
    }
    if (!long_enough || run.filled < SPLIT_MIN_BLOCKS || !start_workers(split, workers))
        return encode_by_tree(state, run, output, progress);
    {
        std::lock_guard<std::mutex> guard(split.shared.lock);
        split.shared.filled = run.filled;
        split.shared.carried = 1; // the first block starts from the empty tree
    }
    split.shared.work_ready.notify_all();
    Stitch stitch{group_writer(state.blocks.output), RING_START, &state, &output, &progress};
    state.size_in = MATCH_MAX; // the first look-ahead: the input is longer (RANKED_MIN_INPUT)
    code_split(split, memory.searches[0], stitch);
    stop_workers(split);
    state.size_in = run.end - RING_START;
    finish_groups(stitch.writer, output);
    state.size_out += stitch.writer.size_out;
    return {input.failed, stitch.writer.write_failed};
}

} // namespace

LzssOutcome lzss_encode_split(LzssState& state, ByteSource& input, ByteSink& output,
                              const LzssProgress& progress, unsigned workers) {
    if (workers == 0) return lzss_encode(state, input, output, progress);
    return encode_split(state, input, output, progress, workers);
}

LzssOutcome lzss_encode_threaded(LzssState& state, ByteSource& input, ByteSink& output,
                                 const LzssProgress& progress, unsigned workers) {
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
    // WebAssembly without threads starts no workers: the tree codes, and the threaded coders stay
    // out of the module, whose size the page's first screen waits for.
    (void)workers;
    return lzss_encode(state, input, output, progress);
#else
    if (workers < THREADED_MIN_WORKERS) return lzss_encode(state, input, output, progress);
    return encode_split(state, input, output, progress, std::min(workers, THREADED_MAX_WORKERS));
#endif
}

} // namespace zib
