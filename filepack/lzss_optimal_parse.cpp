// The optimal parse: the longest repeat at every position through the coder's search tree, the
// fewest bits of each block worked back from its end, and the chosen items in groups of eight.
#include "lzss_optimal_parse.h"
#include "lzss_coding.h"
#include "lzss_keys.h"

#include <algorithm>
#include <cstring>

namespace zib {

namespace {

// An item's share of the stream: its flag bit and its bytes. A stream of b bits takes b / 8
// bytes rounded up, so the fewest bits give the fewest bytes.
constexpr uint32_t LITERAL_BITS = 9;
constexpr uint32_t PAIR_BITS = 17;

// How far back the whole ring's reach reads: the ring's bytes in front of the one a pair writes
// next, which it reads before storing over it.
constexpr int WHOLE_RING_DISTANCE = RING_SIZE;
// The farthest the greedy coder's repeats lie back.
constexpr int TREE_DISTANCE = RING_START;

struct Streams {
    ByteSource& source;
    ByteSink& sink;
    LzssReach reach;
};

uint8_t* window_at(OptimalParseState& state, int64_t index) {
    return &state.window[index - state.window_start];
}

// Reads as much input as the window holds behind what it has.
void fill_window(OptimalParseState& state, Streams& streams) {
    if (state.input_ended) return;
    std::size_t held =
        static_cast<std::size_t>(static_cast<int64_t>(state.read_end) - state.window_start);
    std::size_t room = OPTIMAL_WINDOW - 8 - held;
    bool failed = false;
    std::size_t got = read_full(streams.source, state.window + held, room, failed);
    state.read_end += got;
    if (got < room) state.input_ended = true;
    if (failed) state.read_failed = true;
}

// The ring and the tree as the greedy coder starts them: the space fill, the first look-ahead,
// the 18 positions in front of it and then its first position.
void start_scan(OptimalParseState& state, Streams& streams) {
    state.window_start = -OPTIMAL_HISTORY;
    std::memset(state.window, SPACE_FILL, OPTIMAL_HISTORY);
    fill_window(state, streams);
    int count = static_cast<int>(std::min<uint64_t>(state.read_end, MATCH_MAX));
    LzssState& tree = state.tree;
    tree_init(tree);
    std::memset(tree.ring, SPACE_FILL, RING_START);
    std::memcpy(tree.ring + RING_START, window_at(state, 0), static_cast<std::size_t>(count));
    copy_ring_reversed(tree);
    state.current = RING_START;
    state.oldest = 0;
    state.lookahead = count;
    state.stored = static_cast<uint64_t>(count);
    if (count == 0) return;
    insert_before_input([&tree](uint16_t p) { tree_add(tree, p); });
    tree_insert(tree, RING_START);
}

// Moves the tree on by one position: the next input byte replaces the oldest position while the
// input lasts, and once it has ended the look-ahead shrinks.
void advance_scan(OptimalParseState& state, Streams& streams) {
    LzssState& tree = state.tree;
    bool rare = take_rare_path(tree);
    if (state.stored == state.read_end) fill_window(state, streams);
    rare ? rare_delete(tree, state.oldest) : tree_delete(tree, state.oldest);
    if (state.stored < state.read_end) {
        store_byte(tree, state.oldest, *window_at(state, static_cast<int64_t>(state.stored)));
        ++state.stored;
    } else if (--state.lookahead == 0) {
        return;
    }
    state.oldest = advance(state.oldest);
    state.current = advance(state.current);
    rare ? rare_insert(tree, state.current, true) : tree_insert(tree, state.current);
}

// The repeats 4079 to 4096 bytes back that the whole ring's reach adds, as far as the ring has
// held input or the space fill there; better than `length` only.
void find_far_repeat(OptimalParseState& state, int64_t at, int limit, int& length,
                     uint16_t& position) {
    int farthest = static_cast<int>(std::min<int64_t>(WHOLE_RING_DISTANCE, at + RING_START));
    const uint8_t* key = window_at(state, at);
    for (int distance = TREE_DISTANCE + 1; distance <= farthest && length < limit; ++distance) {
        const uint8_t* from = window_at(state, at - distance);
        if (from[0] != key[0]) continue;
        int found = std::min(limit, static_cast<int>(key_common_prefix(from, key)));
        if (found > length) {
            length = found;
            position = static_cast<uint16_t>((RING_START + at - distance) & (RING_SIZE - 1));
        }
    }
}

// Keeps the repeats of the position the tree has just searched.
void record_position(OptimalParseState& state, const Streams& streams) {
    std::size_t slot = state.scanned - state.block_start;
    int limit = state.lookahead;
    int length = std::min<int>(state.tree.best_length, limit);
    uint16_t position = state.tree.best_position;
    state.greedy_length[slot] = static_cast<uint8_t>(length >= MATCH_MIN ? length : 1);
    if (streams.reach == LzssReach::whole_ring && length < limit)
        find_far_repeat(state, static_cast<int64_t>(state.scanned), limit, length, position);
    state.repeat_length[slot] = static_cast<uint8_t>(length >= MATCH_MIN ? length : 0);
    state.repeat_position[slot] = position;
}

// Finds the repeats of the block's positions and of those an item from its end may cover.
void scan_block(OptimalParseState& state, Streams& streams) {
    uint64_t limit = state.block_start + OPTIMAL_SPAN;
    while (state.scanned < limit && state.lookahead > 0) {
        record_position(state, streams);
        ++state.scanned;
        advance_scan(state, streams);
    }
}

// The block ends at the first item boundary of the greedy parse from OPTIMAL_BLOCK bytes on,
// or at the end of the input.
std::size_t block_length(const OptimalParseState& state) {
    std::size_t known = state.scanned - state.block_start;
    std::size_t end = 0;
    while (end < OPTIMAL_BLOCK && end < known)
        end += state.greedy_length[end];
    return end;
}

// The fewest bits from each position to the block's end, from the end back; among equal costs
// a pair, and the longest, wins.
void parse_block(OptimalParseState& state, std::size_t length) {
    state.bits_to_end[length] = 0;
    for (std::size_t i = length; i-- > 0;) {
        uint32_t best = state.bits_to_end[i + 1] + LITERAL_BITS;
        uint8_t choice = 1;
        int longest = static_cast<int>(std::min<std::size_t>(state.repeat_length[i], length - i));
        if (longest >= MATCH_MIN) {
            uint32_t pair_best = UINT32_MAX;
            int pair_length = 0;
            for (int l = longest; l >= MATCH_MIN; --l) {
                if (state.bits_to_end[i + static_cast<std::size_t>(l)] < pair_best) {
                    pair_best = state.bits_to_end[i + static_cast<std::size_t>(l)];
                    pair_length = l;
                }
            }
            if (pair_best + PAIR_BITS <= best) {
                best = pair_best + PAIR_BITS;
                choice = static_cast<uint8_t>(pair_length);
            }
        }
        state.bits_to_end[i] = best;
        state.item_length[i] = choice;
    }
}

void write_block(OptimalParseState& state, Streams& streams, std::size_t length) {
    for (std::size_t i = 0; i < length;) {
        unsigned item = state.item_length[i];
        uint8_t byte = *window_at(state, static_cast<int64_t>(state.block_start + i));
        append_item(state.writer, streams.sink, byte, state.repeat_position[i], item);
        i += item;
    }
}

// The next block starts at `length`: the repeats found beyond it and the window move down.
void next_block(OptimalParseState& state, std::size_t length) {
    std::size_t known = state.scanned - state.block_start - length;
    std::memmove(state.repeat_length, state.repeat_length + length, known);
    std::memmove(state.greedy_length, state.greedy_length + length, known);
    std::memmove(state.repeat_position, state.repeat_position + length,
                 known * sizeof state.repeat_position[0]);
    state.block_start += length;
    int64_t window_start = static_cast<int64_t>(state.block_start) - OPTIMAL_HISTORY;
    std::size_t drop = static_cast<std::size_t>(window_start - state.window_start);
    std::size_t kept =
        static_cast<std::size_t>(static_cast<int64_t>(state.read_end) - window_start);
    std::memmove(state.window, state.window + drop, kept);
    state.window_start = window_start;
}

} // namespace

LzssOutcome lzss_encode_optimal(OptimalParseState& state, LzssReach reach, ByteSource& input,
                                ByteSink& output) {
    Streams streams{input, output, reach};
    state.writer = group_writer(state.output);
    start_scan(state, streams);
    state.size_in = state.read_end;
    if (state.lookahead == 0) return {state.read_failed, false};
    for (;;) {
        scan_block(state, streams);
        std::size_t length = block_length(state);
        parse_block(state, length);
        write_block(state, streams, length);
        if (state.lookahead == 0 && state.block_start + length == state.scanned) break;
        next_block(state, length);
    }
    finish_groups(state.writer, output);
    state.size_out = state.writer.size_out;
    state.size_in = state.read_end;
    return {state.read_failed, state.writer.write_failed};
}

} // namespace zib
