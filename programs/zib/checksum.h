// SHA-256 checksums of what zib reads and writes, in lower-case hex as sha256sum prints them:
// through OpenSSL's libcrypto (checksum_openssl.cpp), on Windows through the system's own CNG
// (checksum_windows.cpp); checksum.cpp holds what both share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace zib {

// What the hashing library keeps of a checksum being taken.
struct HashState;

struct HashStateFree {
    void operator()(HashState* state) const;
};

// A checksum being taken; `context` is null when there was no memory for it.
struct Checksum {
    std::unique_ptr<HashState, HashStateFree> context;
};

Checksum start_checksum();
void add_to_checksum(Checksum& checksum, const void* bytes, std::size_t size);
// The checksum in hex; empty when it could not be taken (no memory).
std::string finish_checksum(Checksum& checksum);

std::string checksum_of(const void* bytes, std::size_t size);

// A digest in lower-case hex, for the backends.
std::string hex_of(const unsigned char* digest, std::size_t size);

// The checksum and length of what is left to read from `fd`; false when reading failed, with
// errno set.
bool checksum_of_descriptor(int fd, std::string& checksum, uint64_t& size);

} // namespace zib
