// Decoding the LZSS stream of a packed file: groups of a flag byte and eight items, literals and
// pairs that name absolute positions in a 4096-byte ring that starts filled with spaces. The ring
// is not kept as such: its bytes are the last 4096 produced, which lie in the window just before
// the output being made, so a pair copies from the output itself.
#include "packed_reader.h"

#include <cstring>

namespace zib {

namespace {

constexpr int RING_MASK = RING_SIZE - 1;

// Where the decode stands: the ring position that the next byte takes, the bytes produced so
// far, and the bytes of the output block in use, which begins at window + RING_SIZE.
struct LzssCursor {
    int position = RING_START;
    int64_t produced = 0;
    int64_t target = 0;
    std::size_t length = 0;
};

// Hands the output block to the sink and moves the last RING_SIZE bytes produced in front of the
// next block, where pairs find them.
void flush_window(UnpackState& state, LzssCursor& cursor) {
    OutputBlocks& output = state.output;
    if (!output.failed && !write_all(output.sink, state.window + RING_SIZE, cursor.length))
        output.failed = true;
    std::memmove(state.window, state.window + cursor.length, RING_SIZE);
    cursor.length = 0;
}

inline void emit(UnpackState& state, LzssCursor& cursor, uint8_t byte) {
    state.window[RING_SIZE + cursor.length++] = byte;
    cursor.position = (cursor.position + 1) & RING_MASK;
    ++cursor.produced;
    if (cursor.length == READER_BLOCK_SIZE) flush_window(state, cursor);
}

// How far back from the next byte the byte at ring position `from` was produced: 1 to RING_SIZE
// (the position about to be written holds the byte produced RING_SIZE bytes ago).
inline int distance_back(int position, int from) {
    int distance = (position - from) & RING_MASK;
    return distance == 0 ? RING_SIZE : distance;
}

// Until the first 18 bytes are out, positions 4078 to 4095 that input has not reached hold
// nothing; the first such position that a pair of `length` bytes would read, or -1.
int first_empty_position_read(const LzssCursor& cursor, int from, int length) {
    for (int k = 0; k < length; ++k) {
        int read_at = (from + k) & RING_MASK;
        if (read_at >= RING_START && read_at - RING_START >= cursor.produced + k) return read_at;
    }
    return -1;
}

Problem end_of_stream(const InputBlocks& input) {
    return input.failed ? Problem::read_failed : Problem::stream_short;
}

// One pair; the stream has delivered both of its bytes.
Problem copy_pair(UnpackState& state, LzssCursor& cursor, uint8_t first, uint8_t second,
                  int64_t& detail) {
    int from = pair_position(first, second);
    int length = pair_length(second);
    if (cursor.produced + length > cursor.target) {
        detail = cursor.produced + length - cursor.target;
        return Problem::pair_past_end;
    }
    if (cursor.produced < MATCH_MAX) {
        int empty = first_empty_position_read(cursor, from, length);
        if (empty >= 0) {
            detail = empty;
            return Problem::pair_before_input;
        }
    }
    int distance = distance_back(cursor.position, from);
    for (int k = 0; k < length; ++k)
        emit(state, cursor,
             state.window[RING_SIZE + cursor.length - static_cast<std::size_t>(distance)]);
    return Problem::none;
}

// One group: its flag byte has been read. Stops at the target, where the bits of the items
// that the group does not hold must be 0.
Problem decode_group(UnpackState& state, LzssCursor& cursor, uint8_t flags, int64_t& detail) {
    InputBlocks& input = state.input;
    for (int item = 0; item < ITEMS_PER_GROUP; ++item) {
        if (cursor.produced == cursor.target) {
            if ((flags >> item) != 0) {
                detail = flags;
                return Problem::flag_bits_set;
            }
            return Problem::none;
        }
        uint8_t first, second;
        if (!next_byte(input, first)) return end_of_stream(input);
        if (flags & (1u << item)) {
            emit(state, cursor, first);
            continue;
        }
        if (!next_byte(input, second)) return end_of_stream(input);
        Problem problem = copy_pair(state, cursor, first, second, detail);
        if (problem != Problem::none) return problem;
    }
    return Problem::none;
}

// The longest group: a flag byte and eight pairs in, eight repeats of 18 bytes out.
constexpr std::size_t GROUP_BYTES_MAX = 1 + 2 * ITEMS_PER_GROUP;
constexpr int64_t GROUP_OUTPUT_MAX = ITEMS_PER_GROUP * MATCH_MAX;

// Whether a whole group can be decoded without a check: its bytes are in the input block, its
// output fits the output block and the target, and every ring position holds a byte.
bool group_fits(const UnpackState& state, const LzssCursor& cursor) {
    return state.input.length - state.input.at >= GROUP_BYTES_MAX &&
           READER_BLOCK_SIZE - cursor.length >= static_cast<std::size_t>(GROUP_OUTPUT_MAX) &&
           cursor.target - cursor.produced >= GROUP_OUTPUT_MAX && cursor.produced >= MATCH_MAX;
}

// The group decoder of the common case, which `group_fits` makes safe. A repeat is copied as a
// whole 18 bytes, whatever its length: the bytes past it are written again before anything
// reads them, and the block has room for them. One that reads bytes it is itself writing goes
// byte by byte, but for a run of one byte; one nearer than 18 bytes that does not is loaded
// whole before it is stored.
void decode_group_unchecked(UnpackState& state, LzssCursor& cursor) {
    const uint8_t* in = state.input.bytes + state.input.at;
    uint8_t* out = state.window + RING_SIZE + cursor.length;
    int position = cursor.position;
    const uint8_t* in_start = in;
    uint8_t* out_start = out;
    unsigned flags = *in++;
    int items = ITEMS_PER_GROUP;
    if (flags == 0xFF) {
        // Eight literals, as in data that does not repeat: one copy.
        std::memcpy(out, in, ITEMS_PER_GROUP);
        in += ITEMS_PER_GROUP;
        out += ITEMS_PER_GROUP;
        items = 0;
    }
    for (int item = 0; item < items; ++item, flags >>= 1) {
        if (flags & 1) {
            *out++ = *in++;
            continue;
        }
        int from = pair_position(in[0], in[1]);
        int length = pair_length(in[1]);
        in += 2;
        int distance =
            distance_back(static_cast<int>((position + (out - out_start)) & RING_MASK), from);
        const uint8_t* source = out - distance;
        if (distance >= MATCH_MAX) {
            std::memcpy(out, source, MATCH_MAX);
        } else if (distance == 1) { // a run of one byte
            std::memset(out, source[0], MATCH_MAX);
        } else if (distance >= length) {
            // The repeat does not read itself: all 18 bytes are loaded before any is stored.
            uint8_t chunk[MATCH_MAX];
            std::memcpy(chunk, source, MATCH_MAX);
            std::memcpy(out, chunk, MATCH_MAX);
        } else {
            for (int k = 0; k < length; ++k)
                out[k] = source[k];
        }
        out += length;
    }
    state.input.at += static_cast<std::size_t>(in - in_start);
    cursor.length += static_cast<std::size_t>(out - out_start);
    cursor.produced += out - out_start;
    cursor.position = static_cast<int>((position + (out - out_start)) & RING_MASK);
}

} // namespace

ReaderOutcome unpack_file(UnpackState& state, const PackedHead& head, ByteSink& out) {
    ReaderOutcome outcome;
    outcome.expected = head.file.unpacked_size;
    if (head.file.unpacked_size < 0) {
        outcome.problem = Problem::negative_size;
        return outcome;
    }
    // The ring's start as the bytes "before" the output: spaces, but for the 18 positions that
    // the first bytes take, which the checks keep anything from reading.
    std::memset(state.window + MATCH_MAX, SPACE_FILL, RING_START);
    state.output.sink = out;
    InputBlocks& input = state.input;
    LzssCursor cursor;
    cursor.target = head.file.unpacked_size;
    while (cursor.produced < cursor.target && outcome.problem == Problem::none) {
        if (group_fits(state, cursor)) {
            decode_group_unchecked(state, cursor);
            if (cursor.length > READER_BLOCK_SIZE - GROUP_OUTPUT_MAX) flush_window(state, cursor);
            if (state.output.failed) outcome.problem = Problem::write_failed;
            continue;
        }
        uint8_t flags;
        if (!next_byte(input, flags))
            outcome.problem = end_of_stream(input);
        else
            outcome.problem = decode_group(state, cursor, flags, outcome.detail);
        if (state.output.failed) outcome.problem = Problem::write_failed;
    }
    outcome.produced = cursor.produced;
    if (outcome.problem == Problem::none && bytes_left(input) > 0) {
        outcome.problem = Problem::trailing_bytes;
        outcome.detail = bytes_left(input);
    }
    flush_window(state, cursor);
    if (outcome.problem == Problem::none && state.output.failed)
        outcome.problem = Problem::write_failed;
    return outcome;
}

} // namespace zib
