// A new folder of the test's own under the system's temporary folder, named PREFIX-XXXXXX.
#pragma once

#include <filesystem>
#include <random>
#include <string>
#ifndef _WIN32
#include <cstdlib>
#endif

inline std::filesystem::path make_temporary_folder(const std::string& prefix) {
    namespace fs = std::filesystem;
#ifdef _WIN32
    std::random_device random;
    fs::path path;
    do
        path = fs::temp_directory_path() / (prefix + "-" + std::to_string(random() % 1000000));
    while (!fs::create_directory(path));
    return path;
#else
    std::string pattern = (fs::temp_directory_path() / (prefix + "-XXXXXX")).string();
    return mkdtemp(pattern.data());
#endif
}
