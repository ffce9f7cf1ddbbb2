// Round trips through the built programs: unzib gives back what zibfile and zibvox packed.
#include "program_harness.h"
#include "round_trip_data.h"

#include <gtest/gtest.h>

using namespace zib;

namespace {

// Packs generated data with the built packers, unpacks it with the built unzib and compares the
// result with the input byte for byte. Each packed file is first checked with -t, whose report
// must name the right kind and size, and then unpacked. The paths come from macros set by the
// build: the tests of a packer are compiled only when its path is defined, while UNZIB_PATH is
// always needed. The last test also sends unzib's own output through the packer again.
const std::string UNZIB = UNZIB_PATH;

#ifdef ZIBFILE_PATH
TEST(ProgramRoundTrip, UnzibOfZibfileIsTheInput) {
    const std::string zibfile = ZIBFILE_PATH;
    Folder dir;
    std::vector<NamedInput> inputs = {{"EMPTY", Bytes()},
                                      {"ALL", all_byte_values(3)},
                                      {"NOISE", random_bytes(70000, 9)},
                                      {"TEXT", text_like(250000, 10)},
                                      {"RUNS", runs(20000)}};
    for (const auto& input : inputs) {
        dir.put(input.name + ".DAT", input.bytes);
        Ran packed = dir.run(zibfile, {input.name + ".DAT", input.name + ".DAZ"});
        // Without a packed file the steps below could only fail again, so the test ends here.
        ASSERT_EQ(packed.status, 0) << input.name << packed.out;
        Ran tested = dir.run(UNZIB, {"-t", input.name + ".DAZ"});
        EXPECT_EQ(tested.status, 0) << input.name << tested.err;
        // The whole line is compared, so an empty input must be reported as "EMPTY.DAZ: ok, packed
        // file, 0 bytes".
        EXPECT_EQ(tested.out, input.name + ".DAZ: ok, packed file, " +
                                  std::to_string(input.bytes.size()) + " bytes\n");
        Ran unpacked = dir.run(UNZIB, {input.name + ".DAZ", input.name + ".OUT"});
        EXPECT_EQ(unpacked.status, 0) << input.name << unpacked.err;
        // EXPECT_TRUE on == keeps a failure from printing hundreds of thousands of bytes.
        EXPECT_TRUE(dir.get(input.name + ".OUT") == input.bytes) << input.name;
    }
}
#endif

#ifdef ZIBVOX_PATH
// Noise codes into more bytes than it holds, so -m stores it; a smooth sound stays coded.
Bytes noise_samples(std::size_t count) {
    return random_bytes(count, 77);
}

TEST(ProgramRoundTrip, UnzibOfZibvoxGivesTheSamplesBackForEveryKindAndOption) {
    const std::string zibvox = ZIBVOX_PATH;
    struct Sound {
        const char* what;
        Bytes samples;
        const char* body_with_m; // the body kind that -m keeps
    } sounds[] = {{"smooth", sound_samples(5000, 5), "coded"},
                  {"noise", noise_samples(3000), "stored"}};
    struct Option {
        const char* flag;
        const char* body; // nullptr: as the sound says for -m
    } options[] = {{"", "coded"}, {"-n ", "stored"}, {"-m ", nullptr}};
    for (const auto& sound : sounds)
        for (const auto& input : sound_inputs(sound.samples))
            for (const auto& option : options) {
                // A new folder for each combination, as all of them use the names P.WAZ, P.RAW and
                // P.WAV and a leftover could pass for a fresh result.
                Folder dir;
                std::string what = std::string(sound.what) + " " + input.name + " " + option.flag;
                dir.put(input.name, input.file);
                // Each flag brings its own space, so the empty one adds nothing: "-n " and a name
                // X make "-n X P.WAZ".
                Ran packed = dir.run(zibvox, words(option.flag + input.name + " P.WAZ"));
                ASSERT_EQ(packed.status, 0) << what << packed.out;

                Ran tested = dir.run(UNZIB, {"-t", "P.WAZ"});
                EXPECT_EQ(tested.status, 0) << what << tested.err;
                // Only -m leaves the choice to the data: the smooth sound must stay coded and the
                // noise must be stored.
                std::string body = option.body ? option.body : sound.body_with_m;
                std::string line_start = "P.WAZ: ok, packed sound, " +
                                         std::to_string(input.sample_rate) + " Hz, " +
                                         std::to_string(input.samples.size()) + " samples, " + body;
                // Compares only the start of the report; whatever follows the body kind is left
                // open.
                EXPECT_EQ(tested.out.substr(0, line_start.size()), line_start) << what;

                Ran raw = dir.run(UNZIB, {"-r", "P.WAZ", "P.RAW"});
                EXPECT_EQ(raw.status, 0) << what << raw.err;
                EXPECT_TRUE(dir.get("P.RAW") == input.samples) << what;

                // No output name is given, so this also checks that P.WAZ becomes P.WAV by
                // default.
                Ran wave = dir.run(UNZIB, {"P.WAZ"});
                EXPECT_EQ(wave.status, 0) << what << wave.err;
                Bytes file = dir.get("P.WAV");
                // At least, not exactly, because a pad byte may follow an odd count. The check
                // must come before the reads at fixed offsets below.
                ASSERT_GE(file.size(), WAVE_HEADER_SIZE + input.samples.size()) << what;
                // Byte 24 of a plain wave header starts the sample rate, stored low byte first.
                EXPECT_EQ(get_le32(&file[24]), input.sample_rate) << what;
                EXPECT_TRUE(Bytes(file.begin() + WAVE_HEADER_SIZE,
                                  file.begin() + WAVE_HEADER_SIZE +
                                      static_cast<std::ptrdiff_t>(input.samples.size())) ==
                            input.samples)
                    << what;
            }
}

TEST(ProgramRoundTrip, AWaveFileThatUnzibWrotePacksToTheSameSamplesAgain) {
    const std::string zibvox = ZIBVOX_PATH;
    Folder dir;
    Bytes samples = sound_samples(1001, 12);
    dir.put("BELL.SOU", sound_inputs(samples)[3].file);
    // Each step needs the file that the one before it wrote, so any failure ends the test.
    ASSERT_EQ(dir.run(zibvox, {"BELL.SOU", "FIRST.WAZ"}).status, 0);
    ASSERT_EQ(dir.run(UNZIB, {"FIRST.WAZ", "AGAIN.WAV"}).status, 0);
    ASSERT_EQ(dir.run(zibvox, {"AGAIN.WAV", "SECOND.WAZ"}).status, 0);
    // The odd count gave the wave file a pad byte, which its data chunk does not count.
    Bytes first = dir.get("FIRST.WAZ"), second = dir.get("SECOND.WAZ");
    // Comparing the packed files covers the header too: a pad byte taken for a sample would make
    // 1002 samples out of 1001.
    EXPECT_TRUE(first == second);
}
#endif

} // namespace
