// Fixed-size block buffers between the reader and its streams: bytes come in and go out a block
// at a time, so that the decoding loops touch the streams only once per block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

constexpr std::size_t BLOCK_SIZE = 64 * 1024;

// Reads a stream of known length; never asks the stream for more than that length.
struct InputBlocks {
    std::FILE* stream = nullptr;
    int64_t unread = 0;     // bytes of the stream not yet fetched into `bytes`
    int64_t consumed = 0;   // bytes handed out before the current block
    std::size_t at = 0;     // next byte of `bytes` to hand out
    std::size_t length = 0; // bytes of `bytes` in use
    bool failed = false;    // the stream delivered less than its length promised
    uint8_t bytes[BLOCK_SIZE];
};

// Fetches the next block; false at the end of the stream or when the read fell short.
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

// Bytes of the stream's length not yet handed out.
inline int64_t bytes_left(const InputBlocks& input) {
    return input.unread + static_cast<int64_t>(input.length - input.at);
}

// Collects bytes for a stream; a null stream takes the bytes and keeps none (testing only).
struct OutputBlocks {
    std::FILE* stream = nullptr;
    std::size_t length = 0;
    bool failed = false; // a write fell short
    uint8_t bytes[BLOCK_SIZE];
};

void flush_block(OutputBlocks& output);

inline void put_byte(OutputBlocks& output, uint8_t byte) {
    output.bytes[output.length++] = byte;
    if (output.length == BLOCK_SIZE) flush_block(output);
}
