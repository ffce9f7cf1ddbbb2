// Block reads and writes for the reader's buffers.
#include "block_io.h"

#include <algorithm>

namespace zib {

bool fill_block(InputBlocks& input) {
    // The finished block is counted before its length is cleared, so bytes_consumed stays the same
    // across a refill.
    input.consumed += static_cast<int64_t>(input.length);
    input.at = 0;
    input.length = 0;
    if (input.unread <= 0 || input.failed) return false;
    auto wanted = static_cast<std::size_t>(std::min<int64_t>(input.unread, READER_BLOCK_SIZE));
    input.length = read_full(input.source, input.bytes, wanted, input.failed);
    input.unread -= static_cast<int64_t>(input.length);
    // Bytes from a short read are still handed out; the next call returns false.
    if (input.length < wanted) input.failed = true;
    return input.length > 0;
}

void flush_block(OutputBlocks& output) {
    if (!output.failed && !write_all(output.sink, output.bytes, output.length))
        output.failed = true;
    // Emptied after a failure too, so put_byte has room.
    output.length = 0;
}

} // namespace zib
