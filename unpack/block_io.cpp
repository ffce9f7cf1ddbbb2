// Block reads and writes for the reader's buffers.
#include "block_io.h"

#include <algorithm>

bool fill_block(InputBlocks& input) {
    input.consumed += static_cast<int64_t>(input.length);
    input.at = 0;
    input.length = 0;
    if (input.unread <= 0 || input.failed) return false;
    auto wanted = static_cast<std::size_t>(std::min<int64_t>(input.unread, BLOCK_SIZE));
    input.length = std::fread(input.bytes, 1, wanted, input.stream);
    input.unread -= static_cast<int64_t>(input.length);
    if (input.length < wanted) input.failed = true;
    return input.length > 0;
}

void flush_block(OutputBlocks& output) {
    if (output.stream && output.length > 0 && !output.failed &&
        std::fwrite(output.bytes, 1, output.length, output.stream) != output.length)
        output.failed = true;
    output.length = 0;
}
