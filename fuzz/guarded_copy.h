// A copy of fuzz input that ends right before a page without access, so that a read past its end
// faults instead of finding more bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

// A copy of `data` whose last byte is the last byte before a page without access.
struct GuardedCopy {
    uint8_t* mapping = nullptr;
    std::size_t mapped = 0;
    const uint8_t* bytes = nullptr;
    std::size_t size = 0;

    GuardedCopy(const uint8_t* data, std::size_t count) {
        std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
        std::size_t pages = (count + page - 1) / page + 1;
        mapped = pages * page;
        void* at =
            ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (at == MAP_FAILED) std::abort();
        mapping = static_cast<uint8_t*>(at);
        if (::mprotect(mapping + mapped - page, page, PROT_NONE) != 0) std::abort();
        uint8_t* start = mapping + mapped - page - count;
        if (count) std::memcpy(start, data, count);
        bytes = start;
        size = count;
    }
    ~GuardedCopy() { ::munmap(mapping, mapped); }
    GuardedCopy(const GuardedCopy&) = delete;
    GuardedCopy& operator=(const GuardedCopy&) = delete;
};
