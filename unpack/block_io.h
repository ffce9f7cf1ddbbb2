// Fixed-size block buffers between the reader and its byte source and sink: bytes come in and go
// out a block at a time, so that the decoding loops call the source and the sink once per block.
#pragma once

#include "byte_stream.h"

#include <cstddef>
#include <cstdint>

namespace zib {

constexpr std::size_t READER_BLOCK_SIZE = 64 * 1024;

// Reads a source of known length; never asks the source for more than that length.
struct InputBlocks {
    ByteSource source;
    int64_t unread = 0;     // bytes of the source not yet fetched into `bytes`
    int64_t consumed = 0;   // bytes handed out before the current block
    std::size_t at = 0;     // next byte of `bytes` to hand out
    std::size_t length = 0; // bytes of `bytes` in use
    bool failed = false;    // the source ended before its length or reported an error
    uint8_t bytes[READER_BLOCK_SIZE];
};

// Fetches the next block; false at the end of the source's length or when the read fell short.
bool fill_block(InputBlocks& input);

inline bool next_byte(InputBlocks& input, uint8_t& byte) {
    if (input.at == input.length && !fill_block(input)) return false;
    byte = input.bytes[input.at++];
    return true;
}

// Bytes handed out so far.
inline int64_t bytes_consumed(const InputBlocks& input) {
    return input.consumed + static_cast<int64_t>(input.at);
}

// Bytes of the source's length not yet handed out.
inline int64_t bytes_left(const InputBlocks& input) {
    return input.unread + static_cast<int64_t>(input.length - input.at);
}

// Collects bytes for a sink; a sink whose write is null takes the bytes and keeps none (a check).
struct OutputBlocks {
    ByteSink sink;
    std::size_t length = 0;
    bool failed = false; // the sink refused a block
    uint8_t bytes[READER_BLOCK_SIZE];
};

void flush_block(OutputBlocks& output);

inline void put_byte(OutputBlocks& output, uint8_t byte) {
    output.bytes[output.length++] = byte;
    if (output.length == READER_BLOCK_SIZE) flush_block(output);
}

} // namespace zib
