// Packed files with the smallest stream: the optimal parse behind zib_file_pack_with and
// zib_file_pack_stream_with.
#pragma once

#include "zib.h"

namespace zib::api {

// zib_file_pack and zib_file_pack_stream with the parse ZIB_PARSE_SMALLEST or
// ZIB_PARSE_SMALLEST_WHOLE_RING, with the same arguments and statuses.
int pack_smallest(int parse, const void* input, size_t input_size, void* packed, size_t capacity,
                  size_t* packed_size);
int pack_smallest_stream(int parse, zib_read_fn read, void* read_context, zib_write_fn write,
                         void* write_context, unsigned char header[8]);

} // namespace zib::api
