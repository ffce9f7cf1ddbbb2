// The 18-byte keys of ring or stream positions, as words: their order and their common prefix.
#pragma once

#include "lzss_format.h"

#include <bit>
#include <cstdint>
#include <cstring>

namespace zib {

// Keys are loaded as native words and byte-swapped into their order: the coders take a
// little-endian host (the tree's reversed ring reads its words the same way).
static_assert(std::endian::native == std::endian::little,
              "the LZSS coders load their keys as little-endian words");

// Eight bytes as one number that compares as they do, byte by byte.
inline uint64_t big_endian_word(const uint8_t* bytes) {
    uint64_t word;
    std::memcpy(&word, bytes, sizeof word);
    return __builtin_bswap64(word);
}

// The 18 bytes of a key as three numbers that compare, in turn, as the bytes do.
struct KeyWords {
    uint64_t head;   // bytes 0 to 7
    uint64_t middle; // bytes 8 to 15
    uint32_t tail;   // bytes 16 and 17
};

inline uint32_t key_tail(const uint8_t* bytes) {
    return static_cast<uint32_t>(bytes[16] << 8 | bytes[17]);
}

inline KeyWords key_words(const uint8_t* bytes) {
    return {big_endian_word(bytes), big_endian_word(bytes + 8), key_tail(bytes)};
}

// Whether the key at `a` orders before the key at `b`; the later words are loaded only when
// the earlier ones agree.
inline bool key_less(const uint8_t* a, const uint8_t* b) {
    uint64_t x = big_endian_word(a), y = big_endian_word(b);
    if (x != y) return x < y;
    x = big_endian_word(a + 8);
    y = big_endian_word(b + 8);
    if (x != y) return x < y;
    return key_tail(a) < key_tail(b);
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
