// Temporary streams for the coder and header tests: an input holding given bytes, an output
// whose bytes can be read back.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

inline Bytes to_bytes(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

inline std::FILE* input_holding(const Bytes& bytes) {
    std::FILE* stream = std::tmpfile();
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), stream);
    std::rewind(stream);
    return stream;
}

inline Bytes written_bytes(std::FILE* stream) {
    std::fflush(stream);
    long end = std::ftell(stream);
    Bytes bytes(static_cast<std::size_t>(end));
    std::rewind(stream);
    if (end > 0) std::fread(bytes.data(), 1, bytes.size(), stream);
    return bytes;
}
