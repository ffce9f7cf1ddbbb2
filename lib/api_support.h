// What the library's calls share: working memory for one call, the conversion of the caller's
// callbacks to byte sources and sinks, and the size limits of the formats.
#pragma once

#include "byte_stream.h"
#include "lzss_format.h"
#include "zib.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

namespace zib::api {

// The formats' sizes are signed 32-bit.
constexpr uint64_t SIZE_LIMIT = uint64_t{1} << 31;

// The working memory of one call, value-initialised: the coders rely on their zero start. It is
// too large for a caller's stack, and allocated once, outside every loop.
template <class State> std::unique_ptr<State> new_state() {
    return std::unique_ptr<State>(new (std::nothrow) State{});
}

// The header in front of a stream of `stream_length` bytes coded from `unpacked_size` bytes;
// false when the packed file would reach 2 GiB.
inline bool make_header(uint64_t unpacked_size, uint64_t stream_length, unsigned char* header) {
    uint64_t packed_length = FILE_HEADER_SIZE + stream_length;
    if (unpacked_size >= SIZE_LIMIT || packed_length >= SIZE_LIMIT) return false;
    auto bytes = encode_file_header(
        {static_cast<int32_t>(unpacked_size), static_cast<int32_t>(packed_length)});
    std::memcpy(header, bytes.data(), bytes.size());
    return true;
}

struct CallbackSource {
    zib_read_fn read;
    void* context;
};

inline ByteSource callback_source(CallbackSource& callbacks) {
    ByteSource source;
    source.context = &callbacks;
    source.read = [](void* context, uint8_t* bytes, std::size_t size) -> std::ptrdiff_t {
        auto& c = *static_cast<CallbackSource*>(context);
        long got = c.read(c.context, bytes, size);
        if (got < 0) return -1;
        return static_cast<std::ptrdiff_t>(static_cast<std::size_t>(got) < size ? got : size);
    };
    return source;
}

struct CallbackSink {
    zib_write_fn write;
    void* context;
};

inline ByteSink callback_sink(CallbackSink& callbacks) {
    ByteSink sink;
    sink.context = &callbacks;
    sink.write = [](void* context, const uint8_t* bytes, std::size_t size) {
        auto& c = *static_cast<CallbackSink*>(context);
        return c.write(c.context, bytes, size) == 0;
    };
    return sink;
}

// A sink over the caller's buffer, and the status and size of what went into it.
inline int finish_buffer(const MemorySink& memory, size_t* size) {
    if (size) *size = memory.length;
    return memory_sink_overflowed(memory) ? ZIB_OUTPUT_TOO_SMALL : ZIB_OK;
}

} // namespace zib::api
