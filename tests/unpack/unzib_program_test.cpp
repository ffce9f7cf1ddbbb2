// unzib as a user meets it: files in a folder, the lines it prints and its exit status.
#include "program_harness.h"
#include "reader_harness.h"

#include <gtest/gtest.h>
#include <zib.h>

using namespace zib;

namespace {

// The tests fill a temporary folder with packed bytes built in memory, run the built unzib there,
// and compare its exit status, its two output streams and the files left behind. Two small
// samples, bell() for sounds and ab_file() for files, are the base: tests use them whole, cut them
// short or patch a byte. What they unpack to is written out by hand, so no second unpacker is
// involved. Status 0 stands for success, 1 for a file that was refused, and 2 for a wrong command
// line.
const std::string UNZIB = UNZIB_PATH;
// unzib --version gives the version of zib.h.
const std::string VERSION_LINE = "unzib " + std::to_string(ZIB_VERSION_MAJOR) + "." +
                                 std::to_string(ZIB_VERSION_MINOR) + "." +
                                 std::to_string(ZIB_VERSION_PATCH);

// "BELL.WAZ": six samples coded with one escape.
const Bytes BELL_SAMPLES = hex("10 12 11 11 30 2E");
// The body opens with the raw sample 10; half bytes follow, low half first: 2, 8, 0, F, 0, 3, 9
// and a filler 0. Here 2 adds two (12), 8 takes one off (11), 0 repeats (11), F is the escape
// whose next two halves give 30, and 9 takes two off (2E). A change to this body needs the
// matching change in BELL_SAMPLES.
Bytes bell() {
    return packed_sound(0, 11025, 6, hex("10 82 F0 30 09"));
}
// Flag byte 03 marks two literals, 41 and 42, then a pair. The pair EE F5 reads from ring position
// FEE (4078), where the first literal went, for 5 + 3 = 8 bytes, so it also copies bytes that it
// has just written itself: 2 + 8 = 10 bytes. With the 8 bytes of header the file is 13 bytes long.
Bytes ab_file() {
    return packed_file(10, hex("03 41 42 EE F5"));
}

Bytes wave_of(uint16_t rate, const Bytes& samples) {
    uint8_t header[WAVE_HEADER_SIZE];
    make_wave_header(header, rate, static_cast<uint32_t>(samples.size()));
    Bytes bytes;
    append(bytes, header, WAVE_HEADER_SIZE);
    append(bytes, samples.data(), samples.size());
    // RIFF chunks are padded to an even length. The six samples of BELL need no pad byte.
    if (samples.size() & 1) bytes.push_back(0);
    return bytes;
}

TEST(UnzibTest, PrintsOneLinePerKindAndWritesNothing) {
    Folder dir;
    dir.put("BELL.WAZ", bell());
    dir.put("STORED.WAZ", packed_sound(1, 22050, 3, hex("80 81 82")));
    // A count of -1 with an empty body is valid and is reported as 0 samples.
    dir.put("EMPTY.WAZ", packed_sound(0, 11025, -1, Bytes()));
    dir.put("AB.TXZ", ab_file());
    struct Case {
        const char* name;
        const char* line;
    } cases[] = {
        {"BELL.WAZ", "BELL.WAZ: ok, packed sound, 11025 Hz, 6 samples, coded, 1 escapes\n"},
        {"STORED.WAZ", "STORED.WAZ: ok, packed sound, 22050 Hz, 3 samples, stored\n"},
        {"EMPTY.WAZ", "EMPTY.WAZ: ok, packed sound, 11025 Hz, 0 samples, coded, 0 escapes\n"},
        {"AB.TXZ", "AB.TXZ: ok, packed file, 10 bytes\n"},
    };
    for (const auto& c : cases) {
        Ran ran = dir.run(UNZIB, {"-t", c.name});
        EXPECT_EQ(ran.status, 0) << c.name << ran.err;
        EXPECT_EQ(ran.out, c.line);
        // What the verdict proves, beside it.
        EXPECT_EQ(ran.err, "unzib: ok: every rule of the format holds; the format carries no "
                           "checksum, so changed bytes can pass (zib pack --manifest records "
                           "checksums, zib test --manifest checks them)\n");
    }
    // Just the four inputs are there, so -t left no .WAV behind.
    EXPECT_EQ(dir.names(),
              (std::vector<std::string>{"AB.TXZ", "BELL.WAZ", "EMPTY.WAZ", "STORED.WAZ"}));
}

TEST(UnzibTest, APackedSoundBecomesAWaveFileBesideIt) {
    Folder dir;
    fs::create_directory(dir.path / "sounds");
    dir.put("sounds/BELL.WAZ", bell());
    // The output name keeps the folder of the input, so the wave file lands in sounds and not in
    // the folder that unzib runs in.
    Ran ran = dir.run(UNZIB, {"sounds/BELL.WAZ"});
    EXPECT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(ran.out + ran.err, "");
    EXPECT_EQ(dir.get("sounds/BELL.WAV"), wave_of(11025, BELL_SAMPLES));

    // With -r the output is the bare samples, without the wave header.
    ran = dir.run(UNZIB, {"-r", "sounds/BELL.WAZ", "BELL.SOU"});
    EXPECT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(dir.get("BELL.SOU"), BELL_SAMPLES);
}

TEST(UnzibTest, APackedFileUnpacksToItsBytesAndNeedsOutputOrTest) {
    Folder dir;
    dir.put("AB.TXZ", ab_file());
    Ran ran = dir.run(UNZIB, {"AB.TXZ", "AB.TXT"});
    EXPECT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(dir.get("AB.TXT"), text_bytes("ABABABABAB"));

    ran = dir.run(UNZIB, {"AB.TXZ", "-"});
    EXPECT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(ran.out, "ABABABABAB");

    ran = dir.run(UNZIB, {"AB.TXZ"});
    EXPECT_EQ(ran.status, 2);
    EXPECT_EQ(ran.out, "");
    // Only the first line is compared, newline included. Without any newline npos + 1 wraps to 0,
    // and the empty text fails the comparison.
    EXPECT_EQ(ran.err.substr(0, ran.err.find('\n') + 1),
              "unzib: AB.TXZ: a packed file does not record its name: give OUTPUT, or -t\n");
    EXPECT_NE(ran.err.find("Usage: unzib [-t] [-f] [-r] PACKED [OUTPUT]"), std::string::npos);
}

TEST(UnzibTest, NeverOverwritesWithoutForceNorWritesOntoItsInput) {
    Folder dir;
    dir.put("BELL.WAZ", bell());
    dir.put("BELL.WAV", text_bytes("keep me"));
    Ran ran = dir.run(UNZIB, {"BELL.WAZ"});
    EXPECT_EQ(ran.status, 1);
    EXPECT_EQ(ran.err, "unzib: BELL.WAV: already exists; not overwritten (use -f)\n");
    EXPECT_EQ(dir.get("BELL.WAV"), text_bytes("keep me"));

    ran = dir.run(UNZIB, {"-f", "BELL.WAZ"});
    EXPECT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(dir.get("BELL.WAV"), wave_of(11025, BELL_SAMPLES));

    // A packed sound named .WAV would unpack onto itself; so would a name given twice or a link.
    dir.put("SELF.WAV", bell());
    // LINK reaches the same file by another name, so comparing names alone would not catch it.
    make_link("BELL.WAZ", dir.path / "LINK");
    struct Case {
        const char* arguments;
        const char* message;
    } cases[] = {
        {"-f SELF.WAV", "unzib: SELF.WAV: is the packed file itself; nothing written\n"},
        {"-f BELL.WAZ BELL.WAZ", "unzib: BELL.WAZ: is the packed file itself; nothing written\n"},
        {"-f BELL.WAZ LINK", "unzib: LINK: is the packed file itself; nothing written\n"},
    };
    // Each case passes -f, so it is the check for the input itself that refuses, not the one for
    // existing outputs.
    for (const auto& c : cases) {
        ran = dir.run(UNZIB, words(c.arguments));
        EXPECT_EQ(ran.status, 1) << c.arguments;
        EXPECT_EQ(ran.err, c.message);
    }
    EXPECT_EQ(dir.get("SELF.WAV"), bell());
    EXPECT_EQ(dir.get("BELL.WAZ"), bell());
}

TEST(UnzibTest, ABadPackedFileLeavesNoOutputAndKeepsAnExistingOne) {
    Folder dir;
    // Without its last byte 09 the body loses the half byte 9, which codes the sixth sample, so
    // five of six can be read.
    Bytes cut = bell();
    cut.pop_back();
    dir.put("CUT.WAZ", cut);
    dir.put("OLD.WAV", text_bytes("old"));
    Ran ran = dir.run(UNZIB, {"CUT.WAZ"});
    EXPECT_EQ(ran.status, 1);
    EXPECT_EQ(ran.err, "unzib: CUT.WAZ: the body ends after 5 of 6 samples\n");
    // Even with -f the old output may go only once the whole input has proved good.
    ran = dir.run(UNZIB, {"-f", "CUT.WAZ", "OLD.WAV"});
    EXPECT_EQ(ran.status, 1);
    EXPECT_EQ(dir.get("OLD.WAV"), text_bytes("old"));
    ran = dir.run(UNZIB, {"-t", "CUT.WAZ"});
    EXPECT_EQ(ran.status, 1);
    EXPECT_EQ(ran.out, "");
    // No output and no temporary file left behind.
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"CUT.WAZ", "OLD.WAV"}));
}

TEST(UnzibTest, BrokenFilesGetTheirMessageAndStatusOne) {
    Folder dir;
    Bytes cut = ab_file();
    cut.resize(cut.size() - 2);
    Bytes trailing = ab_file();
    trailing.push_back(0);
    // Byte 4 of the header holds the packed length. Raising it from 13 to 14 makes the extra byte
    // belong to the file, so unzib meets it as data behind the last item and not as a wrong
    // length.
    trailing[4] = static_cast<uint8_t>(trailing.size());
    // FLAGS has one literal, but 81 also sets bit 7, for an item that does not exist. AHEAD opens
    // with a pair, before anything was written to the ring. HALF is the body of bell() with F in
    // place of the filler 0.
    struct Case {
        const char* name;
        Bytes bytes;
        const char* message;
    } cases[] = {
        {"EMPTY", Bytes(), "not a packed file"},
        {"CUT.TXZ", cut, "truncated: it ends after 11 of 13 bytes"},
        {"NEG.TXZ", packed_file(-5, Bytes()), "negative unpacked size -5"},
        {"LONG.TXZ", trailing, "1 bytes left behind the last item"},
        {"FLAGS.TXZ", packed_file(1, hex("81 41")),
         "flag bits of missing items are not 0 (last flag byte 81)"},
        {"AHEAD.TXZ", packed_file(3, hex("00 EE F0")),
         "a pair at byte 0 reads ring position 4078, which holds no byte yet"},
        {"HALF.WAZ", packed_sound(0, 11025, 6, hex("10 82 F0 30 F9")),
         "the last half byte is not 0 (last byte F9)"},
    };
    for (const auto& c : cases) {
        dir.put(c.name, c.bytes);
        std::string name = c.name;
        // The message must be the same whether the file is tested, unpacked or unpacked with
        // force, and OUT must not appear in any of the three.
        for (const std::string& arguments : {"-t " + name, name + " OUT", "-f " + name + " OUT"}) {
            Ran ran = dir.run(UNZIB, words(arguments));
            EXPECT_EQ(ran.status, 1) << arguments;
            EXPECT_EQ(ran.err, std::string("unzib: ") + c.name + ": " + c.message + "\n")
                << arguments;
            EXPECT_FALSE(dir.has("OUT")) << arguments;
        }
    }
}

TEST(UnzibTest, FilesThatCannotBeReadOrWritten) {
    Folder dir;
    dir.put("AB.TXZ", ab_file());
    fs::create_directory(dir.path / "folder");
    struct Case {
        const char* arguments;
        const char* message;
    } cases[] = {
        {"MISSING.TXZ OUT", "unzib: MISSING.TXZ: cannot open: No such file or directory\n"},
        {"folder OUT", "unzib: folder: not a regular file\n"},
        {"AB.TXZ folder", "unzib: folder: is a folder; nothing written\n"},
        {"AB.TXZ nowhere/OUT", "unzib: nowhere/OUT: cannot create: No such file or directory\n"},
    };
    // A missing folder in the output name is an error: unzib does not create it.
    for (const auto& c : cases) {
        Ran ran = dir.run(UNZIB, words(c.arguments));
        EXPECT_EQ(ran.status, 1) << c.arguments;
        EXPECT_EQ(ran.err, c.message) << c.arguments;
    }
}

TEST(UnzibTest, CommandLineStatuses) {
    Folder dir;
    struct Case {
        const char* arguments;
        int status;
        const char* first_line; // of standard output for 0, of standard error otherwise
    } cases[] = {
        {"--help", 0, "Usage: unzib [-t] [-f] [-r] PACKED [OUTPUT]"},
        {"-h", 0, "Usage: unzib [-t] [-f] [-r] PACKED [OUTPUT]"},
        {"--version", 0, VERSION_LINE.c_str()},
        {"", 2, "unzib: no packed file named"},
        {"-q X", 2, "unzib: unknown option -q"},
        {"A B C", 2, "unzib: too many names: C"},
        {"-t A B", 2, "unzib: -t writes nothing, so it takes no OUTPUT"},
    };
    for (const auto& c : cases) {
        Ran ran = dir.run(UNZIB, words(c.arguments));
        EXPECT_EQ(ran.status, c.status) << c.arguments;
        // Help and version count as results and go to standard output; complaints go to standard
        // error.
        const std::string& text = c.status == 0 ? ran.out : ran.err;
        EXPECT_EQ(text.substr(0, text.find('\n')), c.first_line) << c.arguments;
        if (c.status == 2) {
            EXPECT_NE(ran.err.find("Try 'unzib --help'"), std::string::npos) << c.arguments;
        }
    }
}

} // namespace
