// The shared helpers of zib's program tests.
#include "zib_support.h"

#ifdef _WIN32
#include <windows.h>
#endif

#include <chrono>
#include <regex>
#include <thread>

Ran zib(const Folder& folder, const std::string& line) {
    return folder.run(ZIB, words(line));
}

// A failed ASSERT marks the test failed and returns from this void function only; the caller runs
// on.
void run_sox(const Folder& folder, const std::vector<std::string>& args) {
#ifdef _WIN32
    // Wine starts the host's sox (a Unix program) without a process to wait for, and in the
    // caller's folder: a shell goes to the folder, runs it and then writes its status to a file
    // of its own, which is waited for.
    using UnixName = char* (*)(const wchar_t*);
    // The detour through a plain function pointer keeps GCC from warning about a cast between
    // unlike function types.
    auto unix_name = reinterpret_cast<UnixName>(reinterpret_cast<void (*)()>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    ASSERT_NE(unix_name, nullptr) << "not under Wine: no sox to run";
    char* folder_name = unix_name(folder.path.c_str());
    ASSERT_NE(folder_name, nullptr);
    // The shell needs Unix paths, so the first two characters of SOX, a drive prefix like the "Z:"
    // before /bin/sh below, are cut off. Single quotes keep names with spaces whole; a name must
    // not hold a quote itself.
    std::string line = std::string("cd '") + folder_name + "' && '" + SOX.substr(2) + "'";
    // The name is in `line` by now, so its buffer can go back to the process heap.
    HeapFree(GetProcessHeap(), 0, folder_name);
    for (const std::string& arg : args)
        line += " '" + arg + "'";
    const std::string done = ".sox-done";
    // The status goes to a .part file that is then renamed, so the loop below can't find the file
    // before the status is in it. After the `;`, echo runs even when sox fails.
    folder.run("Z:/bin/sh", {"-c", line + " 2>.sox-err; echo $? >" + done + ".part; mv " + done +
                                       ".part " + done});
    auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!folder.has(done) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(folder.has(done)) << "sox did not finish";
    std::string status = as_string(folder.get(done)), err = as_string(folder.get(".sox-err"));
    // Left behind, this file would end the next call's wait at once, with an old status.
    fs::remove(folder.path / done);
    fs::remove(folder.path / ".sox-err");
    ASSERT_EQ(status, "0\n") << err;
#else
    Ran ran = folder.run(SOX, args);
    ASSERT_EQ(ran.status, 0) << ran.err;
#endif
}

// Sox reads its arguments by place: -n stands for the input, the options apply to the output name
// after them, and the effects come last.
void make_sound(const Folder& folder, const std::string& name, const std::string& options,
                double seconds) {
    fs::create_directories((folder.path / name).parent_path());
    std::vector<std::string> args = words("-R -n " + options); // -R: the same bytes every time
    args.push_back(name);
    for (const std::string& word : words("synth " + std::to_string(seconds) + " sine 440 vol 0.5"))
        args.push_back(word);
    SCOPED_TRACE(name);
    run_sox(folder, args);
}

std::vector<std::string> make_asset_tree(const Folder& folder, const std::string& top) {
    std::string text;
    for (int line = 0; line < 300; ++line)
        text += "sprite " + std::to_string(line % 17) + " of the module\n";
    folder.put(top + "/docs/README.TXT", text);
    folder.put(top + "/docs/empty.txt", Bytes());
    folder.put(top + "/bin/level.dat", noise(30000, 3));
    folder.put(top + "/sfx/PLAIN.WAV", read_bytes(SAMPLES / "PLAIN.WAV"));
    folder.put(top + "/sfx/DRUM.SND", read_bytes(SAMPLES / "DRUM.SND"));
    folder.put(top + "/sfx/HIGH.SFR", read_bytes(SAMPLES / "HIGH.SFR"));
    folder.put(top + "/sfx/tone.sou", read_bytes(SAMPLES / "TONE.SOU"));
    make_sound(folder, top + "/music/stereo.wav", "-r 44100 -c 2 -b 16");
    make_sound(folder, top + "/music/theme.flac", "-r 22050 -c 1 -b 16");
    folder.put(top + "/.hidden.txt", text);
    folder.put(top + "/.cache/notes.txt", text);
    folder.put(top + "/docs/OLD.TXZ", text);
    // Byte order puts capitals first, so README.TXT precedes empty.txt. These are 9 of the 12
    // files put above.
    return {"bin/level.dat",    "docs/README.TXT",  "docs/empty.txt",
            "music/stereo.wav", "music/theme.flac", "sfx/DRUM.SND",
            "sfx/HIGH.SFR",     "sfx/PLAIN.WAV",    "sfx/tone.sou"};
}

// Folders get no entry, so two trees that differ only in an empty folder compare equal.
std::map<std::string, Bytes> tree_of(const fs::path& top) {
    std::map<std::string, Bytes> files;
    for (const auto& entry : fs::recursive_directory_iterator(top))
        if (entry.is_regular_file()) {
            // With '/' between the parts and UTF-8 names on every system.
            std::u8string name = fs::relative(entry.path(), top).generic_u8string();
            // A u8string doesn't convert to std::string, so its characters are copied one by one.
            files[std::string(name.begin(), name.end())] = read_bytes(entry.path());
        }
    return files;
}

std::string without_seconds(const std::string& text) {
    // For example, "0 failed; 0.42 s" at a line's end becomes "0 failed; S s".
    return std::regex_replace(text, std::regex("; [0-9]+\\.[0-9]+ s\n"), "; S s\n");
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t at = 0, end;
    // Text after the last line end is dropped: "a\nb" gives just "a", and "a\n\n" gives "a" and an
    // empty line.
    while ((end = text.find('\n', at)) != std::string::npos) {
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

std::string packed_name(std::string name) {
    // The name must not be empty. "theme.flac" becomes "theme.flaZ".
    name.back() = 'Z';
    return name;
}

std::string as_string(const Bytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

std::string before_summary(const std::string& err) {
    // Cuts by length, which relies on last_line giving the exact tail of `err`, line end included.
    return err.substr(0, err.size() - last_line(err).size());
}

std::string summary_of(const std::string& err) {
    return last_line(err);
}

Bytes wave_file(unsigned rate, const Bytes& samples) {
    auto le32 = [](Bytes& bytes, uint32_t value) {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
    };
    auto le16 = [](Bytes& bytes, uint32_t value) {
        bytes.push_back(static_cast<uint8_t>(value));
        bytes.push_back(static_cast<uint8_t>(value >> 8));
    };
    Bytes bytes{'R', 'I', 'F', 'F'};
    // The size counts what follows this field: 4 bytes of "WAVE", 24 of the format chunk and 8 of
    // the data chunk's head make 36, plus the samples.
    le32(bytes, static_cast<uint32_t>(36 + samples.size()));
    for (char c : std::string("WAVEfmt "))
        bytes.push_back(static_cast<uint8_t>(c));
    le32(bytes, 16);
    le16(bytes, 1);
    le16(bytes, 1);
    le32(bytes, rate);
    // Bytes per second equal the rate, as one mono 8-bit sample is one byte.
    le32(bytes, rate);
    le16(bytes, 1);
    le16(bytes, 8);
    for (char c : std::string("data"))
        bytes.push_back(static_cast<uint8_t>(c));
    le32(bytes, static_cast<uint32_t>(samples.size()));
    bytes.insert(bytes.end(), samples.begin(), samples.end());
    return bytes;
}
