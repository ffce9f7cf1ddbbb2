// zibfile as users meet it: the built program run in a temporary folder, with its files,
// console text and exit status checked.
#include "coding_support.h"
#include "lzss_format.h"
#include "program_harness.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sys/stat.h>
#ifndef _WIN32
#include <sys/sysmacros.h>
#include <unistd.h>
#endif

using namespace zib;

namespace {

// Starts the built program in temporary folders and checks what a user can see: exit status,
// console text, the names left in the folder and the packed bytes. Each test puts its input into a
// folder, runs the program there and compares the console with text built from the same names.
// Packed files are judged by their header and by a decoder that shares no code with the coder, or
// by the stream that the coder gives in memory. Refusals must also leave the folder as it was.
const std::string ZIBFILE = ZIBFILE_PATH;

// Runs zibfile in `folder` with `args`; `answer` is its whole standard input (empty: at its end).
Ran zibfile(const Folder& folder, const std::vector<std::string>& args,
            const std::string& answer = "") {
    return folder.run(ZIBFILE, args, {.input = answer});
}

// Reads four bytes from `at` on, so callers first make sure that the whole header is there.
uint32_t le32_at(const Bytes& bytes, std::size_t at) {
    return get_le32(&bytes[at]);
}

// The console of a complete run of `input_name` into `output_name`.
std::string zibing(const std::string& input_name, const std::string& output_name) {
    // The program puts no blank or line end between the dots and "into", so both halves stand on
    // one line.
    return "ZIBing " + input_name + "..." + "into " + output_name + "\n";
}

// A packed file's header describes its stream, and the stream decodes to the input.
void expect_packed(const Bytes& packed, const Bytes& input) {
    // Stops this helper before the header reads below could run past a short file. The calling
    // test itself goes on, as a fatal check returns only from the function it stands in.
    ASSERT_GE(packed.size(), FILE_HEADER_SIZE);
    EXPECT_EQ(le32_at(packed, 0), input.size());
    // The second header word counts the whole file, header included: one literal gives 8 + 2 = 10.
    EXPECT_EQ(le32_at(packed, 4), packed.size());
    Bytes stream(packed.begin() + FILE_HEADER_SIZE, packed.end());
    EXPECT_TRUE(lzss_decode(stream, input.size()) == input);
}

TEST(ZibfileRun, EmptyInputGivesTheEightByteHeaderOnly) {
    Folder box;
    box.put("empty.dat", Bytes{});
    Ran result = zibfile(box, {"empty.dat"});
    EXPECT_EQ(result.status, 0);
    // The size report is absent for an empty input; the console ends after its first line.
    EXPECT_EQ(result.out, zibing("empty.dat", "empty.daZ"));
    EXPECT_EQ(hex_text(box.get("empty.daZ")), "00 00 00 00 08 00 00 00");
}

TEST(ZibfileRun, OneByteWholeConsoleAndFile) {
    Folder box;
    box.put("A.TXT", text_bytes("A"));
    Ran result = zibfile(box, {"A.TXT"});
    EXPECT_EQ(result.status, 0);
    // The count is padded to 12 places and ends in a carriage return, so the next text overwrites
    // it on a terminal. One byte becomes two, a flag byte and the literal, hence 100 - 2 * 100 / 1
    // = -100 percent saved.
    EXPECT_EQ(result.out, zibing("A.TXT", "A.TXZ") +
                              "           1\rSize In : 1 bytes\nSize Out: 2 bytes\n"
                              "Saved   : -100%\n");
    // Size 1, file length 10, then flag byte 01, whose lowest bit marks the first item as a
    // literal, and 41 for the letter A.
    EXPECT_EQ(hex_text(box.get("A.TXZ")), "01 00 00 00 0A 00 00 00 01 41");
}

// 1,300,000 bytes in all: text, bytes with few repeats, a long run of zeros and other text, so
// that one stream passes through very different kinds of data.
Bytes large_mixed_input() {
    Bytes input = word_text(600000);
    for (const Bytes& part : {varied_bytes(200000, 8), Bytes(100000, 0), word_text(400000, 9)})
        input.insert(input.end(), part.begin(), part.end());
    return input;
}

// The program prints its progress line exactly where the coder reports a count, the size report
// from the coder's totals, and the stream that the coder gives in memory on one thread, small
// inputs and ones of many of the ranked coder's blocks alike.
TEST(ZibfileRun, ConsoleShowsTheCountsTheCoderReports) {
    const Bytes inputs[] = {word_text(5000),  varied_bytes(4500), literal_only_bytes(3000),
                            Bytes(3000, 'a'), word_text(70000),   large_mixed_input()};
    for (const Bytes& input : inputs) {
        Folder box;
        box.put("in.bin", input);
        Ran result = zibfile(box, {"in.bin", "out"});
        EXPECT_EQ(result.status, 0);
        auto state = std::make_unique<LzssState>();
        // Coding in memory yields both the expected stream and the reports, and leaves in `state`
        // the totals used for the size lines below.
        Coding coding = code_in_memory(*state, input);
        std::string expected = zibing("in.bin", "out");
        char line[64];
        for (uint64_t count : coding.reports) {
            std::snprintf(line, sizeof line, "%12ld\r", static_cast<long>(count));
            expected += line;
        }
        // The division needs a nonempty input, which all the cases are. It rounds down, and a
        // stream longer than its input makes the unsigned difference wrap, which the cast to long
        // turns negative again: 3000 literals take 375 flag bytes, 3375 in all, so 100 - 112 gives
        // -12.
        uint64_t saved = 100 - (state->size_out * 100) / state->size_in;
        expected += "Size In : " + std::to_string(state->size_in) + " bytes\n";
        expected += "Size Out: " + std::to_string(state->size_out) + " bytes\n";
        expected += "Saved   : " + std::to_string(static_cast<long>(saved)) + "%\n";
        EXPECT_EQ(result.out, expected) << input.size();
        Bytes packed = box.get("out");
        ASSERT_GE(packed.size(), FILE_HEADER_SIZE);
        EXPECT_EQ(Bytes(packed.begin() + FILE_HEADER_SIZE, packed.end()), coding.stream);
    }
}

// The sizes have different bytes in each place they fill, so a swapped order would show: 1000 is
// 0x3E8, 258 is 0x102, and 70000 is 0x11170, which reaches into the third byte.
TEST(ZibfileRun, HeaderIsLittleEndian) {
    struct Case {
        std::size_t size;
        const char* first_four;
    } cases[] = {{1000, "E8 03 00 00"}, {258, "02 01 00 00"}, {70000, "70 11 01 00"}};
    for (const auto& c : cases) {
        Folder box;
        Bytes input = varied_bytes(c.size);
        box.put("in.bin", input);
        ASSERT_EQ(zibfile(box, {"in.bin"}).status, 0) << c.size;
        Bytes packed = box.get("in.biZ");
        EXPECT_EQ(hex_text(Bytes(packed.begin(), packed.begin() + 4)), c.first_four);
        expect_packed(packed, input);
    }
}

// Here the decoder has the last word, not a second run of the coder, so a mistake in the coder
// itself would show too. The binary input turns from bytes with few repeats to 30000 zeros within
// one stream.
TEST(ZibfileRun, LargerInputsRoundTrip) {
    Folder box;
    Bytes text = word_text(400000);
    Bytes binary = varied_bytes(100000, 5);
    binary.insert(binary.end(), 30000, 0);
    box.put("text.txt", text);
    box.put("binary.bin", binary);
    ASSERT_EQ(zibfile(box, {"text.txt"}).status, 0);
    ASSERT_EQ(zibfile(box, {"binary.bin"}).status, 0);
    expect_packed(box.get("text.txZ"), text);
    expect_packed(box.get("binary.biZ"), binary);
}

// With one argument the output name is the input name with its last character replaced by Z,
// whether or not there is an extension: NOTES gives NOTEZ, and X gives just Z. A second argument
// is taken as it stands, and a third has no effect. A leading dash does not make an option.
TEST(ZibfileRun, OutputNames) {
    struct Case {
        std::vector<std::string> args;
        std::string input, output;
    } cases[] = {
        {{"REPORT.TXT"}, "REPORT.TXT", "REPORT.TXZ"},
        {{"data.bin"}, "data.bin", "data.biZ"},
        {{"NOTES"}, "NOTES", "NOTEZ"},
        {{"X"}, "X", "Z"},
        {{"-data"}, "-data", "-datZ"},
        {{"in.txt", "Packed.Out"}, "in.txt", "Packed.Out"},
        {{"in.txt", "out.txt", "third.txt"}, "in.txt", "out.txt"},
    };
    for (const auto& c : cases) {
        Folder box;
        Bytes input = text_bytes("hello hello hello");
        box.put(c.input, input);
        Ran result = zibfile(box, c.args);
        EXPECT_EQ(result.status, 0) << c.output;
        // Searching backwards from position 0 can match only at the start, so this is a test for a
        // prefix; progress and sizes follow it.
        EXPECT_EQ(result.out.rfind(zibing(c.input, c.output), 0), 0u) << result.out;
        EXPECT_EQ(box.names().size(), 2u) << c.output; // the input and its packed file
        expect_packed(box.get(c.output), input);
    }
}

// A name that begins with a slash is a path, not an option.
TEST(ZibfileRun, SlashBeginsAName) {
    Folder box;
    // The whole path is given, and just its last character changes, so the packed file lands
    // beside the input.
    box.put("in.txt", text_bytes("slash"));
    std::string input = (box.path / "in.txt").string();
    std::string output = (box.path / "in.txZ").string();
    Ran result = zibfile(box, {input});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out.rfind(zibing(input, output), 0), 0u) << result.out;
    expect_packed(box.get("in.txZ"), text_bytes("slash"));
}

// The old output is far longer than the new one, which takes 8 + 1 + 3 = 12 bytes. If the old tail
// stayed, the length in the header would no longer equal the file's size.
TEST(ZibfileRun, ExistingOutputIsReplaced) {
    Folder box;
    box.put("in.txt", text_bytes("abc"));
    box.put("in.txZ", varied_bytes(5000));
    ASSERT_EQ(zibfile(box, {"in.txt"}).status, 0);
    expect_packed(box.get("in.txZ"), text_bytes("abc"));
}

// Things that are not regular files must be turned away at the measuring step. Opening a pipe
// without a writer would normally block the run, and /dev/zero has no end to read to. An empty
// argument still counts as a name and does not bring up the prompt.
TEST(ZibfileRun, InputsThatCannotBeMeasured) {
    Folder box;
    fs::create_directory(box.path / "folder");
#ifdef _WIN32
    box.put("pipe", text_bytes("")); // stands in for the FIFO, as the names are checked
#else
    ASSERT_EQ(mkfifo((box.path / "pipe").c_str(), 0644), 0);
#endif
    struct Case {
        std::vector<std::string> args;
        std::string console;
    } cases[] = {
        {{"missing.txt"}, "Can't open file missing.txt to get size.\n"},
        {{"-?"}, "Can't open file -? to get size.\n"},
        {{""}, "Can't open file  to get size.\n"},
        {{"folder"}, "Can't open file folder to get size.\n"},
#ifdef _WIN32
        {{"NUL", "nul.out"}, "Can't open file NUL to get size.\n"},
#else
        {{"pipe"}, "Can't open file pipe to get size.\n"},
        {{"/dev/zero", "zero.out"}, "Can't open file /dev/zero to get size.\n"},
#endif
    };
    // One folder serves all the cases, since a refused run must leave nothing behind. The device
    // cases name an output without a path, so a file made by mistake would show up in this
    // listing.
    for (const auto& c : cases) {
        Ran result = zibfile(box, c.args);
        EXPECT_EQ(result.status, 1) << c.console;
        EXPECT_EQ(result.out, c.console);
        EXPECT_EQ(box.names(), (std::vector<std::string>{"folder", "pipe"})) << c.console;
    }
}

// Without arguments the program asks for the input name and derives the output name from it. The
// prompt has no line end, so the next message follows on the same line. Blanks belong to the name,
// a missing line end is accepted, and an empty answer ends the run with status 1 and no further
// message.
TEST(ZibfileRun, Prompt) {
    struct Case {
        const char* name;
        std::string answer;
        int status;
        std::string console;
    } cases[] = {
        {"typed name", "my file.txt\n", 0,
         "Enter input file name: " + zibing("my file.txt", "my file.txZ")},
        {"answer at the end of input", "my file.txt", 0,
         "Enter input file name: " + zibing("my file.txt", "my file.txZ")},
        {"only the first line", "my file.txt\nother.txt\n", 0,
         "Enter input file name: " + zibing("my file.txt", "my file.txZ")},
        {"empty answer", "\n", 1, "Enter input file name: "},
        {"end of input", "", 1, "Enter input file name: "},
        {"missing file", "nothing here\n", 1,
         "Enter input file name: Can't open file nothing here to get size.\n"},
    };
    for (const auto& c : cases) {
        Folder box;
        box.put("my file.txt", text_bytes("my file my file my file"));
        Ran result = zibfile(box, {}, c.answer);
        EXPECT_EQ(result.status, c.status) << c.name;
        // A successful run goes on to print progress and sizes, so just the beginning is compared
        // here; a failed run must match in full, which is checked below.
        EXPECT_EQ(result.out.substr(0, c.console.size()), c.console) << c.name;
        if (c.status == 0) {
            expect_packed(box.get("my file.txZ"), text_bytes("my file my file my file"));
        } else {
            EXPECT_EQ(result.out, c.console) << c.name;
            EXPECT_EQ(box.names(), std::vector<std::string>{"my file.txt"}) << c.name;
        }
    }
}

// The 100-character input does not exist, yet the console complains of its length, so the length
// is checked before the file is measured. The second case shows that a good input does not help a
// long output name: not even the first console line appears.
TEST(ZibfileRun, NamesLongerThan99CharactersAreRefused) {
    std::string long_name(100, 'n');
    std::string refusal = "Name too long (at most 99 characters): " + long_name + "\n";
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string answer;
        std::string console;
    } cases[] = {
        {"input", {long_name}, "", refusal},
        {"output", {"in.txt", long_name}, "", refusal},
        {"prompt", {}, long_name + "\n", "Enter input file name: " + refusal},
    };
    for (const auto& c : cases) {
        Folder box;
        box.put("in.txt", text_bytes("abc"));
        Ran result = zibfile(box, c.args, c.answer);
        EXPECT_EQ(result.status, 1) << c.name;
        EXPECT_EQ(result.out, c.console) << c.name;
        EXPECT_EQ(box.names(), std::vector<std::string>{"in.txt"}) << c.name;
    }
}

// The longest name allowed. Its output name is just as long, as one character is replaced and none
// added, so it passes the same limit.
TEST(ZibfileRun, NameOf99CharactersIsPacked) {
    Folder box;
    std::string name(99, 'm');
    box.put(name, text_bytes("abc"));
    Ran result = zibfile(box, {name});
    EXPECT_EQ(result.status, 0);
    expect_packed(box.get(name.substr(0, 98) + "Z"), text_bytes("abc"));
}

// A name ending in Z is its own derived output name. The other path and the links differ as text
// but lead to the same file, so comparing names alone would not catch them.
TEST(ZibfileRun, OutputThatIsTheInputIsRefused) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string output;
    } cases[] = {
        {"derived name of a name ending in Z", {"data.biZ"}, "data.biZ"},
        {"same name twice", {"data.biZ", "data.biZ"}, "data.biZ"},
        {"another path", {"data.biZ", "./data.biZ"}, "./data.biZ"},
        {"hard link", {"data.biZ", "hard"}, "hard"},
        {"symbolic link", {"data.biZ", "soft"}, "soft"},
        {"link given as input", {"soft", "data.biZ"}, "data.biZ"},
    };
    for (const auto& c : cases) {
        Folder box;
        Bytes input = varied_bytes(3000);
        box.put("data.biZ", input);
        fs::create_hard_link(box.path / "data.biZ", box.path / "hard");
        make_link("data.biZ", box.path / "soft");
        Ran result = zibfile(box, c.args);
        EXPECT_EQ(result.status, 1) << c.name;
        EXPECT_EQ(result.out, "Output file " + c.output + " is the input file; nothing written.\n")
            << c.name;
        // Opening the output for writing would already have emptied the input, so the refusal has
        // to come before that.
        EXPECT_TRUE(box.get("data.biZ") == input) << c.name;
    }
}

TEST(ZibfileRun, OutputThatCannotBeOpened) {
    Folder box;
    fs::create_directory(box.path / "folder");
    box.put("in.txt", text_bytes("abc"));
    // The first name lies in a folder that does not exist, the second is a folder itself. The
    // error is the whole console text, so the output is opened before the "ZIBing" line is
    // printed.
    for (std::string output : {"no/such/folder/out", "folder"}) {
        Ran result = zibfile(box, {"in.txt", output});
        EXPECT_EQ(result.status, 1) << output;
        EXPECT_EQ(result.out, "Can't open output file: " + output + "\n");
        EXPECT_EQ(box.names(), (std::vector<std::string>{"folder", "in.txt"}));
        EXPECT_EQ(box.get("in.txt"), text_bytes("abc"));
    }
}

TEST(ZibfileRun, FailedWritesAreReported) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows has no device nodes to make";
#else
    // Only root may make the device node. Opening it works, but on Linux writes to it fail as on a
    // full disk, so the run gets as far as the first console line and fails later.
    if (::geteuid() != 0) GTEST_SKIP() << "making device nodes needs root";
    Folder box;
    box.put("in.txt", word_text(20000));
    // The folder's own full device.
    ASSERT_EQ(::mknod((box.path / "full").c_str(), S_IFCHR | 0666, makedev(1, 7)), 0);
    Ran result = zibfile(box, {"in.txt", "full"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out.rfind(zibing("in.txt", "full"), 0), 0u);
    std::string last_line = "Can't write output file: full\n";
    // Keeps the unsigned subtraction below from wrapping when the console text is shorter than the
    // expected line.
    ASSERT_GE(result.out.size(), last_line.size());
    EXPECT_EQ(result.out.substr(result.out.size() - last_line.size()), last_line);
#endif
}

// A read that fails for another reason than the end of the input: the memory file of the
// program itself has length 0 and cannot be read at offset 0.
TEST(ZibfileRun, FailedReadsAreReported) {
    SKIP_ON_WINDOWS("/proc/self/mem");
    Folder box;
    Ran result = zibfile(box, {"/proc/self/mem", "out"});
    // Some systems refuse this file at the measuring or opening step; the read failure can't be
    // reached there, so the test is skipped.
    if (result.out == "Can't open file /proc/self/mem to get size.\n" ||
        result.out == "Can't open input file: /proc/self/mem\n")
        GTEST_SKIP() << "this system does not open /proc/self/mem";
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out,
              zibing("/proc/self/mem", "out") + "Can't read input file: /proc/self/mem\n");
}

// The header describes the stream that was written, not the length measured before: a file of
// the process table measures 0 bytes but reads as text.
TEST(ZibfileRun, HeaderGivesTheBytesTheCoderRead) {
    SKIP_ON_WINDOWS("/proc/self/status");
    Folder box;
    Ran result = zibfile(box, {"/proc/self/status", "out"});
    ASSERT_EQ(result.status, 0) << result.out;
    Bytes packed = box.get("out");
    ASSERT_GE(packed.size(), FILE_HEADER_SIZE);
    // The text describes the running process and differs from run to run, so there is no fixed
    // input to compare with. The test instead holds the header, the console and the decoded text
    // against each other.
    uint32_t unpacked_size = le32_at(packed, 0);
    EXPECT_GT(unpacked_size, 0u);
    EXPECT_EQ(le32_at(packed, 4), packed.size());
    EXPECT_NE(result.out.find("Size In : " + std::to_string(unpacked_size) + " bytes\n"),
              std::string::npos)
        << result.out;
    Bytes stream(packed.begin() + FILE_HEADER_SIZE, packed.end());
    Bytes text = lzss_decode(stream, unpacked_size);
    // The decoder stops early when the stream runs out, so equal sizes show that the stream holds
    // all the bytes the header promises.
    EXPECT_EQ(text.size(), unpacked_size);
    EXPECT_EQ(std::string(text.begin(), text.begin() + 5), "Name:");
}

TEST(ZibfileRun, InputOf2GiBIsRefusedBeforeAnyOutput) {
    Folder box;
    { std::ofstream(box.path / "huge.bin", std::ios::binary); }
    // 2147483648 bytes, the smallest size that is refused. The shift is done in uintmax_t because
    // the result does not fit a 32-bit int.
    fs::resize_file(box.path / "huge.bin", uintmax_t{1} << 31); // sparse: no disk space used
    Ran result = zibfile(box, {"huge.bin"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "Input file huge.bin is too large (2 GiB or more).\n");
    EXPECT_EQ(box.names(), std::vector<std::string>{"huge.bin"});
}

} // namespace
