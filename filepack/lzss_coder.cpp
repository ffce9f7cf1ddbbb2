// The greedy LZSS coder: items of literals and (position, length) pairs, eight under a flag byte.
#include "lzss_coder.h"

#include <algorithm>
#include <cstring>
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

// The next input byte, or END_OF_INPUT once the source reports its end or a read error.
int next_byte(InputBlock& input) {
    if (__builtin_expect(input.at == input.end, 0)) {
        input.at = input.end = 0;
        if (input.ended) return END_OF_INPUT;
        std::ptrdiff_t got =
            input.source->read(input.source->context, input.bytes, LZSS_INPUT_BLOCK_SIZE);
        if (got <= 0) {
            input.ended = true;
            input.failed = got < 0;
            return END_OF_INPUT;
        }
        input.end = static_cast<std::size_t>(got);
    }
    return input.bytes[input.at++];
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

// Appends one item for the look-ahead and ends the group once it holds eight.
// Literal or pair is chosen without a branch: both forms are put in place, and the group grows
// by the one that counts (the byte past a literal is overwritten by the next item).
template <class State> void code_item(State& state, GroupCoder& coder, ByteSink& output) {
    unsigned length = state.best_length;
    unsigned lookahead = static_cast<unsigned>(coder.lookahead_length);
    length = length > lookahead ? lookahead : length;
    bool literal = length < MATCH_MIN;
    uint8_t* item = &coder.group[coder.group_length];
    uint8_t pair_first = pair_first_byte(state.best_position);
    item[0] = literal ? state.ring[coder.current_position] : pair_first;
    item[1] = pair_second_byte(state.best_position, static_cast<int>(length));
    coder.group[0] |= literal ? coder.flag_bit : 0;
    coder.group_length += literal ? 1 : 2;
    state.best_length = static_cast<uint16_t>(literal ? 1 : length);
    coder.flag_bit = static_cast<uint8_t>(coder.flag_bit << 1);
    if (coder.flag_bit == 0) {
        end_group(state, coder, output);
        start_group(coder);
    }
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
