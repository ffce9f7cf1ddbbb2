// The greedy LZSS coder: items of literals and (position, length) pairs, eight under a flag byte.
#include "lzss_coder.h"
#include "lzss_coding.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

namespace zib {

namespace {

// The working values of one coding call: the group writer and where the coder stands in the ring.
struct GroupCoder {
    GroupWriter writer;
    uint16_t current_position;
    uint16_t oldest_position;
    int lookahead_length;
};

// Reads the first look-ahead into the ring behind the space fill and builds the first tree.
template <class State> void start_coding(State& state, GroupCoder& coder, InputBlock& input) {
    tree_init(state);
    coder.writer = group_writer(state.blocks.output);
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
    insert_before_input([&state](uint16_t p) { tree_add(state, p); });
    tree_insert(state, coder.current_position);
}

// Appends one item for the look-ahead.
template <class State> void code_item(State& state, GroupCoder& coder, ByteSink& output) {
    unsigned length = state.best_length;
    unsigned lookahead = static_cast<unsigned>(coder.lookahead_length);
    length = length > lookahead ? lookahead : length;
    append_item(coder.writer, output, state.ring[coder.current_position], state.best_position,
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
    show_progress(state.size_in, state.progress_mark, progress);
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
    finish_groups(coder.writer, output);
    state.size_out += coder.writer.size_out;
    return {input.failed, coder.writer.write_failed};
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

} // namespace zib
