// zib pack as a user meets it: folder trees, outputs beside the inputs or below -o, the bytes
// of zibvox and zibfile, the rules for existing outputs, bad inputs among good ones, conversion
// and the command line itself.
#include "zib_support.h"

#include <gtest/gtest.h>
#include <zib.h>

#include <cmath>
#include <sys/stat.h>

namespace {

// What a built packer writes for `input` (under `name`) in a fresh folder.
Bytes packer_output(const std::string& program, const std::string& option, const std::string& name,
                    const Bytes& input, int& status) {
    // The input goes in under its own name and the output is called OUT for every program. The
    // caller has to look at status first: after a refusal the returned bytes are no packer's
    // output.
    Folder dir;
    dir.put(name, input);
    std::vector<std::string> args;
    // An empty option is left out altogether; passed on, it would reach the packer as an argument
    // of its own and be taken for a file name.
    if (!option.empty()) args.push_back(option);
    args.push_back(name);
    args.push_back("OUT");
    status = dir.run(program, args).status;
    return dir.get("OUT");
}

// Checks one verbose run from three sides: the names written below out, the report line by line,
// and unzib's verdict on each output. The names from make_asset_tree are relative to assets, so
// "assets/" is put before them to read an input.
TEST(ZibPack, AMixedTreePacksBelowTheOutputFolderWithItsPathsKept) {
    Folder dir;
    std::vector<std::string> inputs = make_asset_tree(dir, "assets");
    Ran ran = zib(dir, "pack -r -v -o out assets");
    EXPECT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(ran.out, ""); // standard output stays free for data

    // tree_of gives a map, so the output names come out sorted, and the inputs have to be listed
    // in the order their packed names sort in. Comparing whole lists also catches an output too
    // many, such as one for a hidden file.
    std::map<std::string, Bytes> outputs = tree_of(dir.path / "out");
    std::vector<std::string> output_names;
    for (const auto& [name, bytes] : outputs)
        output_names.push_back(name);
    std::vector<std::string> expected;
    for (const std::string& input : inputs)
        expected.push_back(packed_name(input));
    EXPECT_EQ(output_names, expected);

    // On standard error, one line a file in path order, each of its kind, the hidden file and
    // folder and the packed OLD.TXZ among them as skipped, the FLAC file's warning that it grew,
    // then the summary.
    std::vector<std::string> lines = lines_of(ran.err);
    // The five extra lines are the two hidden names, OLD.TXZ, the warning for theme.flac and the
    // summary. The check is an ASSERT because the code below indexes into lines.
    ASSERT_EQ(lines.size(), inputs.size() + 5) << ran.err;
    // An input that make_asset_tree gains needs an entry here too: kinds.at throws for a name it
    // does not hold.
    const std::map<std::string, std::string> kinds{{"bin/level.dat", "file"},
                                                   {"docs/README.TXT", "file"},
                                                   {"docs/empty.txt", "file"},
                                                   {"music/stereo.wav", "converted sound"},
                                                   {"music/theme.flac", "converted sound"},
                                                   {"sfx/DRUM.SND", "sound"},
                                                   {"sfx/HIGH.SFR", "sound"},
                                                   {"sfx/PLAIN.WAV", "sound"},
                                                   {"sfx/tone.sou", "sound"}};
    EXPECT_EQ(lines[0], "assets/.cache: skipped, a hidden name, which a walk leaves out");
    EXPECT_EQ(lines[1], "assets/.hidden.txt: skipped, a hidden name, which a walk leaves out");
    // line runs apart from i, since some inputs bring a second line with them. It starts at 2,
    // past the two hidden names, and OLD.TXZ comes just before README.TXT because 'O' sorts before
    // 'R'.
    std::size_t line = 2;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        if (inputs[i] == "docs/README.TXT") {
            EXPECT_EQ(lines[line++],
                      "assets/docs/OLD.TXZ: skipped, its name ends in Z, as packed files' do");
        }
        // The expected text stops at "saved ", so the sizes are pinned to the real files while the
        // figure after them is left open.
        std::string start = "assets/" + inputs[i] + ": " + kinds.at(inputs[i]) + ", " +
                            std::to_string(dir.get("assets/" + inputs[i]).size()) + " bytes in, " +
                            std::to_string(outputs[expected[i]].size()) + " bytes out, saved ";
        EXPECT_EQ(lines[line++].substr(0, start.size()), start);
        if (inputs[i] == "music/theme.flac") {
            EXPECT_EQ(lines[line++].substr(0, 80),
                      "zib: assets/music/theme.flac: warning: the packed sound came out larger "
                      "than its");
        }
    }
    EXPECT_EQ(lines.back().substr(0, 35), "zib: 9 packed, 3 skipped, 0 failed;");

    // Every output checks out as the kind it should be.
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        // unzib's -t names the kind on standard output. Sounds packed as they are and converted
        // ones must both come out as a packed sound; the report's difference between them does not
        // show in the output.
        Ran check = dir.run(UNZIB, {"-t", "out/" + expected[i]});
        EXPECT_EQ(check.status, 0) << expected[i] << check.err;
        bool is_file = kinds.at(inputs[i]) == "file";
        EXPECT_NE(check.out.find(is_file ? "packed file" : "packed sound"), std::string::npos)
            << check.out;
    }
}

TEST(ZibPack, OutputsGoBesideTheInputsAndASecondWalkLeavesThemOut) {
    Folder dir;
    std::vector<std::string> inputs = make_asset_tree(dir, "assets");
    Ran ran = zib(dir, "pack -r -q assets");
    EXPECT_EQ(ran.status, 0) << ran.err;
    // Joining the two streams checks in one go that -q left both of them empty.
    EXPECT_EQ(ran.out + ran.err, "");
    for (const std::string& input : inputs)
        EXPECT_TRUE(dir.has("assets/" + packed_name(input))) << input;
    EXPECT_FALSE(dir.has("assets/.hidden.txZ"));
    EXPECT_FALSE(dir.has("assets/.cache/notes.txZ"));

    // The outputs and OLD.TXZ end in 'Z': walked again, only the inputs are packed again, and
    // the ten others and the two hidden names are counted as skipped.
    ran = zib(dir, "pack -r -f -v assets");
    // Without -f this run would fail on the nine outputs that the first one left beside the
    // inputs.
    EXPECT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(summary_of(ran.err).substr(0, 36), "zib: 9 packed, 12 skipped, 0 failed;");
}

// Every sample input, under every body, gives zibvox's bytes where zibvox packs it (smaller: the
// smaller of zibvox's and zibvox -n's, coded on a tie), and zibfile's with --kind file.
TEST(ZibPack, GivesTheBytesOfZibvoxAndZibfile) {
    // Counts the comparisons with zibvox, so that a sample folder without a single sound cannot
    // pass the test by skipping the whole inner loop.
    int compared = 0;
    for (const auto& entry : fs::directory_iterator(SAMPLES)) {
        std::string name = entry.path().filename().string();
        // The sample folder also holds sources and a build file, which are no samples.
        if (name.find(".cpp") != std::string::npos || name == "CMakeLists.txt") continue;
        Bytes input = read_bytes(entry.path());
        int status = 0;
        Bytes zibfile_bytes = packer_output(ZIBFILE, "", name, input, status);
        ASSERT_EQ(status, 0) << name;
        Folder dir;
        dir.put(name, input);
        // Below -o, so that names ending in 'Z' can be packed too.
        Ran ran = zib(dir, "pack -q -o out --kind file " + name);
        ASSERT_EQ(ran.status, 0) << name << ran.err;
        // The file form is compared before zibvox is asked, so a sample that zibvox refuses is
        // still checked as a file.
        EXPECT_EQ(dir.get("out/" + packed_name(name)), zibfile_bytes) << name;

        Bytes coded = packer_output(ZIBVOX, "", name, input, status);
        if (status != 0) continue; // refused by zibvox: converted, below
        Bytes stored = packer_output(ZIBVOX, "-n", name, input, status);
        // The expected bytes are references, not copies. The conditional picks one of two
        // variables of the same type, so it refers to coded or stored itself, and both outlive the
        // array. With equal sizes, <= chooses coded.
        const struct {
            const char* body;
            const Bytes& expected;
        } bodies[] = {{"coded", coded},
                      {"stored", stored},
                      {"smaller", coded.size() <= stored.size() ? coded : stored}};
        for (const auto& body : bodies) {
            // The three bodies write to the same name below out, where the --kind file run has
            // already left an output, hence -f.
            ran = zib(dir, std::string("pack -q -f -o out --kind sound --body ") + body.body + " " +
                               name);
            ASSERT_EQ(ran.status, 0) << name << ran.err;
            EXPECT_EQ(dir.get("out/" + packed_name(name)), body.expected)
                << name << " " << body.body;
            ++compared;
        }
    }
    EXPECT_GT(compared, 0);
}

// Text of words drawn from a small fixed table, for files large enough to be coded on threads.
Bytes drawn_words(std::size_t size, uint32_t seed) {
    // The table must keep ten entries, as the draw below takes a remainder by 10.
    static const char* const words[] = {"level",  "door ",  "key\n", "sprite ", "the ",
                                        "music ", "score ", "zib ",  "table ",  "of "};
    Bytes bytes;
    while (bytes.size() < size) {
        // A linear congruential step that wraps at 32 bits, so a seed gives the same text on every
        // machine. The low bits of such a generator repeat after few steps, so the word is drawn
        // from the upper 16. Seed 1 becomes 1103527590, whose upper half is 16838, and 16838 % 10
        // = 8 draws "table ".
        seed = seed * 1103515245u + 12345u;
        for (const char* c = words[(seed >> 16) % 10]; *c; ++c)
            bytes.push_back(static_cast<uint8_t>(*c));
    }
    // The loop adds whole words and may run past the size; the cut makes the length exact, if need
    // be in the middle of a word.
    bytes.resize(size);
    return bytes;
}

// A lone large file gets the idle threads of -j, files of a full batch one thread each: the bytes
// are zibfile's either way.
TEST(ZibPack, LargeFilesGiveTheBytesOfZibfileWithAnyJobs) {
    Folder dir;
    // The files are 400000, 470000 and 540000 bytes long with seeds 1, 2 and 3, so both length and
    // text differ and outputs swapped between jobs would be noticed.
    std::vector<std::string> names;
    for (int i = 0; i < 3; ++i) {
        names.push_back("big" + std::to_string(i) + ".txt");
        dir.put(names.back(), drawn_words(400000 + 70000 * static_cast<std::size_t>(i),
                                          static_cast<uint32_t>(i + 1)));
    }
    std::vector<Bytes> expected;
    for (const std::string& name : names) {
        int status = 0;
        expected.push_back(packer_output(ZIBFILE, "", name, dir.get(name), status));
        ASSERT_EQ(status, 0);
    }
    // One thread, fewer threads than files and more threads than files. The outputs are written
    // again in each round, so both commands need -f.
    for (const char* jobs : {"1", "2", "8"}) {
        Ran lone = zib(dir, std::string("pack -q -f -j ") + jobs + " " + names[0]);
        ASSERT_EQ(lone.status, 0) << lone.err;
        EXPECT_EQ(dir.get(packed_name(names[0])), expected[0]) << "-j " << jobs;
        Ran batch = zib(dir, std::string("pack -q -f -j ") + jobs + " " + names[0] + " " +
                                 names[1] + " " + names[2]);
        ASSERT_EQ(batch.status, 0) << batch.err;
        for (std::size_t i = 0; i < names.size(); ++i)
            EXPECT_EQ(dir.get(packed_name(names[i])), expected[i]) << "-j " << jobs << " " << i;
    }
}

// Covers the three cases of -u: a.txt has an older output, b.txt a newer one and c.txt none at
// all.
TEST(ZibPack, UpdateSkipsInputsWhoseOutputIsNewerAndReplacesOlderOnes) {
    Folder dir;
    dir.put("a.txt", std::string("first words\n"));
    dir.put("b.txt", std::string("second words\n"));
    ASSERT_EQ(zib(dir, "pack -q a.txt b.txt").status, 0);
    dir.put("a.txt", std::string("first words, changed\n"));
    dir.put("c.txt", std::string("third words\n"));
    // a.txt is now newer than its output, whatever the clock's resolution.
    struct timespec later[2] = {{0, UTIME_OMIT}, {::time(nullptr) + 100, 0}};
    // The second entry is the modification time, set 100 seconds ahead of now; UTIME_OMIT leaves
    // the access time as it is. If this call failed, a.txt might carry the same time as its
    // output, and the test would depend on timing.
    ASSERT_EQ(::utimensat(AT_FDCWD, (dir.path / "a.txt").c_str(), later, 0), 0);

    // There is no -f here: -u by itself is enough to replace the older a.txZ.
    Ran ran = zib(dir, "pack -u -v a.txt b.txt c.txt");
    EXPECT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(ran.out, "");
    std::vector<std::string> lines = lines_of(ran.err);
    // Three inputs and the summary. The lines stand in input order, so b.txt is at index 1.
    ASSERT_EQ(lines.size(), 4u) << ran.err;
    EXPECT_EQ(lines[1], "b.txt: skipped, b.txZ is newer");
    EXPECT_EQ(lines[3].substr(0, 35), "zib: 2 packed, 1 skipped, 0 failed;");
    int status = 0;
    // Compared with the packing of the changed text, so an output left over from the first run
    // fails.
    EXPECT_EQ(dir.get("a.txZ"), packer_output(ZIBFILE, "", "a.txt", dir.get("a.txt"), status));
    EXPECT_TRUE(dir.has("c.txZ"));
}

TEST(ZibPack, AnExistingOutputIsKeptUnlessForced) {
    Folder dir;
    dir.put("A.TXT", std::string("all the words of A\n"));
    dir.put("B.TXT", std::string("all the words of B\n"));
    // These bytes are no packed file, which makes it plain later whether the output was kept or
    // replaced. The mode set next, 0640, differs from the 0644 that a new file gets under the
    // common umask 022.
    dir.put("A.TXZ", std::string("an older file"));
    ::chmod((dir.path / "A.TXZ").c_str(), 0640);
    // One refused file gives the exit status 1 but does not stop the run: B.TXT is still packed.
    Ran ran = zib(dir, "pack A.TXT B.TXT");
    EXPECT_EQ(ran.status, 1);
    EXPECT_EQ(before_summary(ran.err),
              "zib: A.TXT: A.TXZ already exists; not overwritten (use -f)\n");
    EXPECT_EQ(summary_of(ran.err).substr(0, 35), "zib: 1 packed, 0 skipped, 1 failed;");
    EXPECT_EQ(read_text(dir.path / "A.TXZ"), "an older file");
    EXPECT_TRUE(dir.has("B.TXZ"));

    ran = zib(dir, "pack -f A.TXT B.TXT");
    EXPECT_EQ(ran.status, 0) << ran.err;
    int status = 0;
    EXPECT_EQ(dir.get("A.TXZ"), packer_output(ZIBFILE, "", "A.TXT", dir.get("A.TXT"), status));
    struct stat info {};
    // An ASSERT, since info holds nothing worth comparing if stat fails. The mask 0777 below drops
    // the file type bits that st_mode also carries.
    ASSERT_EQ(::stat((dir.path / "A.TXZ").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u); // a replaced file keeps its permissions
    // Neither the refused nor the forced run may leave a hidden name in the folder.
    EXPECT_FALSE(dir.has_hidden());
}

TEST(ZibPack, BadInputsFailOneLineEachAndTheOthersAreDone) {
    Folder dir;
    dir.put("good.txt", std::string("good words\n"));
    dir.put("broken.flac", std::string("this is no sound at all"));
    dir.put("PLAIN.WAV", read_bytes(SAMPLES / "PLAIN.WAV"));
    dir.put("sub/inner.txt", std::string("inner words\n"));
    // Opening a pipe that has no writer normally blocks, so zib has to see what pipe.txt is before
    // it reads from it; otherwise this test would hang instead of failing.
    dir.make_fifo("pipe.txt");
    // Of the six inputs, good.txt and PLAIN.WAV are packed and four fail. --kind sound does not
    // make good.txt a failure, although it holds plain words.
    Ran ran = zib(dir, "pack --kind sound good.txt missing.txt broken.flac sub pipe.txt PLAIN.WAV");
    EXPECT_EQ(ran.status, 1);
    std::vector<std::string> errors = lines_of(before_summary(ran.err));
    ASSERT_EQ(errors.size(), 4u) << ran.err;
    EXPECT_EQ(errors[0], "zib: missing.txt: cannot open: No such file or directory");
    // The prefix is 18 characters long. The reason after it is left open, but the next line
    // demands that there is one.
    EXPECT_EQ(errors[1].substr(0, 18), "zib: broken.flac: ");
    EXPECT_GT(errors[1].size(), 18u);
    EXPECT_EQ(errors[2], "zib: sub: is a folder (use -r to pack its files)");
    EXPECT_EQ(errors[3], "zib: pipe.txt: not a regular file");
    EXPECT_EQ(summary_of(ran.err).substr(0, 35), "zib: 2 packed, 0 skipped, 4 failed;");
    EXPECT_TRUE(dir.has("good.txZ"));
    EXPECT_TRUE(dir.has("PLAIN.WAZ"));
    EXPECT_FALSE(dir.has("broken.flaZ"));
    EXPECT_FALSE(dir.has_hidden());
}

// Clashes that -f must not override: two inputs with one output name, and an output that would
// replace an input of the same run.
TEST(ZibPack, AnOutputThatIsAnInputOrAnotherJobsOutputIsRefused) {
    Folder dir;
    dir.put("A.TXY", std::string("the Y file\n"));
    dir.put("A.TXZ", std::string("the Z file\n"));
    dir.put("B.TXT", std::string("the B file\n"));
    // C.TXZ becomes a second name of the file B.TXT. Packing C.TXT to C.TXZ would therefore hit an
    // input whose name on the command line is a different one, which comparing names alone would
    // miss. The ASSERT keeps the case from silently dropping out.
    ASSERT_EQ(::link((dir.path / "B.TXT").c_str(), (dir.path / "C.TXZ").c_str()), 0);
    dir.put("C.TXT", std::string("the C file\n"));
    dir.put("x/a.txt", std::string("x's a\n"));
    dir.put("y/a.txt", std::string("y's a\n"));
    Ran ran = zib(dir, "pack -f -o out A.TXY A.TXZ x/a.txt y/a.txt");
    EXPECT_EQ(ran.status, 1);
    EXPECT_EQ(before_summary(ran.err), "zib: A.TXZ: out/A.TXZ is also the output of A.TXY\n"
                                       "zib: y/a.txt: out/a.txZ is also the output of x/a.txt\n");
    // Now the outputs go beside the inputs. A.TXY leads to the input A.TXZ, A.TXZ leads to itself,
    // and C.TXT leads to B.TXT's other name. B.TXT alone has a free output.
    ran = zib(dir, "pack -f A.TXY A.TXZ B.TXT C.TXT");
    EXPECT_EQ(ran.status, 1);
    // A.TXZ given to pack is a packed output, most likely: zib says so.
    EXPECT_EQ(before_summary(ran.err),
              "zib: A.TXY: A.TXZ is an input; nothing written\n"
              "zib: A.TXZ: names ending in Z are packed outputs, and this one would be packed "
              "over itself; nothing written (-o DIR packs it below DIR)\n"
              "zib: C.TXT: C.TXZ is an input; nothing written\n");
    EXPECT_EQ(read_text(dir.path / "A.TXZ"), "the Z file\n");
    EXPECT_EQ(read_text(dir.path / "B.TXT"), "the B file\n");
    EXPECT_TRUE(dir.has("B.TXZ"));
}

TEST(ZibPack, RateConvertsSoundsAtOtherRatesAndKeepsThoseAtIt) {
    Folder dir;
    dir.put("PLAIN.WAV", read_bytes(SAMPLES / "PLAIN.WAV")); // 400 samples at 22050 Hz
    int status = 0;
    Bytes zibvox_bytes = packer_output(ZIBVOX, "", "PLAIN.WAV", dir.get("PLAIN.WAV"), status);
    // The rate asked for is the rate the file has, so nothing is converted: the bytes are zibvox's
    // and the report says "sound", not "converted sound".
    Ran ran = zib(dir, "pack -v --rate 22050 PLAIN.WAV");
    EXPECT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(dir.get("PLAIN.WAZ"), zibvox_bytes);
    EXPECT_EQ(ran.err.substr(0, 18), "PLAIN.WAV: sound, ");

    ran = zib(dir, "pack -v -f --rate 11025 PLAIN.WAV");
    EXPECT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(ran.err.substr(0, 28), "PLAIN.WAV: converted sound, ");
    // Half the rate leaves half the samples: 400 * 11025 / 22050 = 200.
    ran = zib(dir, "info PLAIN.WAZ");
    EXPECT_NE(ran.out.find(", unpacked 200, 11025 Hz, coded"), std::string::npos) << ran.out;
}

// 96000 is above 65535, the largest rate a packed sound takes. Without --rate the file is refused
// and leaves no output; with it, the same file is packed.
TEST(ZibPack, ASoundWhoseRateDoesNotFitNeedsRate) {
    Folder dir;
    make_sound(dir, "high.flac", "-r 96000 -c 1 -b 24", 0.25);
    Ran ran = zib(dir, "pack high.flac");
    EXPECT_EQ(ran.status, 1);
    EXPECT_EQ(before_summary(ran.err),
              "zib: high.flac: its rate of 96000 Hz does not fit a packed sound "
              "(1 to 65535 Hz); give --rate\n");
    EXPECT_FALSE(dir.has("high.flaZ"));
    ran = zib(dir, "pack --rate 48000 --body stored high.flac");
    EXPECT_EQ(ran.status, 0) << ran.err;
    ran = zib(dir, "info high.flaZ");
    // A quarter of a second at 48000 Hz is 12000 samples. Stored, they take 12044 bytes, a little
    // over 100 percent of the unpacked size, and that still shows as 0% saved.
    EXPECT_EQ(ran.out, "high.flaZ: sound, packed 12044, unpacked 12000, 48000 Hz, stored, "
                       "saved 0%\n");
}

// The samples of an 8-bit mono .WAV file that zib unpacked (as many as its data chunk says: a
// pad byte may follow), as -1.0 to 1.0 around 128.
std::vector<double> wave_samples(const Bytes& wave) {
    // Relies on a header of exactly 44 bytes, whose last four give the length of the data, lowest
    // byte first. For 11025 samples they are 17, 43, 0 and 0, as 17 + 43 * 256 = 11025. Each byte
    // is widened before its shift, so that a high top byte cannot overflow an int.
    std::vector<double> samples;
    // Too short for a header: the empty result then fails the callers' checks on the number of
    // samples.
    if (wave.size() < 44) return samples;
    std::size_t count = std::size_t{wave[40]} | std::size_t{wave[41]} << 8 |
                        std::size_t{wave[42]} << 16 | std::size_t{wave[43]} << 24;
    // The first bound holds when the file ends before its count, the second leaves out a pad byte:
    // an odd count such as 11025 is followed by one. Byte 0 becomes -1.0, 128 becomes 0.0 and 255
    // about 0.992.
    for (std::size_t i = 44; i < wave.size() && i < 44 + count; ++i)
        samples.push_back((wave[i] - 128.0) / 128.0);
    return samples;
}

// What fit_sine returns. The defaults stand for no fit at all and lie far outside what the tests
// accept, so a sound that is too short fails both checks.
struct SineFit {
    double level = 0;       // the amplitude found
    double noise_db = -999; // signal over what is left, in dB
};

// Fits a sine of `frequency` at `rate` (and a constant) to the samples by least squares, leaving
// out the edges, and measures what is left.
SineFit fit_sine(const std::vector<double>& samples, double frequency, double rate) {
    // At least 256 samples are needed; with 64 left out at either end, 128 or more remain for the
    // fit.
    const std::size_t edge = 64;
    if (samples.size() < 4 * edge) return {};
    double ss = 0, sc = 0, cc = 0, s1 = 0, c1 = 0, n = 0, xs = 0, xc = 0, x1 = 0;
    // Fitting a sine and a cosine together makes the unknown phase of the sound irrelevant: a
    // shifted sine is a sum of the two. Both passes use this one function, so they measure against
    // the same waves.
    auto at = [&](std::size_t i, double& sine, double& cosine) {
        double phase = 2 * M_PI * frequency * static_cast<double>(i) / rate;
        sine = std::sin(phase);
        cosine = std::cos(phase);
    };
    // Written as i + edge < size, not with a subtraction, because the values are unsigned. With
    // 11025 samples, i runs from 64 to 10960.
    for (std::size_t i = edge; i + edge < samples.size(); ++i) {
        double sine, cosine;
        at(i, sine, cosine);
        // Sums of the products of sine, cosine and the constant 1 with one another, then with the
        // samples. They are all that the equations below need.
        ss += sine * sine, sc += sine * cosine, cc += cosine * cosine, s1 += sine, c1 += cosine;
        n += 1, xs += samples[i] * sine, xc += samples[i] * cosine, x1 += samples[i];
    }
    // The normal equations of x = a sin + b cos + c, solved by Cramer's rule.
    double m[3][3] = {{ss, sc, s1}, {sc, cc, c1}, {s1, c1, n}}, v[3] = {xs, xc, x1};
    // Expands along the first row. The parameter is a reference to a 3 by 3 array, so another
    // shape does not compile.
    auto determinant = [](double(&a)[3][3]) {
        return a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) -
               a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
               a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
    };
    // The frequency must not be 0 or a multiple of half the rate: the sine would then be zero at
    // every sample, and whole, which the results are divided by, would vanish.
    double whole = determinant(m), solved[3];
    // Each unknown is the determinant with its own column replaced by v, over the whole one.
    // solved ends up holding the sine's share, the cosine's share and the constant, in this order.
    for (int column = 0; column < 3; ++column) {
        double replaced[3][3];
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                replaced[r][c] = c == column ? v[r] : m[r][c];
        solved[column] = determinant(replaced) / whole;
    }
    double signal = 0, rest = 0;
    for (std::size_t i = edge; i + edge < samples.size(); ++i) {
        double sine, cosine;
        at(i, sine, cosine);
        // The constant is left out of the signal and taken off the remainder below, so a shifted
        // zero line counts neither as sound nor as noise.
        double fitted = solved[0] * sine + solved[1] * cosine;
        signal += fitted * fitted;
        double left = samples[i] - fitted - solved[2];
        rest += left * left;
    }
    // The amplitude of a sin + b cos is the square root of a² + b², whatever the phase. The ratio
    // is one of powers, hence the factor 10: a remainder of a thousandth of the signal gives 30
    // dB.
    return {std::hypot(solved[0], solved[1]), 10 * std::log10(signal / rest)};
}

TEST(ZibPack, AStereoSineConvertsToASineOfTheSameFrequencyAndLevel) {
    Folder dir;
    make_sound(dir, "sine.wav", "-r 44100 -c 2 -b 16", 1.0); // 440 Hz at half of full scale
    Ran ran = zib(dir, "pack -v --rate 11025 sine.wav");
    ASSERT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(ran.err.substr(0, 27), "sine.wav: converted sound, ");
    // The unpacked file is sine.WAV, in capitals: the ending comes from unpack, not from the
    // packed name.
    ASSERT_EQ(zib(dir, "unpack -q sine.waZ").status, 0);
    std::vector<double> samples = wave_samples(dir.get("sine.WAV"));
    EXPECT_EQ(samples.size(), 11025u);
    // One second at the new rate gives 11025 samples. The fit looks for 440 Hz at that rate, so a
    // conversion that shifted the pitch would show as a low level and a large remainder.
    SineFit fit = fit_sine(samples, 440, 11025);
    EXPECT_NEAR(fit.level, 0.5, 0.01);
    EXPECT_GE(fit.noise_db, 35) << fit.noise_db; // the ideal dithered 8-bit sine: about 39 dB
}

// Runs without --rate, so only the sample format and the channels are converted and 22050 Hz is
// kept for the fit.
TEST(ZibPack, SoundsOfEveryFormatConvertAndUnpackToWhatWentIn) {
    const struct {
        const char* name;
        const char* options;
    } formats[] = {
        {"flac.flac", "-b 16 -c 1"},    {"vorbis.ogg", "-c 2"},
        {"deep.wav", "-b 24 -c 2"},     {"float.wav", "-e floating-point -b 32 -c 1"},
        {"mulaw.wav", "-e u-law -c 1"}, {"aiff.aiff", "-b 16 -c 2"},
        {"alaw.au", "-e a-law -c 1"},
    };
    for (const auto& format : formats) {
        Folder dir;
        make_sound(dir, format.name, std::string("-r 22050 ") + format.options);
        Ran ran = zib(dir, std::string("pack -v ") + format.name);
        ASSERT_EQ(ran.status, 0) << format.name << ran.err;
        EXPECT_NE(ran.err.find(": converted sound, "), std::string::npos) << ran.err;
        // Replacing the last letter gives the packed name, such as flac.flaZ. The unpacked file
        // has the same stem but ends in .WAV, whatever format went in.
        std::string packed = format.name;
        packed.back() = 'Z';
        ASSERT_EQ(zib(dir, "unpack -q -o back " + packed).status, 0) << format.name;
        std::string stem = packed.substr(0, packed.rfind('.'));
        std::vector<double> samples = wave_samples(dir.get("back/" + stem + ".WAV"));
        // Half a second at 22050 Hz is 11025 samples; about one percent either way is allowed. The
        // limits for level and noise below are wider than in the test before, as the list includes
        // lossy codings such as Vorbis, u-law and A-law.
        EXPECT_NEAR(static_cast<double>(samples.size()), 11025, 110) << format.name;
        SineFit fit = fit_sine(samples, 440, 22050);
        EXPECT_NEAR(fit.level, 0.5, 0.03) << format.name;
        EXPECT_GE(fit.noise_db, 25) << format.name << " " << fit.noise_db;
    }
}

// What zibvox says about an input, zib says beside the file on standard error (but with -q), and
// packs it as zibvox does: a .WAV whose data ends before its header's count. (A .WAV name on
// headerless samples, which zibvox packs with a notice, zib refuses.)
TEST(ZibPack, ZibvoxsNoticesStandBesideTheFile) {
    Bytes cut = read_bytes(SAMPLES / "PLAIN.WAV");
    // Only the end of the file is cut off; the header still gives the full count, which is what
    // brings out the notice.
    cut.resize(cut.size() - 100);
    const struct {
        const char* name;
        const Bytes& input;
        std::string zibvox_line; // as zibvox prints it
        std::string zib_line;
    } cases[] = {{"CUT.WAV", cut, "Sound data ends after", "Sound data ends after"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Folder dir;
        dir.put(c.name, c.input);
        // zibvox prints its notice on standard output, while zib has to put it on standard error.
        Ran zibvox = dir.run(ZIBVOX, {c.name, "OUT"});
        ASSERT_EQ(zibvox.status, 0);
        std::size_t at = zibvox.out.find(c.zibvox_line);
        ASSERT_NE(at, std::string::npos) << zibvox.out;
        // Takes the notice up to and including its line end. If there were none, npos + 1 would
        // wrap to 0 and the length to a huge number, so substr would take all the rest.
        std::string said = zibvox.out.substr(at, zibvox.out.find('\n', at) + 1 - at);
        // Lets a case expect other words from zib than from zibvox. Such a zib_line has to be
        // complete, line end included, since the whole of standard error is compared with it.
        if (c.zibvox_line != c.zib_line) said = c.zib_line;

        Ran ran = zib(dir, std::string("pack ") + c.name);
        EXPECT_EQ(ran.status, 0);
        // Equality, not a search: for this single file nothing else may be printed, not even a
        // summary.
        EXPECT_EQ(ran.err, std::string("zib: ") + c.name + ": " + said);
        EXPECT_EQ(dir.get(packed_name(c.name)), dir.get("OUT"));
        ran = zib(dir, std::string("pack -q -f ") + c.name);
        EXPECT_EQ(ran.status, 0);
        EXPECT_EQ(ran.err, "");
    }
}

// --smallest and its whole-ring form pack files smaller, never larger, into packed files that
// unzib unpacks to their bytes; sounds stay as zibvox packs them.
TEST(ZibPack, SmallestFilesUnpackToTheirBytesAndAreNeverLarger) {
    Folder dir;
    std::vector<std::string> inputs = make_asset_tree(dir, "assets");
    // A 4 KB block stored four times repeats only farther back than zibfile reads.
    Bytes block = noise(4096, 5);
    // The noise hardly packs by itself, so any real saving in these 16384 bytes has to come from
    // copying a block from 4096 bytes back.
    Bytes blocks;
    for (int i = 0; i < 4; ++i)
        blocks.insert(blocks.end(), block.begin(), block.end());
    dir.put("assets/blocks.bin", blocks);
    inputs.push_back("blocks.bin");
    dir.put("assets/prose.txt", read_bytes(SAMPLES / "PROSE.TXT"));
    inputs.push_back("prose.txt");
    // The plain packing serves as the measure for both options. Its folder lies outside assets, so
    // the later walks do not meet it.
    ASSERT_EQ(zib(dir, "pack -r -q -o zibfile assets").status, 0);
    std::map<std::string, Bytes> zibfile = tree_of(dir.path / "zibfile");
    std::map<std::string, std::map<std::string, Bytes>> outputs;
    for (std::string option : {"--smallest", "--smallest-whole-ring"}) {
        SCOPED_TRACE(option);
        // substr(2) drops the two dashes, so each option writes to a folder named after itself and
        // the outputs can be compared at the end.
        Ran ran = zib(dir, "pack -r -q -o " + option.substr(2) + " " + option + " assets");
        ASSERT_EQ(ran.status, 0) << ran.err;
        std::map<std::string, Bytes> packed = tree_of(dir.path / option.substr(2));
        ASSERT_EQ(packed.size(), zibfile.size());
        int smaller = 0;
        for (const std::string& input : inputs) {
            std::string name = packed_name(input);
            SCOPED_TRACE(name);
            Ran check = dir.run(UNZIB, {"-t", option.substr(2) + "/" + name});
            EXPECT_EQ(check.status, 0) << check.out;
            // The options concern files only, so a sound must equal the plain packing byte for
            // byte and the size checks are passed over.
            if (check.out.find("packed sound") != std::string::npos) {
                EXPECT_EQ(packed[name], zibfile[name]);
                continue;
            }
            EXPECT_LE(packed[name].size(), zibfile[name].size());
            // Adds 1 for each file that really shrank. Equal sizes are allowed one by one, but at
            // least one file has to be smaller, or an option without effect would pass.
            smaller += packed[name].size() < zibfile[name].size();
            ASSERT_EQ(dir.run(UNZIB, {option.substr(2) + "/" + name, "back"}).status, 0);
            EXPECT_EQ(dir.get("back"), dir.get("assets/" + input));
            // The next file is unpacked to the same name, and unzib is called without -f.
            fs::remove(dir.path / "back");
        }
        EXPECT_GT(smaller, 0);
        outputs[option] = packed;
    }
    // With the whole ring in reach the block needs to be held once, about 4 KB; without it four
    // times, about 16 KB. A factor of three leaves room for what the copies themselves cost.
    EXPECT_LT(outputs["--smallest-whole-ring"]["blocks.biZ"].size() * 3,
              outputs["--smallest"]["blocks.biZ"].size());
}

TEST(ZibCommandLine, UsageErrorsHelpAndVersion) {
    Folder dir;
    // The file exists, so the errors below come from the command line and not from a missing
    // input.
    dir.put("x.txt", std::string("x\n"));
    // Each error points to the help of the command it is in.
    const struct {
        const char* line;
        const char* help;
    } cases[] = {
        {"", "zib --help"},
        {"bogus x.txt", "zib --help"},
        {"pack", "zib pack --help"},
        {"pack -q -v x.txt", "zib pack --help"},
        {"pack --kind text x.txt", "zib pack --help"},
        {"pack --body fast x.txt", "zib pack --help"},
        {"pack -j 0 x.txt", "zib pack --help"},
        {"pack --rate 70000 x.txt", "zib pack --help"},
        {"info -v x.txt", "zib info --help"},
        {"test --raw x.txt", "zib test --help"},
        {"pack --smallest --smallest-whole-ring x.txt", "zib pack --help"},
        {"unpack --smallest x.txZ", "zib unpack --help"},
    };
    for (const auto& c : cases) {
        Ran ran = zib(dir, c.line);
        // Usage errors end with 2, which scripts can tell from the 1 of a run in which files
        // failed.
        EXPECT_EQ(ran.status, 2) << c.line;
        EXPECT_EQ(ran.err.substr(0, 5), "zib: ") << c.line;
        EXPECT_NE(ran.err.find(std::string("Try '") + c.help + "' for more information."),
                  std::string::npos)
            << c.line << ": " << ran.err;
    }
    // None of the refused command lines may have written anything, even though most of them name a
    // file that could be packed.
    EXPECT_EQ(dir.names(), std::vector<std::string>{"x.txt"});

    Ran ran = zib(dir, "--help");
    EXPECT_EQ(ran.status, 0);
    for (const char* command : {"pack", "unpack", "test", "info"})
        EXPECT_NE(ran.out.find(command), std::string::npos) << command;
    ran = zib(dir, "pack --help");
    EXPECT_EQ(ran.status, 0);
    EXPECT_NE(ran.out.find("--body"), std::string::npos);
    EXPECT_NE(ran.out.find("--smallest-whole-ring"), std::string::npos);
    ran = zib(dir, "--version");
    EXPECT_EQ(ran.status, 0);
    // Built from the macros of zib.h, so a new version number needs no change here.
    EXPECT_EQ(ran.out, "zib " + std::to_string(ZIB_VERSION_MAJOR) + "." +
                           std::to_string(ZIB_VERSION_MINOR) + "." +
                           std::to_string(ZIB_VERSION_PATCH) + "\n");
}

} // namespace
