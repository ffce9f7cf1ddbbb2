// The sample files of this folder run through the built programs as a user would: each sample
// is copied into a fresh folder and packed or unpacked there; the exit status, a line of the
// console text and the bytes written are checked, and every expected packed file unpacks back.
#include "program_harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

const fs::path SAMPLES = SAMPLES_DIR;
constexpr const char* ZIBVOX = ZIBVOX_PATH;
constexpr const char* ZIBFILE = ZIBFILE_PATH;
constexpr const char* UNZIB = UNZIB_PATH;

uint32_t le16(const Bytes& bytes, std::size_t at) {
    return static_cast<uint32_t>(bytes[at] | bytes[at + 1] << 8);
}

uint32_t le32(const Bytes& bytes, std::size_t at) {
    return le16(bytes, at) | le16(bytes, at + 2) << 16;
}

void copy_sample(const Folder& folder, const std::string& name, const std::string& as) {
    fs::copy_file(SAMPLES / name, folder.path / as);
}

// Whether `text` (whole lines) stands in the console; zibfile's progress line ends in a carriage
// return, which counts as a line end here.
bool shows(std::string console, const std::string& text) {
    std::replace(console.begin(), console.end(), '\r', '\n');
    return ("\n" + console).find("\n" + text) != std::string::npos;
}

// The packed sound header expected of a sound sample, and where its samples lie in the input.
struct SoundHead {
    uint32_t stored;
    uint32_t rate;
    int32_t count;
    int escapes;              // of the coded body; 0 when stored
    std::size_t first_sample; // offset of the first sample in the input file
};

struct Sample {
    const char* file;      // the sample, in this folder
    const char* program;   // what runs on it
    const char* arguments; // the command line, the sample named relative to the folder
    int status;
    const char* text;     // console text that must appear, as whole lines
    const char* output;   // the file the run writes, or nullptr when it must write none
    const char* expected; // the committed file that output must equal
    std::optional<SoundHead> sound;
};

// clang-format off
const Sample SAMPLES_TABLE[] = {
    // zibfile: the worked example, and a text that wraps the ring.
    {"cab.txt", ZIBFILE, "cab.txt", 0, "Size Out: 12 bytes\n", "cab.txZ", "cab.txZ", {}},
    {"PROSE.TXT", ZIBFILE, "PROSE.TXT", 0, "Size In : 6000 bytes\n", "PROSE.TXZ", "PROSE.TXZ", {}},
    // zibvox, one sample of each input kind.
    {"TONE.SOU", ZIBVOX, "TONE.SOU", 0, "4 clear codes.\n", "TONE.SOZ", "TONE.SOZ",
     SoundHead{0, 11025, 300, 4, 0}},
    {"PLAIN.WAV", ZIBVOX, "PLAIN.WAV", 0, "13 clear codes.\n", "PLAIN.WAZ", "PLAIN.WAZ",
     SoundHead{0, 22050, 400, 13, 44}},
    {"list.wav", ZIBVOX, "list.wav", 0, "ZIBing LIST.WAV...into LIST.WAZ\n", "LIST.WAZ",
     "LIST.WAZ", SoundHead{0, 8000, 333, 17, 70}},
    {"FMT18.WAV", ZIBVOX, "-m FMT18.WAV", 0, "Saved   : 43%\n", "FMT18.WAZ", "FMT18.WAZ",
     SoundHead{0, 16000, 256, 0, 46}},
    {"DRUM.SND", ZIBVOX, "-n DRUM.SND", 0, "ZIBing DRUM.SND...into DRUM.SNZ\n", "DRUM.SNZ",
     "DRUM.SNZ", SoundHead{1, 6000, 199, 0, 8}},
    {"HIGH.SFR", ZIBVOX, "HIGH.SFR", 0, "Size Out: 170 bytes\n", "HIGH.SFZ", "HIGH.SFZ",
     SoundHead{0, 22050, 250, 0, 18}},
    {"NOISE.SOU", ZIBVOX, "-m NOISE.SOU", 0, "194 clear codes.\n", "NOISE.SOZ", "NOISE.SOZ",
     SoundHead{1, 11025, 200, 0, 0}},
    // zibvox refuses these and leaves no packed file.
    {"STEREO.WAV", ZIBVOX, "STEREO.WAV", 1, "\n*** Number of Channels error: 2 ***\n\n",
     nullptr, nullptr, {}},
    {"WIDE.WAV", ZIBVOX, "WIDE.WAV", 1, "\n*** BitsPerSample error: 16 ***\n\n", nullptr,
     nullptr, {}},
    // unzib refuses these and writes nothing.
    {"CUT.TXZ", UNZIB, "CUT.TXZ OUT", 1,
     "unzib: CUT.TXZ: truncated: it ends after 17 of 20 bytes\n",
     nullptr, nullptr, {}},
    {"SIZE.TXZ", UNZIB, "SIZE.TXZ OUT", 1, "unzib: SIZE.TXZ: not a packed file\n", nullptr,
     nullptr, {}},
    // Sounds are no packed files, whatever their first bytes say read as sizes.
    {"HIGH.SFR", UNZIB, "HIGH.SFR OUT", 1, "unzib: HIGH.SFR: not a packed file\n", nullptr,
     nullptr, {}},
    {"PLAIN.WAV", UNZIB, "PLAIN.WAV OUT", 1, "unzib: PLAIN.WAV: not a packed file\n", nullptr,
     nullptr, {}},
    {"SHORT.TXZ", UNZIB, "SHORT.TXZ OUT", 1,
     "unzib: SHORT.TXZ: the stream ends after 14 of 20 bytes\n", nullptr, nullptr, {}},
    {"LONG.TXZ", UNZIB, "LONG.TXZ OUT", 1,
     "unzib: LONG.TXZ: 2 bytes left behind the last item\n", nullptr, nullptr, {}},
    {"FLAGS.TXZ", UNZIB, "FLAGS.TXZ OUT", 1,
     "unzib: FLAGS.TXZ: flag bits of missing items are not 0 (last flag byte 03)\n", nullptr,
     nullptr, {}},
    {"AHEAD.TXZ", UNZIB, "AHEAD.TXZ OUT", 1,
     "unzib: AHEAD.TXZ: a pair at byte 2 reads ring position 4090, which holds no byte yet\n",
     nullptr, nullptr, {}},
    {"SHORT.WAZ", UNZIB, "SHORT.WAZ OUT", 1,
     "unzib: SHORT.WAZ: the body ends after 5 of 8 samples\n", nullptr, nullptr, {}},
    {"HALF.WAZ", UNZIB, "HALF.WAZ OUT", 1,
     "unzib: HALF.WAZ: the last half byte is not 0 (last byte F1)\n", nullptr, nullptr, {}},
};
// clang-format on

std::vector<std::string> sorted(std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    return names;
}

TEST(SampleFiles, EachSampleGivesItsStatusTextAndBytes) {
    for (const Sample& s : SAMPLES_TABLE) {
        SCOPED_TRACE(std::string(s.file) + ": " + s.arguments);
        Folder folder;
        copy_sample(folder, s.file, s.file);
        Ran ran = folder.run(s.program, words(s.arguments));
        EXPECT_EQ(ran.status, s.status) << ran.console();
        EXPECT_TRUE(shows(ran.console(), s.text)) << ran.console();
        std::vector<std::string> left = {s.file};
        if (s.output) left.push_back(s.output);
        EXPECT_EQ(folder.names(), sorted(left));
        if (!s.output || !fs::exists(folder.path / s.output)) continue;
        EXPECT_EQ(read_bytes(folder.path / s.output), read_bytes(SAMPLES / s.expected));
    }
}

TEST(SampleFiles, UnzibTestsTooRefuseTheBrokenFiles) {
    for (const Sample& s : SAMPLES_TABLE) {
        if (s.program != UNZIB) continue;
        SCOPED_TRACE(s.file);
        Folder folder;
        copy_sample(folder, s.file, s.file);
        Ran ran = folder.run(UNZIB, {"-t", s.file});
        EXPECT_EQ(ran.status, 1);
        EXPECT_EQ(ran.console(), s.text);
        EXPECT_EQ(folder.names(), std::vector<std::string>{s.file});
    }
}

TEST(SampleFiles, ExpectedSoundsHaveTheirHeaderAndBodyLength) {
    for (const Sample& s : SAMPLES_TABLE) {
        if (!s.sound) continue;
        SCOPED_TRACE(s.expected);
        const SoundHead& head = *s.sound;
        Bytes packed = read_bytes(SAMPLES / s.expected);
        ASSERT_GE(packed.size(), 44u);
        EXPECT_EQ(le16(packed, 0), head.stored);
        EXPECT_EQ(le16(packed, 2), head.rate);
        EXPECT_EQ(static_cast<int32_t>(le32(packed, 4)), head.count);
        EXPECT_EQ(std::string(packed.begin() + 8, packed.begin() + 12), "Vexo");
        EXPECT_TRUE(std::all_of(packed.begin() + 12, packed.begin() + 44,
                                [](uint8_t b) { return b == 0; }));
        // Stored: the samples themselves. Coded: count + 1 + 2 * escapes half bytes.
        std::size_t body = head.stored
                               ? static_cast<std::size_t>(head.count)
                               : static_cast<std::size_t>(head.count + 2 + 2 * head.escapes) / 2;
        EXPECT_EQ(packed.size(), 44 + body);
        // A stored body is the input's samples as they are.
        if (head.stored) {
            Bytes input = read_bytes(SAMPLES / s.file);
            ASSERT_GE(input.size(), head.first_sample + body);
            EXPECT_TRUE(std::equal(packed.begin() + 44, packed.end(),
                                   input.begin() + static_cast<long>(head.first_sample)));
        }
    }
}

TEST(SampleFiles, TheWorkedExampleIsItsHeaderAndStream) {
    // 14 bytes unpacked, 20 in all; then the stream of "cab on cab off" from the examples.
    const Bytes cab = {0x0E, 0x00, 0x00, 0x00, 0x14, 0x00, 0x00, 0x00, 0xBF, 0x63,
                       0x61, 0x62, 0x20, 0x6F, 0x6E, 0xED, 0xF3, 0x66, 0x01, 0x66};
    EXPECT_EQ(read_bytes(SAMPLES / "cab.txZ"), cab);
    EXPECT_EQ(read_text(SAMPLES / "cab.txt"), "cab on cab off");
}

std::string ok_line(const Sample& s) {
    char line[200];
    if (!s.sound) {
        std::snprintf(line, sizeof line, "%s: ok, packed file, %ju bytes\n", s.expected,
                      static_cast<uintmax_t>(fs::file_size(SAMPLES / s.file)));
    } else if (s.sound->stored) {
        std::snprintf(line, sizeof line, "%s: ok, packed sound, %u Hz, %d samples, stored\n",
                      s.expected, s.sound->rate, s.sound->count);
    } else {
        std::snprintf(line, sizeof line,
                      "%s: ok, packed sound, %u Hz, %d samples, coded, %d escapes\n", s.expected,
                      s.sound->rate, s.sound->count, s.sound->escapes);
    }
    return line;
}

TEST(SampleFiles, ExpectedPackedFilesUnpackBack) {
    for (const Sample& s : SAMPLES_TABLE) {
        if (!s.expected) continue;
        SCOPED_TRACE(s.expected);
        Folder folder;
        copy_sample(folder, s.expected, s.expected);
        Ran tested = folder.run(UNZIB, {"-t", s.expected});
        EXPECT_EQ(tested.status, 0) << tested.console();
        EXPECT_EQ(tested.out, ok_line(s));

        Bytes original = read_bytes(SAMPLES / s.file);
        std::string arguments = std::string(s.sound ? "-r " : "") + s.expected + " OUT";
        if (s.sound) {
            std::size_t count = static_cast<std::size_t>(s.sound->count);
            ASSERT_GE(original.size(), s.sound->first_sample + count);
            original = Bytes(original.begin() + static_cast<long>(s.sound->first_sample),
                             original.begin() + static_cast<long>(s.sound->first_sample + count));
        }
        Ran unpacked = folder.run(UNZIB, words(arguments));
        EXPECT_EQ(unpacked.status, 0) << unpacked.console();
        EXPECT_EQ(read_bytes(folder.path / "OUT"), original);
    }
}

// The generator remakes every committed sample but PROSE.TXZ (which is zibfile's output) byte
// for byte, so that the files and the program that describes them cannot drift apart.
TEST(SampleFiles, TheGeneratorRemakesTheCommittedFiles) {
    Folder folder;
    Ran ran = folder.run(MAKE_SAMPLES_PATH, {"."});
    ASSERT_EQ(ran.status, 0) << ran.console();
    std::vector<std::string> made = folder.names();
    std::vector<std::string> committed;
    const std::vector<std::string> not_made = {"CMakeLists.txt", "README.md", "make_samples.cpp",
                                               "sample_files_test.cpp", "PROSE.TXZ"};
    for (const auto& entry : fs::directory_iterator(SAMPLES)) {
        std::string name = entry.path().filename().string();
        if (std::find(not_made.begin(), not_made.end(), name) == not_made.end())
            committed.push_back(name);
    }
    EXPECT_EQ(made, sorted(committed));
    for (const std::string& name : made)
        EXPECT_EQ(read_bytes(folder.path / name), read_bytes(SAMPLES / name)) << name;
}

} // namespace
