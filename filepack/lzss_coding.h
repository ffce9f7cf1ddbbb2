// What every LZSS coder of the packed file shares, said once: the ring's step, the first
// insertions before the input, the input block it reads, the group writer and the progress pace.
#pragma once

#include "byte_stream.h"
#include "lzss_blocks.h"
#include "lzss_format.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace zib {

// The ring position after `position`, modulo RING_SIZE.
inline uint16_t advance(uint16_t position) {
    return static_cast<uint16_t>((position + 1) & (RING_SIZE - 1));
}

// The first insertions of every coder: the 18 positions before the input, nearest first, each
// given to `insert` (which the input's first position then follows).
template <class Insert> void insert_before_input(Insert insert) {
    for (int k = 1; k <= MATCH_MAX; ++k)
        insert(static_cast<uint16_t>(RING_START - k));
}

// A source read a block at a time into `bytes`, and where the coder stands in it.
struct InputBlock {
    ByteSource* source;
    std::size_t at, end;
    bool ended;  // the source gave its end or an error: it is not read again
    bool failed; // it was an error
    uint8_t* bytes;
};

// Reads the next piece of input into the block, which is used up; false at the input's end, which
// the source gave as its end or as an error.
inline bool refill(InputBlock& input) {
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

constexpr int END_OF_INPUT = -1;

// The next input byte, or END_OF_INPUT once the source reports its end or a read error.
inline int next_byte(InputBlock& input) {
    if (__builtin_expect(input.at == input.end, 0) && !refill(input)) return END_OF_INPUT;
    return input.bytes[input.at++];
}

// Copies up to `count` input bytes to `bytes`; fewer only at the input's end.
inline std::size_t take_bytes(InputBlock& input, uint8_t* bytes, std::size_t count) {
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

// The group writer: the group being filled lies at the end of the finished groups in `output`,
// which must hold LZSS_OUTPUT_BLOCK_SIZE + LZSS_GROUP_BUFFER_SIZE bytes. Finished groups go to
// the sink a block at a time, never a group in part.
struct GroupWriter {
    uint8_t* output;
    std::size_t output_length; // bytes of finished groups in `output`
    uint8_t* group;
    int group_length;
    uint8_t flag_bit;
    bool write_failed; // the sink refused bytes: nothing more is handed to it
    uint64_t size_out; // bytes of finished groups, handed on or not
};

inline void start_group(GroupWriter& writer) {
    writer.group = writer.output + writer.output_length;
    writer.group[0] = 0;
    writer.flag_bit = 1;
    writer.group_length = 1;
}

// A writer over `output`, with its first group open.
inline GroupWriter group_writer(uint8_t* output) {
    GroupWriter writer{};
    writer.output = output;
    start_group(writer);
    return writer;
}

inline void write_output(GroupWriter& writer, ByteSink& sink) {
    if (!writer.write_failed && !write_all(sink, writer.output, writer.output_length))
        writer.write_failed = true;
    writer.output_length = 0;
}

inline void end_group(GroupWriter& writer, ByteSink& sink) {
    writer.output_length += static_cast<std::size_t>(writer.group_length);
    writer.size_out += static_cast<uint64_t>(writer.group_length);
    if (writer.output_length >= LZSS_OUTPUT_BLOCK_SIZE) write_output(writer, sink);
}

// Appends a literal of `byte` (a `length` below MATCH_MIN) or a pair, and ends the group once it
// holds eight. Literal or pair is chosen without a branch: both forms are put in place, and the
// group grows by the one that counts (the byte past a literal is overwritten by the next item).
inline void append_item(GroupWriter& writer, ByteSink& sink, uint8_t byte, unsigned position,
                        unsigned length) {
    bool literal = length < MATCH_MIN;
    uint8_t* item = &writer.group[writer.group_length];
    item[0] = literal ? byte : pair_first_byte(static_cast<int>(position));
    item[1] = pair_second_byte(static_cast<int>(position), static_cast<int>(length));
    writer.group[0] |= literal ? writer.flag_bit : 0;
    writer.group_length += literal ? 1 : 2;
    writer.flag_bit = static_cast<uint8_t>(writer.flag_bit << 1);
    if (writer.flag_bit == 0) {
        end_group(writer, sink);
        start_group(writer);
    }
}

// Ends a group of fewer than eight items, if one is open, and hands every finished group on.
inline void finish_groups(GroupWriter& writer, ByteSink& sink) {
    if (writer.group_length > 1) end_group(writer, sink);
    write_output(writer, sink);
}

// Reports progress once the bytes read pass the next mark, as zibfile's progress line does.
template <class Progress>
void show_progress(uint64_t size_in, uint64_t& progress_mark, const Progress& progress) {
    if (size_in <= progress_mark) return;
    if (progress.report) progress.report(progress.context, size_in);
    progress_mark += PROGRESS_STEP;
}

} // namespace zib
