// What every SHA-256 backend shares: whole buffers and descriptors, and the hex of a digest.
#include "checksum.h"

#include "platform.h"

#include <cerrno>

namespace zib {

// The digest's bytes stay in order and each gives its high four bits first, so the byte 0x4f
// becomes "4f" and text is twice size long.
std::string hex_of(const unsigned char* digest, std::size_t size) {
    static constexpr char HEX[] = "0123456789abcdef";
    std::string text;
    for (std::size_t i = 0; i < size; ++i) {
        text += HEX[digest[i] >> 4];
        text += HEX[digest[i] & 15];
    }
    return text;
}

std::string checksum_of(const void* bytes, std::size_t size) {
    Checksum checksum = start_checksum();
    add_to_checksum(checksum, bytes, size);
    return finish_checksum(checksum);
}

bool checksum_of_descriptor(int fd, std::string& text, uint64_t& size) {
    Checksum checksum = start_checksum();
    unsigned char block[65536];
    size = 0;
    for (;;) {
        int64_t got = read_descriptor(fd, block, sizeof block);
        // A signal that comes during a read is no failure; the same block is asked for again.
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        if (got == 0) break;
        add_to_checksum(checksum, block, static_cast<std::size_t>(got));
        size += static_cast<uint64_t>(got);
    }
    text = finish_checksum(checksum);
    // An empty text means that the hashing failed, which need not set errno, so it is set here to
    // keep the header's promise.
    if (text.empty()) errno = ENOMEM;
    return !text.empty();
}

} // namespace zib
