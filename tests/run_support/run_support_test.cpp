// The run helpers both packers rely on: name limits, derived names, measuring, same-file checks
// and the checked close of a written stream.
#include "run_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

using namespace zib;

namespace fs = std::filesystem;

namespace {

struct TempDir {
    fs::path path;
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "zib-programs-XXXXXX").string();
        path = mkdtemp(pattern.data());
    }
    ~TempDir() { fs::remove_all(path); }
    fs::path file(const std::string& name, const std::string& bytes) const {
        std::ofstream(path / name, std::ios::binary) << bytes;
        return path / name;
    }
};

TEST(Names, CopyHoldsAtMost99Characters) {
    NameBuffer name;
    EXPECT_TRUE(copy_name(name, std::string(99, 'a').c_str()));
    EXPECT_EQ(std::string(name), std::string(99, 'a'));
    EXPECT_FALSE(copy_name(name, std::string(100, 'a').c_str()));
    EXPECT_EQ(std::string(name), "");
}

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
        std::FILE* in = c.typed.empty()
                            ? nullptr
                            : fmemopen(const_cast<char*>(c.typed.data()), c.typed.size(), "r");
        if (c.typed.empty()) in = std::fopen("/dev/null", "r");
        ASSERT_NE(in, nullptr);
        NameBuffer name;
        EXPECT_EQ(ask_input_name(name, in), c.answer) << c.typed;
        EXPECT_EQ(std::string(name), c.name);
        std::fclose(in);
    }
}

TEST(Measure, OnlyRegularFilesHaveALength) {
    TempDir dir;
    int64_t length = -1;
    EXPECT_EQ(measure_file(dir.file("a", "12345").c_str(), length), Measured::ok);
    EXPECT_EQ(length, 5);
    EXPECT_EQ(measure_file(dir.file("empty", "").c_str(), length), Measured::ok);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(measure_file((dir.path / "missing").c_str(), length), Measured::cannot_open);
    EXPECT_EQ(measure_file(dir.path.c_str(), length), Measured::cannot_open);
    fs::path fifo = dir.path / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(measure_file(fifo.c_str(), length), Measured::cannot_open);
    EXPECT_EQ(measure_file("/dev/zero", length), Measured::cannot_open);
}

TEST(Measure, TwoGibibytesAreTooLarge) {
    TempDir dir;
    fs::path big = dir.file("big", "");
    fs::resize_file(big, int64_t{1} << 31); // sparse: takes no disk space
    int64_t length = 0;
    EXPECT_EQ(measure_file(big.c_str(), length), Measured::too_large);
    fs::resize_file(big, (int64_t{1} << 31) - 1);
    EXPECT_EQ(measure_file(big.c_str(), length), Measured::ok);
}

TEST(SameFile, SeesThroughLinksButNotThroughCopies) {
    TempDir dir;
    fs::path a = dir.file("a", "x");
    fs::path copy = dir.file("copy", "x");
    fs::create_hard_link(a, dir.path / "hard");
    fs::create_symlink(a, dir.path / "soft");
    EXPECT_TRUE(names_same_file(a.c_str(), a.c_str()));
    EXPECT_TRUE(names_same_file(a.c_str(), (dir.path / "hard").c_str()));
    EXPECT_TRUE(names_same_file(a.c_str(), (dir.path / "soft").c_str()));
    EXPECT_FALSE(names_same_file(a.c_str(), copy.c_str()));
    EXPECT_FALSE(names_same_file(a.c_str(), (dir.path / "missing").c_str()));
}

TEST(Close, AFullDiskIsReportedAsAFailure) {
    if (::geteuid() != 0) GTEST_SKIP() << "making device nodes needs root";
    TempDir dir;
    fs::path full = dir.path / "full", null = dir.path / "null";
    ASSERT_EQ(::mknod(full.c_str(), S_IFCHR | 0666, makedev(1, 7)), 0);
    ASSERT_EQ(::mknod(null.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
    FileStream written = open_file(full.c_str(), "wb");
    ASSERT_TRUE(written);
    std::fputc('x', written.get());
    EXPECT_FALSE(close_written(written));

    written = open_file(null.c_str(), "wb");
    std::fputc('x', written.get());
    EXPECT_TRUE(close_written(written));
}

} // namespace
