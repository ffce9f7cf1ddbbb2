// The built zibvox on inputs whose header promises more samples than they hold: one line, exit
// status 0, and a packed file of the samples that are there, as if the count had been right.
#include "zibvox_harness.h"

using namespace zib;

namespace {

// A sound with small steps and a jump now and then, so that its coded body has escapes.
Bytes sound(std::size_t length) {
    Bytes samples(length);
    for (std::size_t i = 0; i < length; ++i)
        samples[i] = static_cast<uint8_t>(0x80 + (i * 3) % 11 + (i % 97 == 0 ? 0x30 : 0));
    return samples;
}

std::string data_ends(long present, unsigned long promised) {
    return "Sound data ends after " + std::to_string(present) + " of " + std::to_string(promised) +
           " samples.\n";
}

// The console of a run with `line` put in behind the "ZIBing" line.
std::string with_line_after_first(const std::string& console, const std::string& line) {
    std::size_t first_end = console.find('\n') + 1;
    return console.substr(0, first_end) + line + console.substr(first_end);
}

struct Packed {
    ZibvoxRan ran;
    Bytes file;
};

// Packs `input` as `name` in a folder of its own; the output is the name with a last Z.
Packed pack(const std::string& name, const Bytes& input, std::vector<std::string> options) {
    Folder folder;
    folder.put(name, input);
    options.push_back(name);
    ZibvoxRan ran = run_zibvox(folder, options);
    return {ran, folder.get(name.substr(0, name.size() - 1) + "Z")};
}

int32_t count_of(const Bytes& packed_file) {
    if (packed_file.size() < SOUND_HEADER_SIZE) return -1;
    return static_cast<int32_t>(get_le32(&packed_file[OFFSET_SAMPLE_COUNT]));
}

const Bytes SAMPLES = sound(8000);
const Bytes WAVE = wave_file(wave_format(), SAMPLES);
const Bytes WAVE_LIST = wave_file(wave_format(1, 1, 22050, 8, {0, 0}), SAMPLES, list_chunk());
const Bytes SFR = sfr_file(16050, 8000, SAMPLES);

struct CountCase {
    const char* what;
    const char* name;
    Bytes honest; // the same input with the right count
    Bytes claiming;
    std::string line; // what the run says of the count
};

const CountCase COUNT_CASES[] = {
    {"WAV count above", "A.WAV", WAVE, with_data_length(WAVE, 20000), data_ends(8000, 20000)},
    {"WAV count above, found by the chunk walk", "A.WAV", WAVE_LIST,
     with_data_length(WAVE_LIST, 0x80000000), data_ends(8000, 0x80000000)},
    {"WAV count FFFFFFFF runs to the end", "A.WAV", WAVE, with_data_length(WAVE, 0xFFFFFFFF), ""},
    {"SFR count above", "A.SFR", SFR, sfr_file(16050, 20000, SAMPLES), data_ends(8000, 20000)},
    {"SFR count FFFFFFFF", "A.SFR", SFR, sfr_file(16050, 0xFFFFFFFF, SAMPLES),
     data_ends(8000, 0xFFFFFFFF)},
};

TEST(ZibvoxCount, ACountAboveTheSamplesPacksThoseThere) {
    for (const CountCase& c : COUNT_CASES) {
        for (const std::vector<std::string>& options :
             std::vector<std::vector<std::string>>{{}, {"-n"}}) {
            SCOPED_TRACE(std::string(c.what) + (options.empty() ? ", coded" : ", stored"));
            Packed honest = pack(c.name, c.honest, options);
            ASSERT_EQ(honest.ran.status, 0);
            Packed claimed = pack(c.name, c.claiming, options);
            expect_ran(claimed.ran, 0, with_line_after_first(honest.ran.console, c.line));
            EXPECT_TRUE(claimed.file == honest.file) << "not the packed file of the samples there";
            EXPECT_EQ(count_of(claimed.file), 8000);
        }
    }
}

TEST(ZibvoxCount, AStoredFileHoldsExactlyTheSamplesThere) {
    Packed claimed = pack("A.WAV", with_data_length(WAVE, 20000), {"-n"});
    expect_ran(claimed.ran, 0, "ZIBing A.WAV...into A.WAZ\n" + data_ends(8000, 20000));
    EXPECT_TRUE(claimed.file == packed(header_of(1, 22050, 8000), SAMPLES));
}

TEST(ZibvoxCount, TheStoredFallbackSaysItAgain) {
    // Every step escaped: coded, the file outgrows its input and -m writes it again stored.
    Bytes noise;
    for (int i = 0; i < 64; ++i)
        noise.push_back(static_cast<uint8_t>(i % 2 ? 0x90 : 0x10));
    Packed claimed = pack("N.SFR", sfr_file(0, 1000, noise), {"-m"});
    const std::string line = data_ends(64, 1000);
    expect_ran(claimed.ran, 0, "ZIBing N.SFR...into N.SFZ\n" + line + "63 clear codes.\n" + line);
    EXPECT_EQ(claimed.file, packed(header_of(1, 11025, 64), noise));
}

TEST(ZibvoxCount, ATinyWaveClaiming2GiBPacksToItsRealSize) {
    const Bytes samples = sound(100);
    const Bytes tiny = with_data_length(wave_file(wave_format(), samples), 0x7FFFFFFF);
    ASSERT_EQ(tiny.size(), 144u);
    const std::string line = data_ends(100, 0x7FFFFFFF);

    Packed stored = pack("TINY.WAV", tiny, {"-n"});
    expect_ran(stored.ran, 0, "ZIBing TINY.WAV...into TINY.WAZ\n" + line);
    EXPECT_EQ(stored.file.size(), SOUND_HEADER_SIZE + 100);

    Packed coded = pack("TINY.WAV", tiny, {});
    Packed honest = pack("TINY.WAV", wave_file(wave_format(), samples), {});
    EXPECT_EQ(coded.ran.status, 0);
    EXPECT_EQ(coded.ran.console, with_line_after_first(honest.ran.console, line));
    EXPECT_EQ(coded.file.size(), honest.file.size());
    EXPECT_LT(coded.file.size(), tiny.size());
    EXPECT_EQ(count_of(coded.file), 100);
}

TEST(ZibvoxCount, AStreamingWritersLengthsPackTheWholeData) {
    // Both the RIFF and the data length left at FFFFFFFF: the samples run to the end, quietly.
    Bytes streamed = with_data_length(WAVE, 0xFFFFFFFF);
    for (std::size_t i = 4; i < 8; ++i)
        streamed[i] = 0xFF;
    Packed claimed = pack("S.WAV", streamed, {"-n"});
    expect_ran(claimed.ran, 0, "ZIBing S.WAV...into S.WAZ\n");
    EXPECT_TRUE(claimed.file == packed(header_of(1, 22050, 8000), SAMPLES));
}

} // namespace
