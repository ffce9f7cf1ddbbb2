// SHA-256 through libcrypto's EVP interface, which takes the machine's SHA instructions where
// it has them.
#include "checksum.h"

#include <openssl/evp.h>

#include <cerrno>
#include <unistd.h>

namespace zib {

void HashContextFree::operator()(evp_md_ctx_st* context) const {
    EVP_MD_CTX_free(context);
}

Checksum start_checksum() {
    Checksum checksum{std::unique_ptr<evp_md_ctx_st, HashContextFree>(EVP_MD_CTX_new())};
    if (checksum.context && EVP_DigestInit_ex(checksum.context.get(), EVP_sha256(), nullptr) != 1)
        checksum.context.reset();
    return checksum;
}

void add_to_checksum(Checksum& checksum, const void* bytes, std::size_t size) {
    if (checksum.context && size && EVP_DigestUpdate(checksum.context.get(), bytes, size) != 1)
        checksum.context.reset();
}

std::string finish_checksum(Checksum& checksum) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!checksum.context || EVP_DigestFinal_ex(checksum.context.get(), digest, &length) != 1)
        return {};
    checksum.context.reset();
    static constexpr char HEX[] = "0123456789abcdef";
    std::string text;
    for (unsigned int i = 0; i < length; ++i) {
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
        ssize_t got = ::read(fd, block, sizeof block);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        if (got == 0) break;
        add_to_checksum(checksum, block, static_cast<std::size_t>(got));
        size += static_cast<uint64_t>(got);
    }
    text = finish_checksum(checksum);
    if (text.empty()) errno = ENOMEM;
    return !text.empty();
}

} // namespace zib
