// The run helpers both packers rely on: name limits, derived names, measuring, same-file checks
// and the checked close of a written stream.
#include "run_support.h"
#include "temporary_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#ifndef _WIN32
#include <sys/sysmacros.h>
#include <unistd.h>
#endif

using namespace zib;

namespace fs = std::filesystem;

namespace {

// Gives each test a folder of its own and deletes it with everything in it when the test leaves
// scope, also after a failed ASSERT. Keep it a plain local: a copy would remove the same folder a
// second time.
struct TempDir {
    fs::path path;
    TempDir() { path = make_temporary_folder("zib-programs"); }
    ~TempDir() { fs::remove_all(path); }
    fs::path file(const std::string& name, const std::string& bytes) const {
        // The unnamed stream is closed at the end of this statement, so the bytes are written out
        // before the caller gets the path.
        std::ofstream(path / name, std::ios::binary) << bytes;
        return path / name;
    }
};

TEST(Names, CopyHoldsAtMost99Characters) {
    NameBuffer name;
    EXPECT_TRUE(copy_name(name, std::string(99, 'a').c_str()));
    EXPECT_EQ(std::string(name), std::string(99, 'a'));
    EXPECT_FALSE(copy_name(name, std::string(100, 'a').c_str()));
    // The buffer still held 99 letters from the copy above, so this shows that a refused copy
    // empties the name.
    EXPECT_EQ(std::string(name), "");
}

// Only the last character counts, not the extension: SOUND becomes SOUNZ, a lone X becomes Z, and
// an empty name stays empty.
TEST(Names, DerivedNameReplacesTheLastCharacter) {
    struct Case {
        const char* input;
        const char* output;
    } cases[] = {
        {"BELL.WAV", "BELL.WAZ"}, {"SOUND", "SOUNZ"}, {"X", "Z"}, {"", ""}, {"dir.d/a", "dir.d/Z"}};
    for (const auto& c : cases) {
        NameBuffer in, out;
        ASSERT_TRUE(copy_name(in, c.input));
        derive_output_name(out, in);
        EXPECT_EQ(std::string(out), c.output) << c.input;
    }
}

TEST(Names, UpperCaseTouchesOnlyAsciiLetters) {
    NameBuffer name;
    // The escape ends at z because z is no hex digit; a letter from a to f there would be read as
    // part of it.
    ASSERT_TRUE(copy_name(name, "bell-\xe9z.wav"));
    upper_case_name(name);
    EXPECT_EQ(std::string(name), "BELL-\xe9Z.WAV");
}

TEST(Prompt, ReadsOneLineAndTreatsTheEndOfInputAsEmpty) {
    struct Case {
        std::string typed;
        PromptAnswer answer;
        std::string name;
    } cases[] = {{"bell.wav\nmore\n", PromptAnswer::name, "bell.wav"},
                 {" spaced name \n", PromptAnswer::name, " spaced name "},
                 {"no line end", PromptAnswer::name, "no line end"},
                 {"\n", PromptAnswer::empty, ""},
                 {"", PromptAnswer::empty, ""},
                 {std::string(100, 'x') + "\n", PromptAnswer::too_long, ""}};
    for (const auto& c : cases) {
        // What was typed, in a stream of its own.
        std::FILE* in = temporary_stream();
        ASSERT_NE(in, nullptr);
        std::fwrite(c.typed.data(), 1, c.typed.size(), in);
        // A stream needs repositioning between writing and reading, and the reading has to start
        // at the first typed byte.
        std::rewind(in);
        NameBuffer name;
        EXPECT_EQ(ask_input_name(name, in), c.answer) << c.typed;
        EXPECT_EQ(std::string(name), c.name);
        std::fclose(in);
    }
}

TEST(Measure, OnlyRegularFilesHaveALength) {
    TempDir dir;
    // Starts at a value no file can have, so the 5 below must come from the call.
    int64_t length = -1;
    EXPECT_EQ(measure_file(dir.file("a", "12345").string().c_str(), length), Measured::ok);
    EXPECT_EQ(length, 5);
    EXPECT_EQ(measure_file(dir.file("empty", "").string().c_str(), length), Measured::ok);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(measure_file((dir.path / "missing").string().c_str(), length), Measured::cannot_open);
    EXPECT_EQ(measure_file(dir.path.string().c_str(), length), Measured::cannot_open);
#ifdef _WIN32
    EXPECT_EQ(measure_file("NUL", length), Measured::cannot_open);
#else
    fs::path fifo = dir.path / "fifo";
    // Nobody writes to this pipe, so a plain blocking open for reading would hang the test instead
    // of failing it.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(measure_file(fifo.c_str(), length), Measured::cannot_open);
    // This device opens and reads without error, so the refusal has to come from its not being a
    // regular file.
    EXPECT_EQ(measure_file("/dev/zero", length), Measured::cannot_open);
#endif
}

TEST(Measure, TwoGibibytesAreTooLarge) {
    TempDir dir;
    fs::path big = dir.file("big", "");
    // The shift is done in 64 bits because 2147483648 is one more than a 32-bit int holds; one
    // byte less is accepted below.
    fs::resize_file(big, int64_t{1} << 31); // sparse: takes no disk space
    int64_t length = 0;
    EXPECT_EQ(measure_file(big.string().c_str(), length), Measured::too_large);
    fs::resize_file(big, (int64_t{1} << 31) - 1);
    EXPECT_EQ(measure_file(big.string().c_str(), length), Measured::ok);
}

TEST(SameFile, SeesThroughLinksButNotThroughCopies) {
    TempDir dir;
    fs::path a = dir.file("a", "x");
    // Same content as the first file, so comparing bytes would wrongly call them one file.
    fs::path copy = dir.file("copy", "x");
    fs::create_hard_link(a, dir.path / "hard");
#ifndef _WIN32 // Wine makes no symbolic links
    fs::create_symlink(a, dir.path / "soft");
#endif
    EXPECT_TRUE(names_same_file(a.string().c_str(), a.string().c_str()));
    EXPECT_TRUE(names_same_file(a.string().c_str(), (dir.path / "hard").string().c_str()));
#ifndef _WIN32
    EXPECT_TRUE(names_same_file(a.string().c_str(), (dir.path / "soft").string().c_str()));
#endif
    EXPECT_FALSE(names_same_file(a.string().c_str(), copy.string().c_str()));
    EXPECT_FALSE(names_same_file(a.string().c_str(), (dir.path / "missing").string().c_str()));
}

TEST(Close, AFullDiskIsReportedAsAFailure) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows has no device nodes to make";
#else
    if (::geteuid() != 0) GTEST_SKIP() << "making device nodes needs root";
    TempDir dir;
    fs::path full = dir.path / "full", null = dir.path / "null";
    // On Linux, device 1,7 fails every write with "no space left", and 1,3 below accepts and drops
    // everything.
    ASSERT_EQ(::mknod(full.c_str(), S_IFCHR | 0666, makedev(1, 7)), 0);
    ASSERT_EQ(::mknod(null.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
    FileStream written = open_file(full.string().c_str(), "wb");
    ASSERT_TRUE(written);
    // One byte normally just sits in the stream's buffer, so the error shows up only when closing
    // flushes it.
    std::fputc('x', written.get());
    EXPECT_FALSE(close_written(written));

    // The same steps on the null device succeed, which ties the failure above to the full device.
    written = open_file(null.string().c_str(), "wb");
    std::fputc('x', written.get());
    EXPECT_TRUE(close_written(written));
#endif
}

} // namespace
