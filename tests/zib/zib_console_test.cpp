// What zib says and where: words a user mistypes pointed to what was meant, gzip's habits (-k,
// -c, "-") taken up, standard output kept for data, and a converted sound's saving told against
// the 8-bit sound it became.
#include "zib_support.h"

#include <gtest/gtest.h>

namespace {

TEST(ZibCommandLine, AnUnknownWordOrGzipsOptionPointsToTheCommandMeant) {
    Folder dir;
    dir.put("x.txt", std::string("x\n"));
    const struct {
        const char* line;
        const char* said;
        const char* help;
    } cases[] = {
        {"pakc x.txt", "zib: unknown command 'pakc'; did you mean 'pack'?", "zib --help"},
        {"unpak x.txZ", "zib: unknown command 'unpak'; did you mean 'unpack'?", "zib --help"},
        {"tset x.txZ", "zib: unknown command 'tset'; did you mean 'test'?", "zib --help"},
        {"ifno x.txZ", "zib: unknown command 'ifno'; did you mean 'info'?", "zib --help"},
        {"compress x.txt",
         "zib: unknown command 'compress'; the commands are pack, unpack, test and info",
         "zib --help"},
        {"-d x.txZ", "zib: unknown option -d: to unpack, use 'zib unpack'", "zib --help"},
        {"--decompress x.txZ", "zib: unknown option --decompress: to unpack, use 'zib unpack'",
         "zib --help"},
        {"-t x.txZ", "zib: unknown option -t: to check packed files, use 'zib test'", "zib --help"},
        {"-l x.txZ", "zib: unknown option -l: to list what packed files hold, use 'zib info'",
         "zib --help"},
        {"pack --recursiv x.txt", "zib: unknown option --recursiv; did you mean --recursive?",
         "zib pack --help"},
        {"pack -r --ouptut=o x.txt", "zib: unknown option --ouptut; did you mean --output?",
         "zib pack --help"},
        {"unpack --froce x.txZ", "zib: unknown option --froce; did you mean --force?",
         "zib unpack --help"},
        {"info --jsno x.txZ", "zib: unknown option --jsno; did you mean --json?",
         "zib info --help"},
        {"pack --colour x.txt", "zib: The following argument was not expected: --colour",
         "zib pack --help"},
        {"pack -x x.txt", "zib: The following argument was not expected: -x", "zib pack --help"},
        {"unpack -x x.txZ", "zib: The following argument was not expected: -x",
         "zib unpack --help"},
        {"", "zib: a command is required: pack, unpack, test or info", "zib --help"},
    };
    for (const auto& c : cases) {
        Ran ran = zib(dir, c.line);
        EXPECT_EQ(ran.status, 2) << c.line;
        EXPECT_EQ(ran.err, std::string(c.said) + "\nTry '" + c.help + "' for more information.\n")
            << c.line;
        EXPECT_EQ(ran.out, "") << c.line;
    }
    EXPECT_EQ(dir.names(), std::vector<std::string>{"x.txt"});
}

TEST(ZibCommandLine, KeepIsAcceptedAndTheInputsStay) {
    Folder dir;
    dir.put("x.txt", std::string("words to keep\n"));
    ASSERT_EQ(dir.run(ZIBFILE, {"x.txt", "zibfile.out"}).status, 0);
    Ran ran = zib(dir, "pack -k -q x.txt");
    EXPECT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(dir.get("x.txZ"), dir.get("zibfile.out"));
    ran = zib(dir, "unpack --keep -q -o back x.txZ");
    EXPECT_EQ(ran.status, 0) << ran.err;
    EXPECT_TRUE(dir.has("x.txt"));
    EXPECT_TRUE(dir.has("x.txZ"));
    EXPECT_EQ(as_string(dir.get("back/x.txZ.unpacked")), "words to keep\n");
}

TEST(ZibCommandLine, WhatStandardOutputCannotTakeIsRefusedWithNothingMade) {
    Folder dir;
    dir.put("a.txt", std::string("a\n"));
    dir.put("b.txt", std::string("b\n"));
    const struct {
        const char* line;
        const char* said;
    } cases[] = {
        {"pack -o - a.txt", "zib: -o - would make a folder named '-': to write to standard "
                            "output, use -c (one file at a time)"},
        {"pack -c a.txt b.txt", "zib: -c takes one file at a time; 2 are named"},
        {"pack -c -r .", "zib: -c and -r do not go together"},
        {"pack -c -o out a.txt", "zib: -c and -o do not go together"},
        {"pack - b.txt", "zib: standard input (-) takes one file at a time; 2 are named"},
        {"unpack -c --manifest m.json", "zib: -c and --manifest do not go together"},
        {"pack -c", "zib: -c packs one file to standard output: name it, or give - to pack "
                    "standard input"},
        {"pack", "zib: PATH is required (a file, a folder with -r, or - for standard input)"},
    };
    for (const auto& c : cases) {
        Ran ran = zib(dir, c.line);
        EXPECT_EQ(ran.status, 2) << c.line;
        EXPECT_EQ(lines_of(ran.err).at(0), c.said) << c.line;
        EXPECT_EQ(ran.out, "") << c.line;
    }
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"a.txt", "b.txt"}));
}

// -c and "-" make zib a filter, as gzip is: one file at a time through a pipeline, nothing
// written beside it, and the console on standard error.
TEST(ZibPipeline, StandardInputAndOutputCarryOneFileEachWay) {
    Folder dir;
    std::string text;
    for (int line = 0; line < 300; ++line)
        text += "line " + std::to_string(line % 17) + " of the piped text\n";
    dir.put("words.txt", text);
    dir.put("BELL.WAV", read_bytes(SAMPLES / "PLAIN.WAV"));
    ASSERT_EQ(dir.run(ZIBFILE, {"words.txt", "zibfile.out"}).status, 0);
    ASSERT_EQ(dir.run(ZIBVOX, {"BELL.WAV", "zibvox.out"}).status, 0);
    const Bytes packed = dir.get("zibfile.out");

    Ran ran = zib(dir, "pack -c words.txt");
    EXPECT_EQ(ran.status, 0) << ran.err;
    EXPECT_TRUE(ran.out == as_string(packed));
    EXPECT_EQ(ran.err, ""); // a pipeline that works stays quiet
    EXPECT_FALSE(dir.has("words.txZ"));

    ran = dir.run(ZIB, {"pack", "-q", "-"}, Start{text});
    EXPECT_EQ(ran.status, 0) << ran.err;
    EXPECT_TRUE(ran.out == as_string(packed));
    EXPECT_EQ(ran.err, "");

    ran = dir.run(ZIB, {"unpack", "-q", "-"}, Start{as_string(packed)});
    EXPECT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(ran.out, text);
    ran = dir.run(ZIB, {"unpack", "-q", "-c", "zibfile.out"});
    EXPECT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(ran.out, text);

    // A sound on standard input is told by its content: a RIFF WAVE file by zibvox's rules.
    ran =
        dir.run(ZIB, {"pack", "-q", "--kind", "sound", "-"}, Start{as_string(dir.get("BELL.WAV"))});
    EXPECT_EQ(ran.status, 0) << ran.err;
    EXPECT_TRUE(ran.out == as_string(dir.get("zibvox.out")));

    ran = dir.run(ZIB, {"test", "-v", "-"}, Start{as_string(packed)});
    EXPECT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(lines_of(ran.err).at(0),
              "(standard input): ok, packed file, " + std::to_string(text.size()) + " bytes");
    ran = dir.run(ZIB, {"info", "-"}, Start{as_string(packed)});
    EXPECT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(ran.out.substr(0, 31), "(standard input): file, packed ");

    // A failure sends nothing down the pipe.
    ran = dir.run(ZIB, {"unpack", "-"}, Start{as_string(packed).substr(0, packed.size() - 3)});
    EXPECT_EQ(ran.status, 1);
    EXPECT_EQ(ran.out, "");
    EXPECT_EQ(ran.err.substr(0, 41), "zib: (standard input): truncated: it ends") << ran.err;
    EXPECT_EQ(dir.names(),
              (std::vector<std::string>{"BELL.WAV", "words.txt", "zibfile.out", "zibvox.out"}));
}

// A stereo 16-bit file's saving says little of how well its sound packed: the verbose line tells
// the saving against the 8-bit sound too, and a coded body larger than the samples stored draws
// a warning, whether or not -v is given.
TEST(ZibConsole, AConvertedSoundTellsItsSavingAgainstItsEightBitSound) {
    Folder dir;
    for (const char* line : {"-R -n -r 11025 -c 2 -b 16 sine.wav synth 0.5 sine 110 vol 0.1",
                             "-R -n -r 11025 -c 2 -b 16 hiss.wav synth 0.5 whitenoise"})
        ASSERT_NO_FATAL_FAILURE(run_sox(dir, words(line))) << line;

    Ran ran = zib(dir, "pack -v sine.wav");
    EXPECT_EQ(ran.status, 0) << ran.err;
    std::vector<std::string> lines = lines_of(ran.err);
    ASSERT_EQ(lines.size(), 2u) << ran.err;
    const uint64_t packed = dir.get("sine.waZ").size();
    const uint64_t given = dir.get("sine.wav").size();
    // 5512 samples: half a second at 11025 Hz, rounded down.
    EXPECT_EQ(lines[0], "sine.wav: converted sound, " + std::to_string(given) + " bytes in, " +
                            std::to_string(packed) + " bytes out, saved " +
                            std::to_string(100 - packed * 100 / given) +
                            "%; against its 8-bit sound (5512 bytes), saved " +
                            std::to_string(100 - packed * 100 / 5512) + "%");

    ran = zib(dir, "pack hiss.wav");
    EXPECT_EQ(ran.status, 0) << ran.err;
    const uint64_t hiss = dir.get("hiss.waZ").size();
    ASSERT_GT(hiss, 44u + 5512u);
    EXPECT_EQ(ran.err,
              "zib: hiss.wav: warning: the coded body came out larger than storing the samples (" +
                  std::to_string(hiss) +
                  " bytes against 5556); --body smaller keeps the smaller\n");
    ran = zib(dir, "pack -f -q hiss.wav");
    EXPECT_EQ(ran.status, 0);
    EXPECT_EQ(ran.err, "");
    ran = zib(dir, "pack -f --body smaller hiss.wav");
    EXPECT_EQ(ran.status, 0);
    EXPECT_EQ(ran.err, ""); // no warning, and on success no summary off a terminal
    EXPECT_EQ(dir.get("hiss.waZ").size(), 44u + 5512u);
}

// An Ogg Vorbis file is far smaller than the 4-bit differences of its sound at its own rate,
// which zib keeps unless --rate is given: the packed sound comes out larger, and zib says so,
// naming --rate. At a lower rate it comes out smaller and nothing is said.
TEST(ZibConsole, AConvertedSoundLargerThanItsSourceDrawsAWarningNamingRate) {
    Folder dir;
    ASSERT_NO_FATAL_FAILURE(
        run_sox(dir, words("-R -n -r 44100 -c 2 song.ogg synth 2 sine 110 vol 0.1")));
    const uint64_t source = dir.get("song.ogg").size();
    Ran ran = zib(dir, "pack song.ogg");
    EXPECT_EQ(ran.status, 0) << ran.err;
    const uint64_t packed = dir.get("song.ogZ").size();
    ASSERT_GT(packed, source);
    EXPECT_EQ(ran.err,
              "zib: song.ogg: warning: the packed sound came out larger than its source (" +
                  std::to_string(packed) + " bytes against " + std::to_string(source) +
                  ") at 44100 Hz; a lower rate makes it smaller (--rate 22050 halves "
                  "it)\n");
    // The source's rate is the default.
    ran = zib(dir, "info song.ogZ");
    EXPECT_NE(ran.out.find(", 44100 Hz, "), std::string::npos) << ran.out;

    ran = zib(dir, "pack -q -f song.ogg");
    EXPECT_EQ(ran.status, 0);
    EXPECT_EQ(ran.err, ""); // -q leaves warnings out

    ran = zib(dir, "pack -f --rate 4000 song.ogg");
    EXPECT_EQ(ran.status, 0) << ran.err;
    EXPECT_LT(dir.get("song.ogZ").size(), source);
    EXPECT_EQ(ran.err, "");
}

// zib's "saved" is zibvox's: the same figure for the same file in zibvox's "Saved" line and
// zib -v's, and in zib info and the summary the same rule over the sizes each shows.
TEST(ZibConsole, SavedIsFiguredAsZibvoxFiguresIt) {
    Folder dir;
    dir.put("BELL.WAV", read_bytes(fs::path(EXAMPLES_DIR) / "BELL.WAV"));
    Ran zibvox = dir.run(ZIBVOX, {"BELL.WAV", "OUT"});
    ASSERT_EQ(zibvox.status, 0);
    std::size_t at = zibvox.out.find("Saved   : ");
    ASSERT_NE(at, std::string::npos) << zibvox.out;
    std::string figure = zibvox.out.substr(at + 10, zibvox.out.find('%', at) - at - 10);

    Ran ran = zib(dir, "pack -v BELL.WAV");
    EXPECT_EQ(ran.status, 0) << ran.err;
    std::vector<std::string> lines = lines_of(ran.err);
    ASSERT_EQ(lines.size(), 2u) << ran.err;
    EXPECT_EQ(lines[0], "BELL.WAV: sound, 11069 bytes in, 10052 bytes out, saved " + figure + "%");
    EXPECT_EQ(figure, "10"); // 10052 is 90.8% of 11069: rounded down to 90, 10 saved
    EXPECT_NE(lines[1].find(", saved 10%;"), std::string::npos) << lines[1];
    // Against the 11025 samples it unpacks to: 10052 is 91.2% of them.
    ran = zib(dir, "info BELL.WAZ");
    EXPECT_EQ(ran.out,
              "BELL.WAZ: sound, packed 10052, unpacked 11025, 11025 Hz, coded, saved 9%\n");
}

} // namespace
