// unzib's command line and the default output name of a packed sound.
#include "command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace zib;

namespace {

// Checks parse_command_line and replace_extension against tables of cases. parse() puts a program
// name before the given words, builds an argv over its own copies of them and hands back result,
// options and complaint together. The options hold pointers into words, so a Parsed must keep its
// words as long as its options are read. Returning or moving one is fine, because a moved vector
// hands over its strings where they stand, but a copy's options would still point into the
// original.
struct Parsed {
    std::vector<std::string> words; // the options point into these
    CommandLine result;
    UnzibOptions options;
    std::string complaint;
};

Parsed parse(const std::vector<std::string>& words) {
    Parsed parsed;
    parsed.words = words;
    // Inserted before any pointer is taken, since an insert can move the strings. With it an empty
    // word list still gives an argc of 1.
    parsed.words.insert(parsed.words.begin(), "unzib");
    std::vector<char*> argv;
    for (auto& word : parsed.words)
        argv.push_back(word.data());
    char complaint[200];
    parsed.result = parse_command_line(static_cast<int>(argv.size()), argv.data(), parsed.options,
                                       complaint, sizeof complaint);
    // Read after every result, so the parser has to leave a terminated string even when it has
    // nothing to complain about.
    parsed.complaint = complaint;
    return parsed;
}

// Options may stand before or between the names and may share one dash, as in -fr. A lone - is a
// name, and after -- even -t and -f are names.
TEST(CommandLine, OptionsAndNames) {
    struct Case {
        std::vector<std::string> words;
        bool test_only, force, raw;
        const char* packed;
        const char* output; // nullptr: none
    } cases[] = {
        {{"BELL.WAZ"}, false, false, false, "BELL.WAZ", nullptr},
        {{"-t", "BELL.WAZ"}, true, false, false, "BELL.WAZ", nullptr},
        {{"-f", "-r", "BELL.WAZ", "OUT"}, false, true, true, "BELL.WAZ", "OUT"},
        {{"-fr", "BELL.WAZ", "-"}, false, true, true, "BELL.WAZ", "-"},
        {{"BELL.WAZ", "-f", "OUT"}, false, true, false, "BELL.WAZ", "OUT"},
        {{"--", "-t", "-f"}, false, false, false, "-t", "-f"},
    };
    for (const auto& c : cases) {
        Parsed p = parse(c.words);
        std::string line = c.words[0];
        // Stops the whole test at the first failure, as the options mean nothing after a line that
        // was not accepted.
        ASSERT_EQ(p.result, CommandLine::run) << line << ": " << p.complaint;
        EXPECT_EQ(p.options.test_only, c.test_only) << line;
        EXPECT_EQ(p.options.force, c.force) << line;
        EXPECT_EQ(p.options.raw, c.raw) << line;
        EXPECT_STREQ(p.options.packed_name, c.packed) << line;
        if (c.output)
            EXPECT_STREQ(p.options.output_name, c.output) << line;
        else
            EXPECT_EQ(p.options.output_name, nullptr) << line;
    }
}

// Help wins even behind other words. A bad letter in a group is named alone, so -tx gives -x,
// while a bad long option is quoted whole.
TEST(CommandLine, HelpVersionAndWrongLines) {
    struct Case {
        std::vector<std::string> words;
        CommandLine result;
        const char* complaint;
    } cases[] = {
        {{"-h"}, CommandLine::help, ""},
        {{"--help"}, CommandLine::help, ""},
        {{"-t", "X", "--help"}, CommandLine::help, ""},
        {{"--version"}, CommandLine::version, ""},
        {{}, CommandLine::wrong, "no packed file named"},
        {{"-t"}, CommandLine::wrong, "no packed file named"},
        {{"-x", "X"}, CommandLine::wrong, "unknown option -x"},
        {{"-tx", "X"}, CommandLine::wrong, "unknown option -x"},
        {{"--test", "X"}, CommandLine::wrong, "unknown option --test"},
        {{"A", "B", "C"}, CommandLine::wrong, "too many names: C"},
        {{"-t", "A", "B"}, CommandLine::wrong, "-t writes nothing, so it takes no OUTPUT"},
    };
    for (const auto& c : cases) {
        Parsed p = parse(c.words);
        // One case has no words at all, so words[0] may not be read for it.
        std::string line = c.words.empty() ? "(nothing)" : c.words[0];
        EXPECT_EQ(p.result, c.result) << line;
        EXPECT_EQ(p.complaint, c.complaint) << line;
    }
}

// Only a dot inside the last component counts: a.b/BELL keeps its folder's dot and gains .WAV. A
// leading dot starts no extension, and a trailing one is replaced, not doubled.
TEST(OutputName, TheExtensionOfTheLastComponentBecomesWav) {
    struct Case {
        const char* packed;
        const char* output;
    } cases[] = {
        {"BELL.WAZ", "BELL.WAV"},   {"sounds/BELL.WAZ", "sounds/BELL.WAV"},
        {"BELL", "BELL.WAV"},       {"a.b/BELL", "a.b/BELL.WAV"},
        {"A.TAR.WAZ", "A.TAR.WAV"}, {".hidden", ".hidden.WAV"},
        {"BELL.", "BELL.WAV"},
    };
    for (const auto& c : cases) {
        char output[64];
        ASSERT_TRUE(replace_extension(output, sizeof output, c.packed, ".WAV")) << c.packed;
        EXPECT_STREQ(output, c.output) << c.packed;
    }
    // LONGNAME.WAV needs 13 bytes with its terminator, so 8 must be refused.
    char small[8];
    EXPECT_FALSE(replace_extension(small, sizeof small, "LONGNAME.WAZ", ".WAV"));
}

} // namespace
