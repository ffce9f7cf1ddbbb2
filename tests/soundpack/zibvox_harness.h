// Running the built zibvox in a temporary folder: its files, its console text after the banner and
// its exit status, and the packed files that tests expect.
#pragma once

#include "sound_format.h"
#include "wave_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace zib;

namespace zibvox_harness {

namespace fs = std::filesystem;

inline const std::string BANNER = "\nZIBVOX - sound packer for Tessivane modules, version 1.0\n";
inline const std::string HELP =
    "Compresses .SND (Sounder), .SOU (raw), .WAV (Windows) sound files\n"
    "for use in Tessivane modules.\n\n"
    "usage : zibvox [-n] [-m] filename.ext\n"
    "        zibvox -?\n\n"
    "args  : -n   no compression\n"
    "        -m   max compression\n"
    "        -?   show help\n";
inline const std::string PROMPT = "Enter input file name: ";

struct Ran {
    int status;
    std::string console; // standard output after the banner
    bool banner_first;
    std::string errors;
};

// Appends a space and the word in single quotes for the shell.
inline void append_word(std::string& command, const std::string& word) {
    command += " '";
    for (char c : word) {
        if (c == '\'') {
            command += "'\\''";
        } else {
            command += c;
        }
    }
    command += '\'';
}

inline std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

struct Folder {
    fs::path path;
    Folder() {
        std::string pattern = (fs::temp_directory_path() / "zibvox-run-XXXXXX").string();
        path = mkdtemp(pattern.data());
        fs::create_directory(path / "work");
    }
    ~Folder() { fs::remove_all(path); }
    fs::path work() const { return path / "work"; }

    void put(const std::string& name, const Bytes& bytes) const {
        fs::create_directories((work() / name).parent_path());
        std::ofstream(work() / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }
    Bytes get(const std::string& name) const { return to_bytes(read_text(work() / name)); }
    bool has(const std::string& name) const {
        return fs::exists(fs::symlink_status(work() / name));
    }
    std::vector<std::string> names() const {
        std::vector<std::string> found;
        for (const auto& entry : fs::directory_iterator(work()))
            found.push_back(entry.path().filename().string());
        std::sort(found.begin(), found.end());
        return found;
    }

    // Starts zibvox in the work folder with these arguments and this standard input.
    Ran run(const std::vector<std::string>& args, const std::string& console_in = "") const {
        std::ofstream(path / "stdin", std::ios::binary) << console_in;
        std::string command = "cd";
        append_word(command, work().string());
        command += " &&";
        append_word(command, ZIBVOX_PATH);
        for (const std::string& arg : args)
            append_word(command, arg);
        command += " <";
        append_word(command, (path / "stdin").string());
        command += " >";
        append_word(command, (path / "stdout").string());
        command += " 2>";
        append_word(command, (path / "stderr").string());
        int raw = std::system(command.c_str());
        std::string out = read_text(path / "stdout");
        bool banner_first = out.compare(0, BANNER.size(), BANNER) == 0;
        return Ran{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1,
                   banner_first ? out.substr(BANNER.size()) : out, banner_first,
                   read_text(path / "stderr")};
    }
};

inline Bytes samples_from(std::initializer_list<int> values) {
    Bytes bytes;
    for (int v : values)
        bytes.push_back(static_cast<uint8_t>(v));
    return bytes;
}

// Headerless samples whose coding is known: 10 12 11 11 30 2E codes as 10 82 F0 30 09, and the
// last byte of a headerless file is not part of the body.
inline const Bytes SOU = samples_from({0x10, 0x12, 0x11, 0x11, 0x30, 0x2E, 0x99});
inline const Bytes SOU_CODED = samples_from({0x10, 0x82, 0xF0, 0x30, 0x09});

inline Bytes header_of(uint16_t stored_raw, uint16_t rate, int32_t count) {
    PackedSoundHeader header;
    header.stored_raw = stored_raw;
    header.sample_rate = rate;
    header.sample_count = count;
    std::memcpy(header.magic, SOUND_MAGIC, 4);
    std::array<uint8_t, SOUND_HEADER_SIZE> bytes;
    encode_sound_header(header, bytes);
    return Bytes(bytes.begin(), bytes.end());
}

inline Bytes packed(const Bytes& header, const Bytes& body) {
    Bytes file = header;
    file.insert(file.end(), body.begin(), body.end());
    return file;
}

inline const Bytes SOU_PACKED = packed(header_of(0, 11025, 6), SOU_CODED);
inline const Bytes SOU_STORED = packed(header_of(1, 11025, 6), Bytes(SOU.begin(), SOU.end() - 1));

inline std::string coded_console(const std::string& input, const std::string& output, long escapes,
                                 long in, long out, long saved) {
    return "ZIBing " + input + "..." + "into " + output + "\n" + std::to_string(escapes) +
           " clear codes.\nSize In : " + std::to_string(in) +
           " bytes\nSize Out: " + std::to_string(out) +
           " bytes\nSaved   : " + std::to_string(saved) + "%\n";
}

inline const std::string SOU_CONSOLE = coded_console("A.SOU", "A.SOZ", 1, 7, 49, -600);

inline void expect_ran(const Ran& ran, int status, const std::string& console) {
    EXPECT_TRUE(ran.banner_first);
    EXPECT_EQ(ran.console, console);
    EXPECT_EQ(ran.status, status);
    EXPECT_EQ(ran.errors, "");
}

} // namespace zibvox_harness

using namespace zibvox_harness;
