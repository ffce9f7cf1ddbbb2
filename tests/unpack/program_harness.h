// Running the built programs in a temporary folder and looking at what they leave behind.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace fs = std::filesystem;

// Gives each test a temporary folder of its own and runs a built program in it through the shell.
// A test writes its input files, calls run_in, then looks at the returned Ran and at the files and
// names left in the folder. The folder and all in it go when the TempDir does, so paths into it
// must not be used after that.
struct TempDir {
    fs::path path;
    TempDir() {
        // mkdtemp overwrites the six X in place, so the pattern must be a writable string.
        std::string pattern = (fs::temp_directory_path() / "zib-unpack-XXXXXX").string();
        path = mkdtemp(pattern.data());
    }
    ~TempDir() { fs::remove_all(path); }
    // A copy would delete the same folder a second time, or while the other still uses it.
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    void write(const std::string& name, const std::vector<uint8_t>& bytes) const {
        std::ofstream(path / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }
    // A missing file reads as empty; has() tells the two apart.
    std::vector<uint8_t> read(const std::string& name) const {
        std::ifstream in(path / name, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }
    bool has(const std::string& name) const { return fs::exists(path / name); }
    // The names in the folder, sorted.
    std::vector<std::string> names() const {
        std::vector<std::string> all;
        for (const auto& entry : fs::directory_iterator(path))
            all.push_back(entry.path().filename().string());
        // A directory is listed in no fixed order, so tests can compare names only after sorting.
        std::sort(all.begin(), all.end());
        return all;
    }
};

struct Ran {
    int status = -1;
    std::string out;
    std::string err;
};

inline std::string slurp(const fs::path& name) {
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs `program arguments` in `dir` through the shell; standard output and error are captured
// in files outside the folder, so that they do not show among its names.
inline Ran run_in(const TempDir& dir, const std::string& program, const std::string& arguments,
                  const std::string& redirect_out = "") {
    fs::path out = dir.path.string() + ".out", err = dir.path.string() + ".err";
    std::string target = redirect_out;
    // A given redirect_out goes to the shell unquoted; the out file is then never made and Ran.out
    // stays empty.
    if (target.empty()) {
        target = "'";
        target += out.string();
        target += "'";
    }
    std::string command = "cd '";
    command += dir.path.string();
    command += "' && '";
    command += program;
    command += "' ";
    command += arguments;
    command += " >";
    command += target;
    command += " 2>'";
    command += err.string();
    // A program that reads standard input gets its end at once instead of waiting.
    command += "' </dev/null";
    int raw = std::system(command.c_str());
    Ran ran;
    // system() returns a wait status, not the exit code. No exit code is -1, so that value marks a
    // shell that did not exit normally.
    ran.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    ran.out = slurp(out);
    ran.err = slurp(err);
    fs::remove(out);
    fs::remove(err);
    return ran;
}
