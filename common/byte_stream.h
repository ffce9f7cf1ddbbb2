// Byte sources and sinks: what the coders and the reader read from and write to, so that the
// same code works on a caller's memory, on a caller's callbacks and on the programs' files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace zib {

struct ByteSource {
    void* context = nullptr;
    // Reads up to `size` bytes (at least 1) into `bytes`: the count read, 0 only at the end of
    // the input, -1 on a read error.
    std::ptrdiff_t (*read)(void* context, uint8_t* bytes, std::size_t size) = nullptr;
    // Moves to `offset` bytes from the start of the input; false when it cannot. Null for a
    // source that only goes forward.
    bool (*seek)(void* context, int64_t offset) = nullptr;
};

struct ByteSink {
    void* context = nullptr;
    // Takes all `size` bytes; false when it cannot. Null takes the bytes and keeps none, for a
    // check that writes nothing.
    bool (*write)(void* context, const uint8_t* bytes, std::size_t size) = nullptr;
};

// Reads until `size` bytes or the end of the input; the count read. A read error sets `failed`.
inline std::size_t read_full(ByteSource& source, uint8_t* bytes, std::size_t size, bool& failed) {
    std::size_t got = 0;
    while (got < size) {
        std::ptrdiff_t n = source.read(source.context, bytes + got, size - got);
        if (n <= 0) {
            if (n < 0) failed = true;
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    return got;
}

inline bool write_all(ByteSink& sink, const uint8_t* bytes, std::size_t size) {
    return size == 0 || !sink.write || sink.write(sink.context, bytes, size);
}

// Bytes in memory, read from `at` on.
struct MemorySource {
    const uint8_t* bytes = nullptr;
    std::size_t size = 0;
    std::size_t at = 0;
};

inline ByteSource memory_source(MemorySource& memory) {
    ByteSource source;
    source.context = &memory;
    source.read = [](void* context, uint8_t* bytes, std::size_t size) -> std::ptrdiff_t {
        auto& m = *static_cast<MemorySource*>(context);
        std::size_t n = m.size - m.at < size ? m.size - m.at : size;
        if (n) std::memcpy(bytes, m.bytes + m.at, n);
        m.at += n;
        return static_cast<std::ptrdiff_t>(n);
    };
    source.seek = [](void* context, int64_t offset) {
        auto& m = *static_cast<MemorySource*>(context);
        if (offset < 0 || static_cast<uint64_t>(offset) > m.size) return false;
        m.at = static_cast<std::size_t>(offset);
        return true;
    };
    return source;
}

// A buffer of `capacity` bytes. `length` counts every byte handed over, also those that did not
// fit, which are dropped: nothing is written past the capacity, and the caller learns the size
// it needed.
struct MemorySink {
    uint8_t* bytes = nullptr;
    std::size_t capacity = 0;
    std::size_t length = 0;
};

inline ByteSink memory_sink(MemorySink& memory) {
    ByteSink sink;
    sink.context = &memory;
    sink.write = [](void* context, const uint8_t* bytes, std::size_t size) {
        auto& m = *static_cast<MemorySink*>(context);
        if (m.length < m.capacity) {
            std::size_t room = m.capacity - m.length;
            std::memcpy(m.bytes + m.length, bytes, size < room ? size : room);
        }
        m.length += size;
        return true;
    };
    return sink;
}

inline bool memory_sink_overflowed(const MemorySink& memory) {
    return memory.length > memory.capacity;
}

} // namespace zib
