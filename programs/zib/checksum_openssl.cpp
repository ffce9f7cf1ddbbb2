// SHA-256 through libcrypto's EVP interface, which takes the machine's SHA instructions where
// it has them.
#include "checksum.h"

#include <openssl/evp.h>

namespace zib {

// libcrypto's own state stands for the checksum's HashState.
namespace {

EVP_MD_CTX* digest_of(Checksum& checksum) {
    return reinterpret_cast<EVP_MD_CTX*>(checksum.context.get());
}

} // namespace

void HashStateFree::operator()(HashState* state) const {
    EVP_MD_CTX_free(reinterpret_cast<EVP_MD_CTX*>(state));
}

Checksum start_checksum() {
    Checksum checksum{
        std::unique_ptr<HashState, HashStateFree>(reinterpret_cast<HashState*>(EVP_MD_CTX_new()))};
    if (checksum.context && EVP_DigestInit_ex(digest_of(checksum), EVP_sha256(), nullptr) != 1)
        checksum.context.reset();
    return checksum;
}

void add_to_checksum(Checksum& checksum, const void* bytes, std::size_t size) {
    if (checksum.context && size && EVP_DigestUpdate(digest_of(checksum), bytes, size) != 1)
        checksum.context.reset();
}

std::string finish_checksum(Checksum& checksum) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!checksum.context || EVP_DigestFinal_ex(digest_of(checksum), digest, &length) != 1)
        return {};
    checksum.context.reset();
    return hex_of(digest, length);
}

} // namespace zib
