// Names as std::filesystem paths and back, read and written as UTF-8 on every system: a path
// made from a plain string on Windows would take its bytes in the system's legacy code page.
#pragma once

#include <filesystem>
#include <string>

namespace zib {

inline std::filesystem::path path_of(const std::string& utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

inline std::string utf8_of(const std::filesystem::path& path) {
    std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// With '/' between the parts on every system.
inline std::string generic_utf8_of(const std::filesystem::path& path) {
    std::u8string text = path.generic_u8string();
    return std::string(text.begin(), text.end());
}

} // namespace zib
