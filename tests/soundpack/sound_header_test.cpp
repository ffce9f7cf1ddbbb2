// Input probing and the packed sound header: the four input kinds, the order of the name tests,
// the signature scan, the format checks, and the chunk walk of real .WAV files.
#include "sound_format.h"
#include "sound_header.h"
#include "wave_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace std::string_literals;

namespace {

struct Probed {
    uint16_t status;
    Bytes written;
    SoundPackState state;
    long body_offset; // where the input stream stands after the header
    std::string console;
};

Probed probe(const char* name, const Bytes& input, uint16_t no_compression = 0) {
    SoundPackState state{};
    state.no_compression = no_compression;
    state.sample_count = 12345; // must stay when the input is refused
    std::FILE* in = input_holding(input);
    std::FILE* out = std::tmpfile();
    testing::internal::CaptureStdout();
    uint16_t status = write_sound_header(state, in, out, name, static_cast<int32_t>(input.size()));
    std::string console = testing::internal::GetCapturedStdout();
    Probed probed{status, written_bytes(out), state, std::ftell(in), console};
    std::fclose(in);
    std::fclose(out);
    return probed;
}

Bytes counting(std::size_t length) {
    Bytes bytes(length);
    for (std::size_t i = 0; i < length; ++i)
        bytes[i] = static_cast<uint8_t>(i * 7);
    return bytes;
}

Bytes with_text(const std::string& text, const Bytes& tail = {}) {
    Bytes bytes = to_bytes(text);
    bytes.insert(bytes.end(), tail.begin(), tail.end());
    return bytes;
}

// The offset right behind the last "data" chunk header of a file.
long behind_data_header(const Bytes& file) {
    const std::string tag = "data";
    auto at = std::find_end(file.begin(), file.end(), tag.begin(), tag.end());
    return static_cast<long>(at - file.begin()) + 8;
}

Bytes wave_with_tag(const std::string& data_tag, const Bytes& samples) {
    Bytes file = wave_file(wave_format(), samples);
    std::copy(data_tag.begin(), data_tag.end(), file.begin() + 36);
    return file;
}

const std::string NOTHING;
const std::string FILE_TYPE_ERROR = "\n*** FILE TYPE ERROR ***\n\n";

struct HeaderCase {
    const char* what;
    const char* name;
    Bytes input;
    uint16_t sample_rate;
    int32_t sample_count;
    long body_offset;
    std::string console;
};

const Bytes TEN = counting(10);
const Bytes WAVE_18 = wave_file(wave_format(1, 1, 22050, 8, {0, 0}), TEN);
const Bytes WAVE_LIST = wave_file(wave_format(), counting(5), list_chunk());
const Bytes WAVE_18_FACT_LIST = [] {
    Bytes chunks;
    append_chunk(chunks, "fact", {5, 0, 0, 0});
    Bytes list = list_chunk();
    chunks.insert(chunks.end(), list.begin(), list.end());
    return wave_file(wave_format(1, 1, 22050, 8, {0, 0}), counting(5), chunks);
}();
const Bytes WAVE_18_NO_DATA = [] {
    Bytes file = with_text("RIFF\x30\0\0\0WAVEfmt "s);
    append32(file, 18);
    Bytes record = format_content(wave_format(1, 1, 22050, 8, {0, 0}));
    file.insert(file.end(), record.begin(), record.end());
    file.insert(file.end(), TEN.begin(), TEN.end());
    return file;
}();
const Bytes COUNT_CUT_SHORT = [] {
    Bytes file = with_text("WAVEfmt ");
    append32(file, 16);
    Bytes record = format_content(wave_format());
    file.insert(file.end(), record.begin(), record.end());
    append_text(file, "data");
    file.push_back(0x34);
    file.push_back(0x12);
    return file;
}();

const HeaderCase HEADER_CASES[] = {
    {"headerless", "BELL.SOU", counting(1000), 11025, 999, 0, NOTHING},
    {"empty headerless", "BELL.SOU", {}, 11025, -1, 0, NOTHING},
    {"SFR 16049", "A.SFR", sfr_file(16049, 5, TEN), 11025, 5, 18, NOTHING},
    {"SFR 16050", "A.SFR", sfr_file(16050, 5, TEN), 22050, 5, 18, NOTHING},
    {"SFR 0", "A.SFR", sfr_file(0, 70000, TEN), 11025, 70000, 18, NOTHING},
    {"SFR 65535", "A.SFR", sfr_file(65535, 0xFFFFFFFF, TEN), 22050, -1, 18, NOTHING},
    {"SND rate 0", "A.SND", snd_file(0, TEN), 11025, 9, 8, NOTHING},
    {"SND 22050", "A.SND", snd_file(22050, TEN), 22050, 9, 8, NOTHING},
    {"SFR before SND", "A.SND.SFR", sfr_file(16050, 7, TEN), 22050, 7, 18, NOTHING},
    {"SND before WAV", "A.WAV.SND", snd_file(8000, TEN), 8000, 9, 8, NOTHING},
    {"X.WAVE is a WAV", "X.WAVE", wave_file(wave_format(), TEN), 22050, 10, 44, NOTHING},
    {"directory part", "DIR.SND/BELL.SOU", snd_file(8000, TEN), 8000, 9, 8, NOTHING},
    {"lower-case name", "bell.wav", wave_file(wave_format(), TEN), 11025, 53, 0, NOTHING},
    {"standard WAV", "BELL.WAV", wave_file(wave_format(), TEN), 22050, 10, 44, NOTHING},
    {"rate above 65535", "BELL.WAV", wave_file(wave_format(1, 1, 65536 + 22050), TEN), 22050, 10,
     44, NOTHING},
    {"rate 0 stands", "BELL.WAV", wave_file(wave_format(1, 1, 0), TEN), 0, 10, 44, NOTHING},
    {"tag not data", "BELL.WAV", wave_with_tag("dat!", TEN), 22050, 10, 44, NOTHING},
    {"no signature", "BELL.WAV", with_text("RIFF\0\0\0\0WAVEfmt!"s, TEN), 11025, 25, 0,
     FILE_TYPE_ERROR},
    {"ends with the signature", "BELL.WAV", with_text("abcWAVEfmt "), 11025, 10, 0,
     FILE_TYPE_ERROR},
    {"signature right after W", "BELL.WAV", with_text("WWAVEfmt ", format_content(wave_format())),
     11025, 24, 0, FILE_TYPE_ERROR},
    {"signature right after WA", "BELL.WAV", with_text("WAWAVEfmt ", format_content(wave_format())),
     11025, 25, 0, FILE_TYPE_ERROR},
    {"count cut short", "BELL.WAV", COUNT_CUT_SHORT, 22050, 0x1234, 34, NOTHING},
    {"LIST chunk before data", "BELL.WAV", WAVE_LIST, 22050, 5, behind_data_header(WAVE_LIST),
     NOTHING},
    {"18-byte format chunk", "BELL.WAV", WAVE_18, 22050, 10, 46, NOTHING},
    {"18-byte format, fact and LIST", "BELL.WAV", WAVE_18_FACT_LIST, 22050, 5,
     behind_data_header(WAVE_18_FACT_LIST), NOTHING},
    {"no data chunk: fixed layout", "BELL.WAV", WAVE_18_NO_DATA, 22050, 0x231C150E, 44, NOTHING},
};

void expect_fixed_fields(const Bytes& header) {
    ASSERT_EQ(header.size(), SOUND_HEADER_SIZE);
    EXPECT_EQ(std::string(header.begin() + 8, header.begin() + 12), "Vexo");
    EXPECT_TRUE(std::all_of(header.begin() + 12, header.end(), [](uint8_t b) { return b == 0; }));
}

TEST(WriteSoundHeader, ReadsEachInputKind) {
    for (const HeaderCase& c : HEADER_CASES) {
        SCOPED_TRACE(c.what);
        Probed probed = probe(c.name, c.input);
        EXPECT_EQ(probed.status, 0);
        expect_fixed_fields(probed.written);
        if (probed.written.size() != SOUND_HEADER_SIZE) continue;
        EXPECT_EQ(get_le16(&probed.written[OFFSET_STORED_RAW]), 0);
        EXPECT_EQ(get_le16(&probed.written[OFFSET_SAMPLE_RATE]), c.sample_rate);
        EXPECT_EQ(static_cast<int32_t>(get_le32(&probed.written[OFFSET_SAMPLE_COUNT])),
                  c.sample_count);
        EXPECT_EQ(probed.state.sample_count, c.sample_count);
        EXPECT_EQ(probed.body_offset, c.body_offset);
        EXPECT_EQ(probed.console, c.console);
        EXPECT_EQ(probed.state.last_sample, SILENT_SAMPLE);
    }
}

TEST(WriteSoundHeader, StoredRawFollowsNoCompression) {
    for (const char* name : {"BELL.SOU", "A.SFR", "A.SND", "BELL.WAV"}) {
        SCOPED_TRACE(name);
        Bytes input = wave_file(wave_format(), TEN);
        EXPECT_EQ(get_le16(&probe(name, input, 1).written[OFFSET_STORED_RAW]), 1);
        EXPECT_EQ(get_le16(&probe(name, input, 0).written[OFFSET_STORED_RAW]), 0);
        expect_fixed_fields(probe(name, input, 1).written);
    }
}

struct RefusalCase {
    const char* what;
    Bytes input;
    std::string console;
};

const RefusalCase REFUSAL_CASES[] = {
    {"format tag 2", wave_file(wave_format(2), TEN), "\n*** Format error: 2 ***\n\n"},
    {"only the first failure", wave_file(wave_format(2, 2, 22050, 16), TEN),
     "\n*** Format error: 2 ***\n\n"},
    {"format tag FFFE is signed", wave_file(wave_format(0xFFFE), TEN),
     "\n*** Format error: -2 ***\n\n"},
    {"two channels", wave_file(wave_format(1, 2), TEN),
     "\n*** Number of Channels error: 2 ***\n\n"},
    {"16 bits", wave_file(wave_format(1, 1, 22050, 16), TEN),
     "\n*** BitsPerSample error: 16 ***\n\n"},
    {"ends four bytes behind the signature", with_text("RIFF\0\0\0\0WAVEfmt \x10\0\0\0"s),
     "\n*** Format error: 0 ***\n\n"},
    {"one byte behind the signature", with_text("WAVEfmt \x10"), "\n*** Format error: 0 ***\n\n"},
};

TEST(WriteSoundHeader, RefusesWaveFormatsThatCannotBePacked) {
    for (const RefusalCase& c : REFUSAL_CASES) {
        SCOPED_TRACE(c.what);
        Probed probed = probe("BELL.WAV", c.input);
        EXPECT_EQ(probed.status, 1);
        EXPECT_TRUE(probed.written.empty());
        EXPECT_EQ(probed.console, c.console);
        EXPECT_EQ(probed.state.sample_count, 12345);
    }
}

TEST(WriteSoundHeader, MissingSamplesBehindAHeaderAreSilence) {
    SoundPackState state{};
    std::FILE* in = input_holding(sfr_file(0, 3, {}));
    std::FILE* out = std::tmpfile();
    ASSERT_EQ(write_sound_header(state, in, out, "A.SFR", 18), 0);
    copy_samples(state, in, out);
    Bytes written = written_bytes(out);
    EXPECT_EQ(Bytes(written.begin() + 44, written.end()), (Bytes{0x80, 0x80, 0x80}));
    std::fclose(in);
    std::fclose(out);
}

struct ScanCase {
    const char* what;
    std::string input;
    int32_t limit;
    int found;
    long next_byte; // offset of the next byte read when found
};

const ScanCase SCAN_CASES[] = {
    {"at the start", "WAVEfmt x", 9, 1, 8},
    {"later on", "RIFFxxxxWAVEfmt x", 17, 1, 16},
    {"last byte of the range", "WAVEfmt x", 8, 0, 0},
    {"at the very end", "abWAVEfmt ", 10, 0, 0},
    {"beyond the limit", "abWAVEfmt xx", 9, 0, 0},
    {"right after W", "WWAVEfmt xx", 11, 0, 0},
    {"right after WA", "WAWAVEfmt xx", 12, 0, 0},
    {"after a broken match", "WAVxWAVEfmt x", 13, 1, 12},
    {"limit 0", "WAVEfmt x", 0, 0, 0},
    {"negative limit", "WAVEfmt x", -1, 0, 0},
    {"not there", "RIFFxxxxWAVEFMT x", 17, 0, 0},
};

TEST(FindWaveFormat, FollowsTheScanRules) {
    for (const ScanCase& c : SCAN_CASES) {
        SCOPED_TRACE(c.what);
        SoundPackState state{};
        std::FILE* in = input_holding(to_bytes(c.input));
        EXPECT_EQ(find_wave_format(state, in, c.limit), c.found);
        if (c.found) {
            EXPECT_EQ(std::ftell(in), c.next_byte);
        }
        std::fclose(in);
    }
}

} // namespace
