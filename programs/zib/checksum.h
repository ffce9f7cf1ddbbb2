// SHA-256 checksums of what zib reads and writes, through OpenSSL's libcrypto, in lower-case hex
// as sha256sum prints them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

struct evp_md_ctx_st;

namespace zib {

struct HashContextFree {
    void operator()(evp_md_ctx_st* context) const;
};

// A checksum being taken; `context` is null when there was no memory for it.
struct Checksum {
    std::unique_ptr<evp_md_ctx_st, HashContextFree> context;
};

Checksum start_checksum();
void add_to_checksum(Checksum& checksum, const void* bytes, std::size_t size);
// The checksum in hex; empty when it could not be taken (no memory).
std::string finish_checksum(Checksum& checksum);

std::string checksum_of(const void* bytes, std::size_t size);

// The checksum and length of what is left to read from `fd`; false when reading failed, with
// errno set.
bool checksum_of_descriptor(int fd, std::string& checksum, uint64_t& size);

} // namespace zib
