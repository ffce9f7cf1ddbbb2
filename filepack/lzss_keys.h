// The 18-byte keys of ring or stream positions, as words: their order and their common prefix.
#pragma once

#include "lzss_format.h"

#include <cstdint>
#include <cstring>

namespace zib {

// Eight bytes as one number that compares as they do, byte by byte.
inline uint64_t big_endian_word(const uint8_t* bytes) {
    uint64_t word;
    std::memcpy(&word, bytes, sizeof word);
    return __builtin_bswap64(word);
}

// How many of the first MATCH_MAX bytes of the keys at `a` and `b` agree, 0 to 18.
inline unsigned key_common_prefix(const uint8_t* a, const uint8_t* b) {
    uint64_t x, y;
    std::memcpy(&x, a, sizeof x);
    std::memcpy(&y, b, sizeof y);
    if (x != y) return static_cast<unsigned>(__builtin_ctzll(x ^ y)) >> 3;
    std::memcpy(&x, a + 8, sizeof x);
    std::memcpy(&y, b + 8, sizeof y);
    if (x != y) return 8 + (static_cast<unsigned>(__builtin_ctzll(x ^ y)) >> 3);
    if (a[16] != b[16]) return 16;
    return a[17] != b[17] ? 17 : MATCH_MAX;
}

} // namespace zib
