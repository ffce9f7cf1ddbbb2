// SHA-256 through Windows' own cryptography (CNG), which every Windows since 7 has.
#include "checksum.h"

#include <windows.h>

#include <bcrypt.h>
#include <new>

namespace zib {

// CNG's SHA-256 and a hash object of it, whose room CNG finds itself.
struct HashState {
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    BCRYPT_HASH_HANDLE hash = nullptr;
};

void HashStateFree::operator()(HashState* state) const {
    if (state->hash) BCryptDestroyHash(state->hash);
    if (state->algorithm) BCryptCloseAlgorithmProvider(state->algorithm, 0);
    delete state;
}

Checksum start_checksum() {
    Checksum checksum{std::unique_ptr<HashState, HashStateFree>(new (std::nothrow) HashState)};
    HashState* state = checksum.context.get();
    if (state &&
        (BCryptOpenAlgorithmProvider(&state->algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0) != 0 ||
         BCryptCreateHash(state->algorithm, &state->hash, nullptr, 0, nullptr, 0, 0) != 0))
        checksum.context.reset();
    return checksum;
}

void add_to_checksum(Checksum& checksum, const void* bytes, std::size_t size) {
    // CNG takes at most 4 GiB at a time.
    auto* at = static_cast<unsigned char*>(const_cast<void*>(bytes));
    while (checksum.context && size > 0) {
        ULONG piece = size > 0x40000000 ? 0x40000000 : static_cast<ULONG>(size);
        if (BCryptHashData(checksum.context->hash, at, piece, 0) != 0) checksum.context.reset();
        at += piece;
        size -= piece;
    }
}

std::string finish_checksum(Checksum& checksum) {
    unsigned char digest[32];
    if (!checksum.context ||
        BCryptFinishHash(checksum.context->hash, digest, sizeof digest, 0) != 0)
        return {};
    checksum.context.reset();
    return hex_of(digest, sizeof digest);
}

} // namespace zib
