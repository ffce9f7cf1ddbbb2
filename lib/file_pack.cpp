// Packed files through the library: zibfile's LZSS coder (on the caller's thread, or ranked with
// worker threads) or the smallest parse behind the 8-byte header, from a buffer or from the
// caller's callbacks.
#include "api_support.h"
#include "lzss_coder.h"
#include "lzss_format.h"
#include "lzss_optimal_parse.h"

#include <cstring>

namespace zib::api {

namespace {

// False for options that this library does not know.
bool options_known(const zib_file_options& options) {
    if (options.parse != ZIB_PARSE_ZIBFILE && options.parse != ZIB_PARSE_SMALLEST &&
        options.parse != ZIB_PARSE_SMALLEST_WHOLE_RING)
        return false;
    for (unsigned field : options.reserved)
        if (field != 0) return false;
    return true;
}

// The header in front of a stream of `stream_length` bytes coded from `unpacked_size` bytes;
// false when the packed file would reach 2 GiB.
bool make_header(uint64_t unpacked_size, uint64_t stream_length, unsigned char* header) {
    uint64_t packed_length = FILE_HEADER_SIZE + stream_length;
    if (unpacked_size >= SIZE_LIMIT || packed_length >= SIZE_LIMIT) return false;
    auto bytes = encode_file_header(
        {static_cast<int32_t>(unpacked_size), static_cast<int32_t>(packed_length)});
    std::memcpy(header, bytes.data(), bytes.size());
    return true;
}

// What one coding gave: whether its state could be had, the reads and writes, and the counts.
struct Coded {
    bool allocated = false;
    LzssOutcome outcome;
    uint64_t size_in = 0, size_out = 0;
};

// The stream of `parse`; zibfile's parse takes `workers` threads for its ranking (the bytes are
// the same for any count), the smallest parse runs on the calling thread.
Coded code_stream(int parse, unsigned workers, ByteSource& source, ByteSink& sink) {
    Coded coded;
    if (parse == ZIB_PARSE_ZIBFILE) {
        auto state = new_state<LzssState>();
        if (!state) return coded;
        coded.outcome = lzss_encode_threaded(*state, source, sink, LzssProgress{}, workers);
        coded.size_in = state->size_in;
        coded.size_out = state->size_out;
    } else {
        auto state = new_state<OptimalParseState>();
        if (!state) return coded;
        LzssReach reach = parse == ZIB_PARSE_SMALLEST_WHOLE_RING ? LzssReach::whole_ring
                                                                 : LzssReach::greedy_coder;
        coded.outcome = lzss_encode_optimal(*state, reach, source, sink);
        coded.size_in = state->size_in;
        coded.size_out = state->size_out;
    }
    coded.allocated = true;
    return coded;
}

int pack_buffer(const zib_file_options& options, const void* input, size_t input_size, void* packed,
                size_t capacity, size_t* packed_size) {
    if ((!input && input_size) || (!packed && capacity) || !packed_size) return ZIB_BAD_ARGUMENT;
    if (input_size >= SIZE_LIMIT) return ZIB_TOO_LARGE;
    MemorySource in{static_cast<const uint8_t*>(input), input_size, 0};
    ByteSource source = memory_source(in);
    auto* out_bytes = static_cast<uint8_t*>(packed);
    bool header_fits = capacity >= FILE_HEADER_SIZE;
    MemorySink out{header_fits ? out_bytes + FILE_HEADER_SIZE : out_bytes,
                   header_fits ? capacity - FILE_HEADER_SIZE : 0, 0};
    ByteSink sink = memory_sink(out);
    Coded coded = code_stream(options.parse, options.workers, source, sink);
    if (!coded.allocated) return ZIB_NO_MEMORY;
    *packed_size = FILE_HEADER_SIZE + out.length;
    unsigned char header[FILE_HEADER_SIZE];
    if (!make_header(coded.size_in, out.length, header)) return ZIB_TOO_LARGE;
    if (!header_fits || memory_sink_overflowed(out)) return ZIB_OUTPUT_TOO_SMALL;
    std::memcpy(out_bytes, header, FILE_HEADER_SIZE);
    return ZIB_OK;
}

int pack_stream(const zib_file_options& options, zib_read_fn read, void* read_context,
                zib_write_fn write, void* write_context, unsigned char header[8]) {
    if (!read || !write || !header) return ZIB_BAD_ARGUMENT;
    CallbackSource in{read, read_context};
    CallbackSink out{write, write_context};
    ByteSource source = callback_source(in);
    ByteSink sink = callback_sink(out);
    Coded coded = code_stream(options.parse, options.workers, source, sink);
    if (!coded.allocated) return ZIB_NO_MEMORY;
    if (coded.outcome.read_failed) return ZIB_READ_FAILED;
    if (coded.outcome.write_failed) return ZIB_WRITE_FAILED;
    return make_header(coded.size_in, coded.size_out, header) ? ZIB_OK : ZIB_TOO_LARGE;
}

} // namespace

} // namespace zib::api

// The calls of zib.h stay global, as C sees them.
using namespace zib;
using namespace zib::api;

size_t zib_file_bound(size_t input_size) {
    // All literals: a flag byte for every eight input bytes.
    size_t flags = input_size / 8 + 1;
    size_t bound = input_size + flags + FILE_HEADER_SIZE;
    return bound < input_size ? SIZE_MAX : bound;
}

int zib_file_pack(const void* input, size_t input_size, void* packed, size_t capacity,
                  size_t* packed_size) {
    return pack_buffer(zib_file_options{}, input, input_size, packed, capacity, packed_size);
}

int zib_file_pack_stream(zib_read_fn read, void* read_context, zib_write_fn write,
                         void* write_context, unsigned char header[8]) {
    return pack_stream(zib_file_options{}, read, read_context, write, write_context, header);
}

int zib_file_pack_with(const zib_file_options* options, const void* input, size_t input_size,
                       void* packed, size_t capacity, size_t* packed_size) {
    if (options && !options_known(*options)) return ZIB_BAD_ARGUMENT;
    return pack_buffer(options ? *options : zib_file_options{}, input, input_size, packed, capacity,
                       packed_size);
}

int zib_file_pack_stream_with(const zib_file_options* options, zib_read_fn read, void* read_context,
                              zib_write_fn write, void* write_context, unsigned char header[8]) {
    if (options && !options_known(*options)) return ZIB_BAD_ARGUMENT;
    return pack_stream(options ? *options : zib_file_options{}, read, read_context, write,
                       write_context, header);
}
