// Names as std::filesystem paths and back, read and written as UTF-8 on every system: a path
// made from a plain string on Windows would take its bytes in the system's legacy code page.
#pragma once

#include <filesystem>
#include <string>

namespace zib {

// A name that is no UTF-8 (which no file on Windows can have) becomes a path of its bytes one by
// one, which names no file there, rather than an exception.
inline std::filesystem::path path_of(const std::string& utf8) {
    try {
        return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
    } catch (const std::exception&) {
        std::filesystem::path::string_type bytes;
        for (char c : utf8)
            bytes.push_back(
                static_cast<std::filesystem::path::value_type>(static_cast<unsigned char>(c)));
        return std::filesystem::path(bytes);
    }
}

inline std::string utf8_of(const std::filesystem::path& path) {
    try {
        std::u8string text = path.u8string();
        return std::string(text.begin(), text.end());
    } catch (const std::exception&) {
        return "?";
    }
}

// With '/' between the parts on every system.
inline std::string generic_utf8_of(const std::filesystem::path& path) {
    try {
        std::u8string text = path.generic_u8string();
        return std::string(text.begin(), text.end());
    } catch (const std::exception&) {
        return "?";
    }
}

} // namespace zib
