// A run of zib as a whole: the same files and console for every count of jobs, no partial output
// under a final name when the run is interrupted or killed, and the progress line on a terminal.
#include "zib_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <regex>
#include <sstream>

namespace {

TEST(ZibRun, EveryJobCountGivesTheSameFilesAndConsole) {
    Folder dir;
    make_asset_tree(dir, "assets");
    for (int i = 0; i < 40; ++i) {
        std::string text;
        for (int line = 0; line <= i * 20; ++line)
            text +=
                "line " + std::to_string(line * i % 13) + " of part " + std::to_string(i) + "\n";
        dir.put("assets/parts/part" + std::to_string(i) + ".txt", text);
        dir.put("assets/blobs/blob" + std::to_string(i) + ".bin",
                noise(static_cast<std::size_t>(1000 * i), static_cast<uint32_t>(i)));
    }
    dir.put("assets/music/broken.flac", std::string("no sound")); // fails, as a broken sound
    dir.put("assets/music/empty.ogg", Bytes());
    const std::string adpcm_cut("RIFF....WAVEfmt \x10\0\0\0\x02\0\x01\0", 24);
    dir.put("assets/music/cut.WAV", adpcm_cut);
    dir.put("assets/sfx/cut.WAV", adpcm_cut);
    Ran one = zib(dir, "pack -r -v -j 1 -o one assets");
    Ran eight = zib(dir, "pack -r -v -j 8 -o eight assets");
    EXPECT_EQ(one.status, 1);
    EXPECT_EQ(eight.status, 1);
    // The failures of the two cut .WAV files, the broken FLAC and the empty Ogg, and the FLAC
    // file's warning that it grew.
    std::vector<std::string> lines = lines_of(before_summary(one.err));
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& line) { return line.rfind("zib: ", 0) == 0; }),
              5)
        << one.err;
    EXPECT_EQ(without_seconds(eight.err), without_seconds(one.err));
    EXPECT_EQ(one.out + eight.out, "");
    EXPECT_EQ(tree_of(dir.path / "eight"), tree_of(dir.path / "one"));
}

// Waits until `count` temporary outputs are being written at once; false after a minute.
bool wait_for_temporaries(const Folder& dir, std::size_t count) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (std::chrono::steady_clock::now() < deadline) {
        std::vector<std::string> names = dir.names();
        if (std::count_if(names.begin(), names.end(), [](const std::string& name) {
                return name[0] == '.';
            }) >= static_cast<std::ptrdiff_t>(count))
            return true;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return false;
}

// Every packed file under its final name (not a temporary one) checks out whole.
void expect_outputs_whole(const Folder& dir) {
    for (const std::string& name : dir.names())
        if (name[0] != '.' && name.back() == 'Z') {
            Ran check = dir.run(UNZIB, {"-t", name});
            EXPECT_EQ(check.status, 0) << name << ": " << check.err;
        }
}

TEST(ZibRun, AnInterruptedRunRemovesEveryTemporaryFileAndLeavesNoPartialOutput) {
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGKILL}) {
        Folder dir;
        std::vector<std::string> args{"pack", "-q", "-j", "3"};
        for (int i = 0; i < 6; ++i) {
            std::string name = "big" + std::to_string(i) + ".bin";
            dir.put(name, noise(12u << 20, static_cast<uint32_t>(i + 1)));
            args.push_back(name);
        }
        pid_t pid = dir.start(ZIB, args);
        ASSERT_TRUE(wait_for_temporaries(dir, 2)) << signal;
        ASSERT_EQ(::kill(pid, signal), 0);
        Ran ran = dir.finish(pid);
        // Cleaned up, it ends by the signal itself, so that a shell loop around it stops.
        EXPECT_EQ(ran.status, -1) << signal;
        EXPECT_EQ(ran.signal, signal);
        if (signal != SIGKILL) {
            EXPECT_FALSE(dir.has_hidden()) << signal; // every temporary file removed
        }
        expect_outputs_whole(dir);
    }
}

TEST(ZibRun, AClosedConsoleOrAFileSizeLimitFailsTheWritesAndLeavesNoTemporaryFile) {
    struct Case {
        const char* label;
        bool closed_console; // standard output a pipe whose reader is gone, as after `| head`
        off_t file_size_limit;
    } cases[] = {{"closed console", true, 0}, {"file-size limit", false, off_t{1} << 20}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Folder dir;
        // Standard output carries data only with -c: that is what a closed console fails.
        std::vector<std::string> args{"pack", "-v", "-j", "3"};
        if (c.closed_console) args = {"pack", "-c"};
        for (int i = 0; i < (c.closed_console ? 1 : 6); ++i) {
            std::string name = "big" + std::to_string(i) + ".bin";
            dir.put(name, noise(2u << 20, static_cast<uint32_t>(i + 1)));
            args.push_back(name);
        }
        int ends[2] = {-1, -1};
        ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
        Start how{.file_size_limit = c.file_size_limit};
        if (c.closed_console) {
            ::close(ends[0]);
            how.console = Console::into_descriptor;
            how.console_descriptor = ends[1];
        }
        Ran ran = dir.finish(dir.start(ZIB, args, how), how.console);
        ::close(ends[1]);
        if (!c.closed_console) ::close(ends[0]);
        EXPECT_EQ(ran.signal, 0);
        EXPECT_EQ(ran.status, 1);
        EXPECT_FALSE(dir.has_hidden());
        expect_outputs_whole(dir);
    }
}

// Runs zib in the folder with its standard output and standard error on a pseudo-terminal, and
// gives all that the terminal showed.
std::string run_on_terminal(const Folder& dir, const std::vector<std::string>& args, int& status) {
    int terminal = -1;
    pid_t pid = ::forkpty(&terminal, nullptr, nullptr, nullptr);
    if (pid == 0) {
        if (::chdir(dir.path.c_str()) != 0) ::_exit(127);
        std::vector<char*> argv{const_cast<char*>(ZIB.c_str())};
        for (const std::string& arg : args)
            argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        ::execv(ZIB.c_str(), argv.data());
        ::_exit(127);
    }
    std::string shown;
    char buffer[4096];
    ssize_t got;
    while ((got = ::read(terminal, buffer, sizeof buffer)) > 0 || (got < 0 && errno == EINTR))
        if (got > 0) shown.append(buffer, static_cast<std::size_t>(got));
    ::close(terminal);
    int raw = 0;
    ::waitpid(pid, &raw, 0);
    status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return shown;
}

TEST(ZibRun, OnATerminalAProgressLineIsDrawnAndRemovedBeforeTheSummary) {
    Folder dir;
    make_asset_tree(dir, "assets");
    int status = -1;
    std::string shown = run_on_terminal(dir, {"pack", "-r", "-j", "2", "assets"}, status);
    EXPECT_EQ(status, 0) << shown;
    EXPECT_TRUE(std::regex_search(
        shown, std::regex("\rzib: [0-9]+/12 files, [0-9.]+/[0-9.]+ MB, [0-9.]+ MB/s")))
        << shown;
    // On a terminal the summary ends a run that succeeded, on a line of its own.
    std::size_t summary = shown.find("zib: 9 packed, 3 skipped, 0 failed;");
    ASSERT_NE(summary, std::string::npos) << shown;
    EXPECT_EQ(shown.find(" files, ", summary), std::string::npos); // nothing drawn after it

    shown = run_on_terminal(dir, {"pack", "-r", "-q", "-f", "assets"}, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(shown, "");

    // Not on a terminal: no progress at all, and on success no summary, as a pipeline or a
    // build log wants; -v gives it, and a failure always does.
    Ran ran = zib(dir, "pack -r -f assets");
    EXPECT_EQ(ran.status, 0);
    EXPECT_EQ(lines_of(ran.err),
              std::vector<std::string>{
                  "zib: assets/music/theme.flac: warning: the packed sound came out larger than "
                  "its source (7931 bytes against 4418) at 22050 Hz; a lower rate makes it smaller "
                  "(--rate 11025 halves it)"});
    EXPECT_EQ(ran.err.find('\r'), std::string::npos);
    // The outputs beside the inputs are skipped now.
    ran = zib(dir, "pack -r -f -v assets");
    EXPECT_EQ(ran.status, 0);
    EXPECT_EQ(summary_of(ran.err).substr(0, 36), "zib: 9 packed, 12 skipped, 0 failed;") << ran.err;
    dir.put("assets/music/cut.WAV", std::string("RIFF....WAVEfmt \x10\0\0\0\x02\0\x01\0", 24));
    ran = zib(dir, "pack -r -f assets");
    EXPECT_EQ(ran.status, 1);
    EXPECT_EQ(summary_of(ran.err).substr(0, 36), "zib: 9 packed, 12 skipped, 1 failed;") << ran.err;
}

TEST(ZibRun, PackedDataIsNotWrittenToATerminalUnlessForced) {
    Folder dir;
    dir.put("x.txt", std::string("words for a pipe\n"));
    int status = -1;
    std::string shown = run_on_terminal(dir, {"pack", "-c", "x.txt"}, status);
    EXPECT_EQ(status, 2);
    const std::string refusal =
        "zib: packed data is not written to a terminal (use -f to write it all the same)\r\n";
    EXPECT_EQ(shown.substr(0, refusal.size()), refusal);
    shown = run_on_terminal(dir, {"pack", "-c", "-f", "-q", "x.txt"}, status);
    EXPECT_EQ(status, 0);
    EXPECT_NE(shown.find("words"), 0u); // the packed bytes, not the words
    EXPECT_FALSE(shown.empty());
    EXPECT_EQ(dir.names(), std::vector<std::string>{"x.txt"});
}

// The README's example run, tests/zib/readme_run.txt, is a real one: each "$ " line, run by the
// shell in a folder with a copy of examples/, prints the lines below it (but the seconds).
TEST(ZibRun, TheReadmeExampleRunIsReal) {
    Folder dir;
    fs::copy(EXAMPLES_DIR, dir.path / "examples");
    const std::string bin = fs::path(ZIB).parent_path().string();
    std::string transcript = read_text(README_RUN);
    std::string command, expected;
    auto run_command = [&] {
        if (command.empty()) return;
        // Both streams, as a terminal shows them.
        Ran ran = dir.run("/bin/bash", {"-c", "PATH=" + bin + ":$PATH; { " + command + "; } 2>&1"});
        EXPECT_EQ(without_seconds(ran.out), without_seconds(expected)) << command;
    };
    std::size_t at = 0, end;
    while ((end = transcript.find('\n', at)) != std::string::npos) {
        std::string line = transcript.substr(at, end - at + 1);
        at = end + 1;
        if (line.rfind("$ ", 0) == 0) {
            run_command();
            command = line.substr(2, line.size() - 3);
            expected.clear();
        } else {
            expected += line;
        }
    }
    run_command();
}

// The README's quick start, tests/zib/quick_start.sh, works as it says: each line succeeds, on a
// tree of a sound, a stereo 44.1 kHz FLAC file and a source; the second packs the FLAC file's
// sound again at 11025 Hz and leaves the others; the tree comes back under its own names.
TEST(ZibRun, TheReadmeQuickStartWorks) {
    Folder dir;
    dir.put("assets/sfx/BELL.WAV", read_bytes(fs::path(EXAMPLES_DIR) / "BELL.WAV"));
    dir.put("assets/make_bell.cpp", read_bytes(fs::path(EXAMPLES_DIR) / "make_bell.cpp"));
    fs::create_directories(dir.path / "assets/music");
    ASSERT_EQ(dir.run(SOX, words("-R -n -r 44100 -c 2 -b 16 assets/music/theme.flac synth 1 sine "
                                 "110 vol 0.2"))
                  .status,
              0);
    const std::string bin = fs::path(ZIB).parent_path().string();
    std::istringstream script(read_text(QUICK_START));
    std::string line;
    int run = 0;
    while (std::getline(script, line)) {
        if (line.empty() || line[0] == '#') continue;
        Ran ran = dir.run("/bin/bash", {"-c", "PATH=" + bin + ":$PATH; " + line});
        EXPECT_EQ(ran.status, 0) << line << "\n" << ran.err;
        EXPECT_EQ(ran.out + ran.err, "") << line; // quiet, as in a build log
        ++run;
        if (run == 1) {
            Ran info = zib(dir, "info packed/music/theme.flaZ");
            EXPECT_NE(info.out.find(", 44100 Hz, "), std::string::npos) << info.out;
        }
    }
    EXPECT_EQ(run, 4);
    Ran info = zib(dir, "info packed/music/theme.flaZ");
    EXPECT_NE(info.out.find(", 11025 Hz, "), std::string::npos) << info.out;
    EXPECT_EQ(dir.get("restored/make_bell.cpp"), dir.get("assets/make_bell.cpp"));
    // The same 11025 samples behind the 44-byte header, as unzib writes a .WAV file.
    const Bytes bell = dir.get("assets/sfx/BELL.WAV"), back = dir.get("restored/sfx/BELL.WAV");
    ASSERT_GE(back.size(), 44u + 11025u);
    EXPECT_TRUE(std::equal(bell.begin() + 44, bell.begin() + 44 + 11025, back.begin() + 44));
    EXPECT_TRUE(dir.has("restored/music/theme.flac.wav"));
}

} // namespace
