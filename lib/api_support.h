// What the library's calls share: working memory for one call, the conversion of the caller's
// callbacks to byte sources and sinks, and the size limits of the formats.
#pragma once

#include "byte_stream.h"
#include "packed_sizes.h"
#include "zib.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

namespace zib::api {

// The formats' sizes are signed 32-bit.
constexpr uint64_t SIZE_LIMIT = PACKED_SIZE_LIMIT;

// The working memory of one call, value-initialised: the coders rely on their zero start. It is
// too large for a caller's stack, and allocated once, outside every loop.
template <class State> std::unique_ptr<State> new_state() {
    return std::unique_ptr<State>(new (std::nothrow) State{});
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
        // More than was asked for is a broken callback, which may have written past `bytes`:
        // an error, never a count to trust.
        if (got < 0 || static_cast<unsigned long>(got) > size) return -1;
        return static_cast<std::ptrdiff_t>(got);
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

// Copies the whole of `whole` that fits into `text` of `size` bytes, always terminated when size
// is not 0; returns the length of the whole.
inline size_t copy_text(const char* whole, char* text, size_t size) {
    size_t length = std::strlen(whole);
    if (size > 0) {
        size_t kept = length < size - 1 ? length : size - 1;
        std::memcpy(text, whole, kept);
        text[kept] = '\0';
    }
    return length;
}

} // namespace zib::api
