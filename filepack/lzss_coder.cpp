// The greedy LZSS coder: items of literals and (position, length) pairs, eight under a flag byte.
#include "lzss_coder.h"
#include "lzss_rank_search.h"
#include "lzss_sort_workers.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <type_traits>

// The coder is part of the library, which has no streams and no console.
#ifdef EOF
#error "the LZSS coder must not see <cstdio>"
#endif

namespace zib {

namespace {

constexpr int END_OF_INPUT = -1;

// The input block of the state's blocks, and where the coder stands in it.
struct InputBlock {
    ByteSource* source;
    std::size_t at, end;
    bool ended;  // the source gave its end or an error: it is not read again
    bool failed; // it was an error
    uint8_t* bytes;
};

// Reads the next piece of input into the block, which is used up; false at the input's end, which
// the source gave as its end or as an error.
bool refill(InputBlock& input) {
    input.at = input.end = 0;
    if (input.ended) return false;
    std::ptrdiff_t got =
        input.source->read(input.source->context, input.bytes, LZSS_INPUT_BLOCK_SIZE);
    if (got <= 0) {
        input.ended = true;
        input.failed = got < 0;
        return false;
    }
    input.end = static_cast<std::size_t>(got);
    return true;
}

// The next input byte, or END_OF_INPUT once the source reports its end or a read error.
int next_byte(InputBlock& input) {
    if (__builtin_expect(input.at == input.end, 0) && !refill(input)) return END_OF_INPUT;
    return input.bytes[input.at++];
}

// Copies up to `count` input bytes to `bytes`; fewer only at the input's end.
std::size_t take_bytes(InputBlock& input, uint8_t* bytes, std::size_t count) {
    std::size_t taken = 0;
    while (taken < count) {
        if (input.at == input.end && !refill(input)) break;
        std::size_t n = std::min(count - taken, input.end - input.at);
        std::memcpy(bytes + taken, input.bytes + input.at, n);
        input.at += n;
        taken += n;
    }
    return taken;
}

// The working values of one coding call. The group being filled lies at the end of the
// finished groups in `output`, the output block of the state's blocks.
struct GroupCoder {
    uint8_t* group;
    std::size_t output_length; // bytes of finished groups in `output`
    uint8_t flag_bit;
    int group_length;
    uint16_t current_position;
    uint16_t oldest_position;
    int lookahead_length;
    bool write_failed; // the sink refused bytes: nothing more is handed to it
    uint8_t* output;
};

uint16_t advance(uint16_t position) {
    return static_cast<uint16_t>((position + 1) & (RING_SIZE - 1));
}

void start_group(GroupCoder& coder) {
    coder.group = coder.output + coder.output_length;
    coder.group[0] = 0;
    coder.flag_bit = 1;
    coder.group_length = 1;
}

void write_output(GroupCoder& coder, ByteSink& output) {
    if (!coder.write_failed && !write_all(output, coder.output, coder.output_length))
        coder.write_failed = true;
    coder.output_length = 0;
}

template <class State> void end_group(State& state, GroupCoder& coder, ByteSink& output) {
    coder.output_length += static_cast<std::size_t>(coder.group_length);
    state.size_out += static_cast<uint64_t>(coder.group_length);
    if (coder.output_length >= LZSS_OUTPUT_BLOCK_SIZE) write_output(coder, output);
}

// Reads the first look-ahead into the ring behind the space fill and builds the first tree.
template <class State> void start_coding(State& state, GroupCoder& coder, InputBlock& input) {
    tree_init(state);
    start_group(coder);
    coder.oldest_position = 0;
    coder.current_position = RING_START;
    std::memset(state.ring, SPACE_FILL, RING_START);
    int length = 0;
    int c;
    while (length < MATCH_MAX && (c = next_byte(input)) != END_OF_INPUT)
        state.ring[RING_START + length++] = static_cast<uint8_t>(c);
    copy_ring_reversed(state);
    coder.lookahead_length = length;
    state.size_in = static_cast<uint64_t>(length);
}

// The 18 positions before the look-ahead go in first, nearest first, then the look-ahead itself.
template <class State> void insert_first_positions(State& state, const GroupCoder& coder) {
    for (int k = 1; k <= MATCH_MAX; ++k)
        tree_add(state, static_cast<uint16_t>(coder.current_position - k));
    tree_insert(state, coder.current_position);
}

// Appends a literal of `byte` (a `length` below MATCH_MIN) or a pair, and ends the group once it
// holds eight. Literal or pair is chosen without a branch: both forms are put in place, and the
// group grows by the one that counts (the byte past a literal is overwritten by the next item).
template <class State>
void append_item(State& state, GroupCoder& coder, ByteSink& output, uint8_t byte, unsigned position,
                 unsigned length) {
    bool literal = length < MATCH_MIN;
    uint8_t* item = &coder.group[coder.group_length];
    item[0] = literal ? byte : pair_first_byte(static_cast<int>(position));
    item[1] = pair_second_byte(static_cast<int>(position), static_cast<int>(length));
    coder.group[0] |= literal ? coder.flag_bit : 0;
    coder.group_length += literal ? 1 : 2;
    coder.flag_bit = static_cast<uint8_t>(coder.flag_bit << 1);
    if (coder.flag_bit == 0) {
        end_group(state, coder, output);
        start_group(coder);
    }
}

// Appends one item for the look-ahead.
template <class State> void code_item(State& state, GroupCoder& coder, ByteSink& output) {
    unsigned length = state.best_length;
    unsigned lookahead = static_cast<unsigned>(coder.lookahead_length);
    length = length > lookahead ? lookahead : length;
    append_item(state, coder, output, state.ring[coder.current_position], state.best_position,
                length);
    state.best_length = static_cast<uint16_t>(length < MATCH_MIN ? 1 : length);
}

// The tree's steps for one item: direct, or along the fast tree's rare path. Only the last
// position of an item is searched for the next item's repeat; the positions before it go into
// the tree alone.
template <bool rare, class State> void delete_step(State& state, uint16_t p) {
    if constexpr (rare)
        rare_delete(state, p);
    else
        tree_delete(state, p);
}

template <bool rare, class State> void insert_step(State& state, uint16_t r, bool last_of_item) {
    if constexpr (rare)
        rare_insert(state, r, last_of_item);
    else if (last_of_item)
        tree_insert(state, r);
    else
        tree_add(state, r);
}

// Stores one input byte over the oldest position, mirroring the first 17 positions past the end.
template <bool rare, class State>
void take_byte(State& state, GroupCoder& coder, uint8_t byte, bool last_of_item) {
    delete_step<rare>(state, coder.oldest_position);
    store_byte(state, coder.oldest_position, byte);
    coder.oldest_position = advance(coder.oldest_position);
    coder.current_position = advance(coder.current_position);
    insert_step<rare>(state, coder.current_position, last_of_item);
}

// Whether the item's next two positions, neither its last, may go in side by side: when they lie
// in different trees, and the second deletion is not in the first position's tree, the second
// deletion and byte may come first and the two walks go together, and the tree ends exactly as
// one step after the other would leave it.
bool side_by_side(const LzssState& state, const GroupCoder& coder) {
    uint16_t first = advance(coder.current_position), second = advance(first);
    uint16_t second_oldest = advance(coder.oldest_position);
    return state.ring[first] != state.ring[second] &&
           state.ring[second_oldest] != state.ring[first];
}

// Takes the two bytes of the positions that side_by_side allowed.
void take_two_bytes(LzssState& state, GroupCoder& coder, uint8_t first_byte, uint8_t second_byte) {
    uint16_t first = advance(coder.current_position), second = advance(first);
    for (uint8_t byte : {first_byte, second_byte}) {
        tree_delete(state, coder.oldest_position);
        store_byte(state, coder.oldest_position, byte);
        coder.oldest_position = advance(coder.oldest_position);
    }
    coder.current_position = second;
    tree_add_pair(state, first, second);
}

template <class State> void show_progress(State& state, const LzssProgress& progress) {
    if (state.size_in <= state.progress_mark) return;
    if (progress.report) progress.report(progress.context, state.size_in);
    state.progress_mark += PROGRESS_STEP;
}

// Moves past the item just coded: new bytes replace it while the input lasts, and once the
// input has ended the look-ahead shrinks by what is left of the item.
template <bool rare, class State>
void move_past_item_by(State& state, GroupCoder& coder, InputBlock& input,
                       const LzssProgress& progress) {
    int item_length = state.best_length;
    int n = 0;
    int c;
    // Behind a full repeat the positions mostly repeat 18 bytes in turn and skip their walks,
    // so there is nothing to overlap and the check for two positions side by side only costs.
    // Its positions but the last go in with the ring positions and the input's place in locals,
    // which the byte stores into the ring would otherwise make the compiler load again and again.
    if constexpr (!rare && std::is_same_v<State, LzssState>) {
        if (item_length == MATCH_MAX) {
            uint16_t oldest = coder.oldest_position, current = coder.current_position;
            std::size_t at = input.at;
            std::size_t stop = std::min(input.end, at + MATCH_MAX - 1);
            for (; at < stop; ++at) {
                tree_delete(state, oldest);
                store_byte(state, oldest, input.bytes[at]);
                oldest = advance(oldest);
                current = advance(current);
                tree_add(state, current);
            }
            n = static_cast<int>(at - input.at);
            input.at = at;
            coder.oldest_position = oldest;
            coder.current_position = current;
        }
        while (item_length < MATCH_MAX && n + 2 < item_length && input.end - input.at >= 2) {
            if (side_by_side(state, coder)) {
                take_two_bytes(state, coder, input.bytes[input.at], input.bytes[input.at + 1]);
                input.at += 2;
                n += 2;
            } else {
                take_byte<rare>(state, coder, input.bytes[input.at++], false);
                ++n;
            }
        }
    }
    while (n < item_length && (c = next_byte(input)) != END_OF_INPUT) {
        take_byte<rare>(state, coder, static_cast<uint8_t>(c), n == item_length - 1);
        ++n;
    }
    state.size_in += static_cast<uint64_t>(n);
    show_progress(state, progress);
    while (n < item_length) {
        ++n;
        delete_step<rare>(state, coder.oldest_position);
        coder.oldest_position = advance(coder.oldest_position);
        coder.current_position = advance(coder.current_position);
        if (--coder.lookahead_length == 0) continue;
        insert_step<rare>(state, coder.current_position, n == item_length);
    }
}

template <class State>
[[gnu::noinline]] void move_past_rare_item(State& state, GroupCoder& coder, InputBlock& input,
                                           const LzssProgress& progress) {
    move_past_item_by<true>(state, coder, input, progress);
}

template <class State>
void move_past_item(State& state, GroupCoder& coder, InputBlock& input,
                    const LzssProgress& progress) {
    if constexpr (std::is_same_v<State, LzssState>) {
        if (take_rare_path(state)) {
            move_past_rare_item(state, coder, input, progress);
            return;
        }
    }
    move_past_item_by<false>(state, coder, input, progress);
}

template <class State>
LzssOutcome encode_stream(State& state, ByteSource& source, ByteSink& output,
                          const LzssProgress& progress) {
    GroupCoder coder{};
    coder.output = state.blocks.output;
    InputBlock input;
    input.source = &source;
    input.at = input.end = 0;
    input.ended = input.failed = false;
    input.bytes = state.blocks.input;
    start_coding(state, coder, input);
    if (coder.lookahead_length == 0) return {input.failed, false};
    insert_first_positions(state, coder);
    do {
        code_item(state, coder, output);
        move_past_item(state, coder, input, progress);
    } while (coder.lookahead_length > 0);
    if (coder.group_length > 1) end_group(state, coder, output);
    write_output(coder, output);
    return {input.failed, coder.write_failed};
}

// --- the ranked coder ---------------------------------------------------------------------------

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
unsigned code_ranked_item(LzssState& state, GroupCoder& coder, const RankSearch& search,
                          const RankedRun& run, uint64_t position, ByteSink& output) {
    unsigned length = search.best_length;
    if (run.ended && run.end - position < length)
        length = static_cast<unsigned>(run.end - position);
    append_item(state, coder, output, search.block->bytes[position - search.block->base],
                search.best_position, length);
    return length < MATCH_MIN ? 1 : length;
}

// Codes the positions of the blocks in turn; the first block is filled.
void code_ranked(LzssState& state, RankSearch& search, RankedRun& run, GroupCoder& coder,
                 ByteSink& output, const LzssProgress& progress) {
    // The tree coder's first insertions: the 18 positions before the input, nearest first.
    rank_search_start(search, ranked_block(run, 0));
    for (uint64_t k = 1; k <= MATCH_MAX; ++k)
        rank_search_insert(search, RING_START - k, false);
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
            next_item = t + code_ranked_item(state, coder, search, run, t, output);
            uint64_t read = next_item - FIRST_POSITION;
            state.size_in = run.ended && run.end - RING_START < read ? run.end - RING_START : read;
            show_progress(state, progress);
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

// The ranked coder's working memory, taken for one call. <memory> would bring in <cstdio>.
struct RankedMemory {
    uint8_t* input = nullptr; // its own input block: the tree may take over the state's
    RankSearch* search = nullptr;
    SortedBlock* blocks = nullptr;
    RankedMemory() = default;
    RankedMemory(const RankedMemory&) = delete;
    RankedMemory& operator=(const RankedMemory&) = delete;
    ~RankedMemory() {
        delete[] input;
        delete search;
        delete[] blocks;
    }
};

// The tree codes the input after all, from its start: the first block's bytes are given again.
LzssOutcome encode_by_tree(LzssState& state, RankedRun& run, ByteSink& output,
                           const LzssProgress& progress) {
    uint64_t read_to = run.ended ? run.end : block_start(0) + RANK_BLOCK + MATCH_MAX - 1;
    ReplaySource replay{run.blocks[0].bytes + (RING_START - FIRST_POSITION),
                        static_cast<std::size_t>(read_to - RING_START), 0, run.input};
    ByteSource replayed{&replay, replay_read, nullptr};
    LzssOutcome outcome = encode_stream(state, replayed, output, progress);
    outcome.read_failed = outcome.read_failed || run.input->failed;
    return outcome;
}

LzssOutcome encode_ranked(LzssState& state, ByteSource& source, ByteSink& output,
                          const LzssProgress& progress, unsigned worker_count) {
    RankedMemory memory;
    RankedRun run{};
    run.buffers = worker_count == 0 ? 2 : static_cast<int>(2 * worker_count + 2);
    memory.input = new (std::nothrow) uint8_t[LZSS_INPUT_BLOCK_SIZE];
    memory.search = new (std::nothrow) RankSearch;
    memory.blocks = new (std::nothrow) SortedBlock[static_cast<std::size_t>(run.buffers)];
    if (!memory.input || !memory.search || !memory.blocks)
        return encode_stream(state, source, output, progress);
    InputBlock input{&source, 0, 0, false, false, memory.input};
    run.input = &input;
    run.blocks = memory.blocks;
    bool long_enough = fill_next_block(run);
    // With workers asked for, the blocks are ranked on them or not at all: an input of one block
    // has nothing to rank ahead, and the calling thread may have a small stack.
    if (long_enough && worker_count > 0 && !run.ended)
        run.workers = start_sort_workers(run.blocks, run.buffers, worker_count);
    if (!long_enough || (worker_count > 0 && !run.workers))
        return encode_by_tree(state, run, output, progress);
    if (run.workers) sort_workers_filled(run.workers, run.filled);
    fill_ahead(run, 0);
    GroupCoder coder{};
    coder.output = state.blocks.output;
    start_group(coder);
    state.size_in = MATCH_MAX; // the first look-ahead: the input is longer (RANKED_MIN_INPUT)
    code_ranked(state, *memory.search, run, coder, output, progress);
    if (run.workers) stop_sort_workers(run.workers);
    state.size_in = run.end - RING_START;
    if (coder.group_length > 1) end_group(state, coder, output);
    write_output(coder, output);
    return {input.failed, coder.write_failed};
}

} // namespace

LzssOutcome lzss_encode(LzssState& state, ByteSource& input, ByteSink& output,
                        const LzssProgress& progress) {
    return encode_stream(state, input, output, progress);
}

LzssOutcome lzss_encode(PlainLzssState& state, ByteSource& input, ByteSink& output,
                        const LzssProgress& progress) {
    return encode_stream(state, input, output, progress);
}

LzssOutcome lzss_encode_ranked(LzssState& state, ByteSource& input, ByteSink& output,
                               const LzssProgress& progress, unsigned workers) {
    return encode_ranked(state, input, output, progress, workers);
}

LzssOutcome lzss_encode_threaded(LzssState& state, ByteSource& input, ByteSink& output,
                                 const LzssProgress& progress, unsigned workers) {
    if (workers < RANKED_MIN_WORKERS) return encode_stream(state, input, output, progress);
    return encode_ranked(state, input, output, progress, std::min(workers, RANKED_MAX_WORKERS));
}

} // namespace zib
