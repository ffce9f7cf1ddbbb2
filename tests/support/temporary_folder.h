// Temporary folders and streams of a test's own, under the system's temporary folder.
#pragma once

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#else
#include <cstdlib>
#endif

// A new folder named PREFIX-XXXXXX.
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

// A stream for reading and writing on a new file that is gone once it is closed, as
// std::tmpfile gives: Windows' C runtime makes tmpfile's files in the root of the drive, under
// names that programs running at once share, so there it is made in the temporary folder.
inline std::FILE* temporary_stream() {
#ifdef _WIN32
    namespace fs = std::filesystem;
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        fs::path path = fs::temp_directory_path() / ("zib-stream-" + std::to_string(random()));
        int fd = _wopen(path.c_str(), _O_CREAT | _O_EXCL | _O_RDWR | _O_BINARY | _O_TEMPORARY,
                        _S_IREAD | _S_IWRITE);
        if (fd >= 0) return _fdopen(fd, "w+b");
    }
    return nullptr;
#else
    return std::tmpfile();
#endif
}
