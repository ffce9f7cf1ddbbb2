// Packed files with the smallest stream: the optimal parse behind the 8-byte header, from a
// buffer or from the caller's callbacks.
#include "smallest_pack.h"

#include "api_support.h"
#include "lzss_format.h"
#include "lzss_smallest.h"

#include <cstring>

namespace zib::api {

namespace {

// Any parse value other than ZIB_PARSE_SMALLEST_WHOLE_RING gets the zibfile reach, and no value is
// refused here.
LzssReach reach_of(int parse) {
    return parse == ZIB_PARSE_SMALLEST_WHOLE_RING ? LzssReach::whole_ring : LzssReach::zibfile;
}

} // namespace

int pack_smallest(int parse, const void* input, size_t input_size, void* packed, size_t capacity,
                  size_t* packed_size) {
    // A null pointer passes only with a size of 0, so an empty input or an empty output buffer
    // needs no storage.
    if ((!input && input_size) || (!packed && capacity) || !packed_size) return ZIB_BAD_ARGUMENT;
    if (input_size >= SIZE_LIMIT) return ZIB_TOO_LARGE;
    auto state = new_state<SmallestState>();
    if (!state) return ZIB_NO_MEMORY;
    MemorySource in{static_cast<const uint8_t*>(input), input_size, 0};
    ByteSource source = memory_source(in);
    auto* out_bytes = static_cast<uint8_t*>(packed);
    // With a capacity of 20 the body gets the 12 bytes behind the 8-byte header; with 5 the sink
    // gets no room at all, yet the encoder still runs.
    bool header_fits = capacity >= FILE_HEADER_SIZE;
    MemorySink out{header_fits ? out_bytes + FILE_HEADER_SIZE : out_bytes,
                   header_fits ? capacity - FILE_HEADER_SIZE : 0, 0};
    ByteSink sink = memory_sink(out);
    lzss_encode_smallest(*state, reach_of(parse), source, sink);
    *packed_size = FILE_HEADER_SIZE + out.length;
    unsigned char header[FILE_HEADER_SIZE];
    // This comes before the room check, so ZIB_TOO_LARGE wins when both apply; *packed_size is
    // already set in either case.
    if (!make_header(state->size_in, out.length, header)) return ZIB_TOO_LARGE;
    if (!header_fits || memory_sink_overflowed(out)) return ZIB_OUTPUT_TOO_SMALL;
    // Copied last, because the header needs both final sizes.
    std::memcpy(out_bytes, header, FILE_HEADER_SIZE);
    return ZIB_OK;
}

// `write` receives the body alone. The header comes back separately, filled in only after the
// whole stream has been coded, so the caller has to place it in front.
int pack_smallest_stream(int parse, zib_read_fn read, void* read_context, zib_write_fn write,
                         void* write_context, unsigned char header[8]) {
    if (!read || !write || !header) return ZIB_BAD_ARGUMENT;
    auto state = new_state<SmallestState>();
    if (!state) return ZIB_NO_MEMORY;
    CallbackSource in{read, read_context};
    CallbackSink out{write, write_context};
    ByteSource source = callback_source(in);
    ByteSink sink = callback_sink(out);
    LzssOutcome outcome = lzss_encode_smallest(*state, reach_of(parse), source, sink);
    if (outcome.read_failed) return ZIB_READ_FAILED;
    if (outcome.write_failed) return ZIB_WRITE_FAILED;
    return make_header(state->size_in, state->size_out, header) ? ZIB_OK : ZIB_TOO_LARGE;
}

} // namespace zib::api
