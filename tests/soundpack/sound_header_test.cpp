// Input probing and the packed sound header: the four input kinds, the order of the name tests,
// the signature scan, the format checks, the chunk walk of real .WAV files, counts that promise
// more samples than the input holds, the notices, sources that fail or cannot seek, sinks that
// refuse, and the FILE* form.
#include "sound_format.h"
#include "sound_input_format.h"
#include "sound_header.h"
#include "sound_notices.h"
#include "sound_stdio.h"
#include "temporary_folder.h"
#include "wave_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace zib;

using namespace std::string_literals;

namespace {

// The result of one header write, in one shape for the reader form and the FILE* form so that
// expect_same_probe can compare them. The FILE* form hands out no notices, so there the last
// member keeps its defaults and console alone tells what was reported.
struct Probed {
    uint16_t status;
    Bytes written;
    SoundPackState state;
    long body_offset;    // where the reader stands after the header
    std::string console; // the notices as zibvox prints them
    SoundNotices notices;
};

// Googletest allows one stdout capture at a time, so this must not be called while another capture
// is open.
std::string printed(const SoundNotices& notices) {
    testing::internal::CaptureStdout();
    print_sound_notices(notices);
    return testing::internal::GetCapturedStdout();
}

// The argument ends up in the stored-raw field of the header.
SoundPackState probing_state(uint16_t no_compression) {
    SoundPackState state{};
    state.no_compression = no_compression;
    state.sample_count = 12345; // must stay when the input is refused
    return state;
}

Probed probe(const char* name, const Bytes& input, uint16_t no_compression = 0) {
    SoundPackState state = probing_state(no_compression);
    MemoryInput in(input);
    MemoryOutput out(SOUND_HEADER_SIZE);
    // Left from an earlier header: the writer clears them.
    SoundNotices notices{true, true, 1, 2, WaveRefusal::channels, 3};
    // The status is taken before the return list is built, because the bytes, the position and the
    // printed notices there all depend on what this call leaves behind.
    uint16_t status = write_sound_header(state, in.reader, out.sink, name,
                                         static_cast<int32_t>(input.size()), notices);
    return Probed{status,           out.bytes(), state, static_cast<long>(in.reader.position),
                  printed(notices), notices};
}

// The same through the FILE* form, which prints the notices itself.
Probed probe_stdio(const char* name, const Bytes& input, uint16_t no_compression = 0) {
    SoundPackState state = probing_state(no_compression);
    std::FILE* in = stream_holding(input);
    std::FILE* out = temporary_stream();
    // The capture spans only the call, so console holds just what the FILE* form itself prints.
    testing::internal::CaptureStdout();
    uint16_t status = write_sound_header(state, in, out, name, static_cast<int32_t>(input.size()));
    std::string console = testing::internal::GetCapturedStdout();
    // The contents and the offset have to be taken here, before the streams are closed.
    Probed probed{status, stream_contents(out), state, std::ftell(in), console, {}};
    std::fclose(in);
    std::fclose(out);
    return probed;
}

// Ten bytes come out as 00 07 0E 15 1C 23 2A 31 38 3F. The case without a data chunk depends on
// these values, because four of them are read there as a count.
Bytes counting(std::size_t length) {
    Bytes bytes(length);
    for (std::size_t i = 0; i < length; ++i)
        bytes[i] = static_cast<uint8_t>(i * 7);
    return bytes;
}

// The text is a std::string so that a literal with the s suffix keeps its zero bytes; a plain
// literal would end at the first of them.
Bytes with_text(const std::string& text, const Bytes& tail = {}) {
    Bytes bytes = to_bytes(text);
    bytes.insert(bytes.end(), tail.begin(), tail.end());
    return bytes;
}

// The offset right behind the last "data" chunk header of a file.
long behind_data_header(const Bytes& file) {
    // The 8 added below covers the four bytes of the tag and the four of the length. A file
    // without the tag would give its end plus 8, so callers pass only files that contain it.
    const std::string tag = "data";
    auto at = std::find_end(file.begin(), file.end(), tag.begin(), tag.end());
    return static_cast<long>(at - file.begin()) + 8;
}

Bytes wave_with_tag(const std::string& data_tag, const Bytes& samples) {
    Bytes file = wave_file(wave_format(), samples);
    // Offset 36 follows 12 bytes of RIFF header, 8 of chunk header and a 16-byte format record.
    // The tag must have four characters, since a longer one would run into the length at offset
    // 40.
    std::copy(data_tag.begin(), data_tag.end(), file.begin() + 36);
    return file;
}

// A 16-byte format record, then a chunk that is not "data" and holds `length` in the data
// length's place: the fixed reading takes it.
Bytes wave_without_data(uint32_t length, const Bytes& samples) {
    Bytes file = wave_with_tag("junk", samples);
    put_le32(&file[40], length);
    return file;
}

const std::string NOTHING;
const std::string FILE_TYPE_ERROR = "\n*** FILE TYPE ERROR ***\n\n";

// The promised count is unsigned, so 80000000 is printed as 2147483648 and FFFFFFFF as 4294967295,
// not as negative numbers.
std::string data_ends(long present, unsigned long promised) {
    return "Sound data ends after " + std::to_string(present) + " of " + std::to_string(promised) +
           " samples.\n";
}

struct HeaderCase {
    const char* what;
    // The name picks the input kind, by upper-case extensions found anywhere in the path. The 54
    // bytes of a standard file named bell.wav are therefore read as headerless, with count 53 and
    // offset 0.
    const char* name;
    Bytes input;
    // An SFR rate up to 16049 becomes 11025 and one from 16050 becomes 22050. A .SND rate is kept,
    // except that 0 becomes 11025. A .WAV rate keeps its low 16 bits, so 65536 + 22050 gives
    // 22050, and 0 stays 0.
    uint16_t sample_rate;
    // Headerless and .SND inputs expect one less than the samples present: 1000 bytes give 999,
    // ten samples behind a .SND header give 9, and an empty input gives -1. SFR and .WAV inputs
    // bring a count of their own.
    int32_t sample_count;
    long body_offset;
    std::string console;
};

// Objects at namespace scope in one file are initialized in the order of their definitions, so TEN
// must stay above the files and case tables built from it.
const Bytes TEN = counting(10);
const Bytes WAVE_18 = wave_file(wave_format(1, 1, 22050, 8, {0, 0}), TEN);
// Five samples are an odd number, so a pad byte follows them and six bytes lie behind the data
// header. That is why cases that promise 7 samples here expect 6.
const Bytes WAVE_LIST = wave_file(wave_format(), counting(5), list_chunk());
// The chunk walk has to pass a longer format record and two further chunks before it reaches the
// samples.
const Bytes WAVE_18_FACT_LIST = [] {
    Bytes chunks;
    append_chunk(chunks, "fact", {5, 0, 0, 0});
    Bytes list = list_chunk();
    chunks.insert(chunks.end(), list.begin(), list.end());
    return wave_file(wave_format(1, 1, 22050, 8, {0, 0}), counting(5), chunks);
}();
// With no data chunk to find, the fixed layout applies: the length at offset 40 and samples from
// 44. The format record ends at 16 + 4 + 18 = 38, so offset 40 holds the bytes 0E 15 1C 23 of TEN,
// read as 231C150E. The file ends at 48, which leaves 4 samples.
const Bytes WAVE_18_NO_DATA = [] {
    Bytes file = with_text("RIFF\x30\0\0\0WAVEfmt "s);
    append32(file, 18);
    Bytes record = format_content(wave_format(1, 1, 22050, 8, {0, 0}));
    file.insert(file.end(), record.begin(), record.end());
    file.insert(file.end(), TEN.begin(), TEN.end());
    return file;
}();
// The signature, a 16-byte format record and "data", then these bytes of the count and no more.
Bytes count_cut_short(const Bytes& count_bytes) {
    // The signature ends at offset 8, the record length at 12, the record at 28 and the tag at 32.
    // Count bytes 34 12 therefore end the file at 34 and read as 1234: the bytes that are not
    // there count as zero and do not repeat the last one.
    Bytes file = with_text("WAVEfmt ");
    append32(file, 16);
    Bytes record = format_content(wave_format());
    file.insert(file.end(), record.begin(), record.end());
    append_text(file, "data");
    file.insert(file.end(), count_bytes.begin(), count_bytes.end());
    return file;
}
const Bytes WAVE_TEN = wave_file(wave_format(), TEN);
const Bytes SFR_CUT_SHORT = [] {
    Bytes file = sfr_file(0, 0x0105, TEN);
    // This drops the last two of the 18 header bytes. The case that uses the file still expects a
    // promise of 0105, no samples, and the reader at 16, the end of the input.
    file.resize(16);
    return file;
}();

// A promised count that the rest can meet stands, so 9 of 10 samples gives 9 without a notice,
// while 11 is cut to 10 with one. A .WAV input without a usable signature gets the error notice
// and is then read as headerless from offset 0, so the reader has to return over everything the
// scan consumed.
const HeaderCase HEADER_CASES[] = {
    {"headerless", "BELL.SOU", counting(1000), 11025, 999, 0, NOTHING},
    {"empty headerless", "BELL.SOU", {}, 11025, -1, 0, NOTHING},
    {"SFR 16049", "A.SFR", sfr_file(16049, 5, TEN), 11025, 5, 18, NOTHING},
    {"SFR 16050", "A.SFR", sfr_file(16050, 5, TEN), 22050, 5, 18, NOTHING},
    {"SFR 0", "A.SFR", sfr_file(0, 10, TEN), 11025, 10, 18, NOTHING},
    {"SFR 65535", "A.SFR", sfr_file(65535, 10, TEN), 22050, 10, 18, NOTHING},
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
    {"LIST chunk before data", "BELL.WAV", WAVE_LIST, 22050, 5, behind_data_header(WAVE_LIST),
     NOTHING},
    {"18-byte format chunk", "BELL.WAV", WAVE_18, 22050, 10, 46, NOTHING},
    {"18-byte format, fact and LIST", "BELL.WAV", WAVE_18_FACT_LIST, 22050, 5,
     behind_data_header(WAVE_18_FACT_LIST), NOTHING},
    {"no data chunk: fixed layout", "BELL.WAV", WAVE_18_NO_DATA, 22050, 4, 44,
     data_ends(4, 0x231C150E)},
    // A count above the samples behind it becomes their number, with one line; a .WAV data
    // length of FFFFFFFF runs to the end without one.
    {"SFR count above the rest", "A.SFR", sfr_file(0, 70000, TEN), 11025, 10, 18,
     data_ends(10, 70000)},
    {"SFR count one above the rest", "A.SFR", sfr_file(0, 11, TEN), 11025, 10, 18,
     data_ends(10, 11)},
    {"SFR count 0", "A.SFR", sfr_file(0, 0, TEN), 11025, 0, 18, NOTHING},
    {"SFR FFFFFFFF is a count", "A.SFR", sfr_file(65535, 0xFFFFFFFF, TEN), 22050, 10, 18,
     data_ends(10, 0xFFFFFFFF)},
    {"SFR 80000000 is unsigned", "A.SFR", sfr_file(0, 0x80000000, TEN), 11025, 10, 18,
     data_ends(10, 0x80000000)},
    {"SFR without samples", "A.SFR", sfr_file(0, 3, {}), 11025, 0, 18, data_ends(0, 3)},
    {"SFR header cut short", "A.SFR", SFR_CUT_SHORT, 11025, 0, 16, data_ends(0, 0x0105)},
    {"WAV count above the rest", "BELL.WAV", with_data_length(WAVE_TEN, 20000), 22050, 10, 44,
     data_ends(10, 20000)},
    {"WAV count one above the rest", "BELL.WAV", with_data_length(WAVE_TEN, 11), 22050, 10, 44,
     data_ends(10, 11)},
    {"WAV count below the rest", "BELL.WAV", with_data_length(WAVE_TEN, 9), 22050, 9, 44, NOTHING},
    {"WAV FFFFFFFF runs to the end", "BELL.WAV", with_data_length(WAVE_TEN, 0xFFFFFFFF), 22050, 10,
     44, NOTHING},
    {"WAV FFFFFFFF over no samples", "BELL.WAV",
     with_data_length(wave_file(wave_format(), {}), 0xFFFFFFFF), 22050, 0, 44, NOTHING},
    {"WAV FFFFFFFE is a count", "BELL.WAV", with_data_length(WAVE_TEN, 0xFFFFFFFE), 22050, 10, 44,
     data_ends(10, 0xFFFFFFFE)},
    {"WAV 80000000 is unsigned", "BELL.WAV", with_data_length(WAVE_TEN, 0x80000000), 22050, 10, 44,
     data_ends(10, 0x80000000)},
    {"WAV 7FFFFFFF", "BELL.WAV", with_data_length(WAVE_TEN, 0x7FFFFFFF), 22050, 10, 44,
     data_ends(10, 0x7FFFFFFF)},
    // Behind 5 samples the rest also holds the byte that pads the data chunk.
    {"chunk walk: count above the rest", "BELL.WAV", with_data_length(WAVE_LIST, 7), 22050, 6,
     behind_data_header(WAVE_LIST), data_ends(6, 7)},
    {"chunk walk: count equal to the rest", "BELL.WAV", with_data_length(WAVE_LIST, 6), 22050, 6,
     behind_data_header(WAVE_LIST), NOTHING},
    {"chunk walk: 80000000", "BELL.WAV", with_data_length(WAVE_18_FACT_LIST, 0x80000000), 22050, 6,
     behind_data_header(WAVE_18_FACT_LIST), data_ends(6, 0x80000000)},
    {"chunk walk: FFFFFFFF", "BELL.WAV", with_data_length(WAVE_18, 0xFFFFFFFF), 22050, 10, 46,
     NOTHING},
    {"fixed reading: count above the rest", "BELL.WAV", wave_without_data(100, TEN), 22050, 10, 44,
     data_ends(10, 100)},
    {"fixed reading: count within the rest", "BELL.WAV", wave_without_data(7, TEN), 22050, 7, 44,
     NOTHING},
    {"fixed reading: FFFFFFFF", "BELL.WAV", wave_without_data(0xFFFFFFFF, TEN), 22050, 10, 44,
     NOTHING},
    // A count that the end of the input cuts short has no samples behind it.
    {"count cut short", "BELL.WAV", count_cut_short({0x34, 0x12}), 22050, 0, 34,
     data_ends(0, 0x1234)},
    {"count cut short to 0", "BELL.WAV", count_cut_short({0x00, 0x00, 0x00}), 22050, 0, 35,
     NOTHING},
    {"count missing", "BELL.WAV", count_cut_short({}), 22050, 0, 32, NOTHING},
};

void expect_fixed_fields(const Bytes& header) {
    // A failed ASSERT leaves only this helper and not the test that called it.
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
        // Without this check the reads below would index past the end of a header that came out
        // too short, since the helper above cannot stop the loop.
        if (probed.written.size() != SOUND_HEADER_SIZE) continue;
        EXPECT_EQ(get_le16(&probed.written[OFFSET_STORED_RAW]), 0);
        EXPECT_EQ(get_le16(&probed.written[OFFSET_SAMPLE_RATE]), c.sample_rate);
        // The cast turns the stored 32 bits back into the -1 expected for an empty headerless
        // input.
        EXPECT_EQ(static_cast<int32_t>(get_le32(&probed.written[OFFSET_SAMPLE_COUNT])),
                  c.sample_count);
        EXPECT_EQ(probed.state.sample_count, c.sample_count);
        EXPECT_EQ(probed.body_offset, c.body_offset);
        EXPECT_EQ(probed.console, c.console);
        // The notices passed in by probe hold a channels refusal, so none shows that the writer
        // has reset it.
        EXPECT_EQ(probed.notices.refusal, WaveRefusal::none);
        EXPECT_EQ(probed.state.last_sample, SILENT_SAMPLE);
        EXPECT_FALSE(probed.state.input_failed);
        EXPECT_FALSE(probed.state.output_failed);
    }
}

TEST(WriteSoundHeader, StoredRawFollowsNoCompression) {
    for (const char* name : {"BELL.SOU", "A.SFR", "A.SND", "BELL.WAV"}) {
        SCOPED_TRACE(name);
        // The same .WAV bytes go in under all four names. Rate and count then differ with the
        // kind, but only the stored-raw field and the fixed fields are checked.
        Bytes input = wave_file(wave_format(), TEN);
        // The temporary Probed lives until the end of the full expression, so the pointer into its
        // bytes is still valid while get_le16 reads.
        EXPECT_EQ(get_le16(&probe(name, input, 1).written[OFFSET_STORED_RAW]), 1);
        EXPECT_EQ(get_le16(&probe(name, input, 0).written[OFFSET_STORED_RAW]), 0);
        expect_fixed_fields(probe(name, input, 1).written);
    }
}

struct RefusalCase {
    const char* what;
    Bytes input;
    std::string console;
    WaveRefusal refusal;
    // The 16-bit format fields are reported as signed numbers: FFFE gives -2 and 8000 gives
    // -32768.
    int value;
};

// The format tag is checked first and one failure ends the checks, so a file with tag 2, two
// channels and 16 bits reports only its tag. Where the input ends before the tag, the tag reads as
// 0 and is refused as such.
const RefusalCase REFUSAL_CASES[] = {
    {"format tag 2", wave_file(wave_format(2), TEN), "\n*** Format error: 2 ***\n\n",
     WaveRefusal::format_tag, 2},
    {"only the first failure", wave_file(wave_format(2, 2, 22050, 16), TEN),
     "\n*** Format error: 2 ***\n\n", WaveRefusal::format_tag, 2},
    {"format tag FFFE is signed", wave_file(wave_format(0xFFFE), TEN),
     "\n*** Format error: -2 ***\n\n", WaveRefusal::format_tag, -2},
    {"two channels", wave_file(wave_format(1, 2), TEN), "\n*** Number of Channels error: 2 ***\n\n",
     WaveRefusal::channels, 2},
    {"channels 8000 is signed", wave_file(wave_format(1, 0x8000), TEN),
     "\n*** Number of Channels error: -32768 ***\n\n", WaveRefusal::channels, -32768},
    {"16 bits", wave_file(wave_format(1, 1, 22050, 16), TEN),
     "\n*** BitsPerSample error: 16 ***\n\n", WaveRefusal::bits_per_sample, 16},
    {"bits FFFF is signed", wave_file(wave_format(1, 1, 22050, 0xFFFF), TEN),
     "\n*** BitsPerSample error: -1 ***\n\n", WaveRefusal::bits_per_sample, -1},
    {"ends four bytes behind the signature", with_text("RIFF\0\0\0\0WAVEfmt \x10\0\0\0"s),
     "\n*** Format error: 0 ***\n\n", WaveRefusal::format_tag, 0},
    {"one byte behind the signature", with_text("WAVEfmt \x10"), "\n*** Format error: 0 ***\n\n",
     WaveRefusal::format_tag, 0},
};

TEST(WriteSoundHeader, RefusesWaveFormatsThatCannotBePacked) {
    for (const RefusalCase& c : REFUSAL_CASES) {
        SCOPED_TRACE(c.what);
        Probed probed = probe("BELL.WAV", c.input);
        // Status 1 means that no header was written, so no body may follow it.
        EXPECT_EQ(probed.status, 1);
        EXPECT_TRUE(probed.written.empty());
        EXPECT_EQ(probed.console, c.console);
        EXPECT_EQ(probed.notices.refusal, c.refusal);
        EXPECT_EQ(probed.notices.refused_value, c.value);
        // Both flags were true in the notices that probe passed in, so they have to be cleared on
        // the refusing path as well.
        EXPECT_FALSE(probed.notices.file_type_error);
        EXPECT_FALSE(probed.notices.count_cut);
        EXPECT_EQ(probed.state.sample_count, 12345);
    }
}

struct BodyCase {
    const char* what;
    const char* name;
    Bytes input;
    Bytes samples; // the samples that the input holds behind its header
};

// An even number, so that no pad byte follows them in a data chunk.
const Bytes SIX = {0x10, 0x12, 0x11, 0x30, 0x2E, 0x99};

// Each count here is above the samples present, by way of the SFR header, the plain .WAV header,
// the chunk walk and the fixed reading. A body written by the promised count would run out of
// input and be marked short.
const BodyCase BODY_CASES[] = {
    {"SFR count above the rest", "A.SFR", sfr_file(0, 3000, SIX), SIX},
    {"SFR without samples", "A.SFR", sfr_file(0, 3, {}), {}},
    {"WAV count above the rest", "BELL.WAV", with_data_length(wave_file(wave_format(), SIX), 3000),
     SIX},
    {"WAV FFFFFFFF", "BELL.WAV", with_data_length(wave_file(wave_format(), SIX), 0xFFFFFFFF), SIX},
    {"chunk walk", "BELL.WAV",
     with_data_length(wave_file(wave_format(), SIX, list_chunk()), 0x80000000), SIX},
    {"fixed reading", "BELL.WAV", wave_without_data(3000, SIX), SIX},
};

// The header and the body as the run writes them, coded or stored.
struct Body {
    Bytes bytes; // behind the header
    SoundPackState state;
};

// The header and body written from `input` (on `reader`), as the run writes them.
Bytes header_then_body(SoundPackState& state, SoundReader& reader, const char* name,
                       const Bytes& input, bool stored) {
    // Header and body share one sink, one reader and one state. The header call leaves
    // sample_count in the state and the reader at the first sample, and the body call depends on
    // both.
    MemoryOutput out(room_for(input.size()));
    SoundNotices notices;
    // A refused input gets no body, so the result is then empty.
    if (write_sound_header(state, reader, out.sink, name, static_cast<int32_t>(input.size()),
                           notices) == 0) {
        // The flag chooses the body only. The stored-raw field follows state.no_compression, which
        // the callers here leave at 0 in both cases.
        if (stored) {
            copy_samples(state, reader, out.sink);
        } else {
            delta_encode(state, reader, out.sink);
        }
    }
    return out.bytes();
}

Body header_and_body(const BodyCase& c, bool stored) {
    SoundPackState state{};
    MemoryInput in(c.input);
    Bytes written = header_then_body(state, in.reader, c.name, c.input, stored);
    // Without a whole header the range below would begin past its own end, so the body is given as
    // empty.
    if (written.size() < SOUND_HEADER_SIZE) return {{}, state};
    return {Bytes(written.begin() + SOUND_HEADER_SIZE, written.end()), state};
}

// The coded body of these samples and no others.
Bytes coded_alone(const Bytes& samples) {
    // This is the reference for the coded bodies: the count is exact and nothing stands in front
    // of the samples.
    SoundPackState state{};
    state.sample_count = static_cast<int32_t>(samples.size());
    MemoryInput in(samples);
    MemoryOutput out(room_for(samples.size()));
    delta_encode(state, in.reader, out.sink);
    return out.bytes();
}

TEST(WriteSoundHeader, TheBodyHoldsOnlyTheSamplesThatAreThere) {
    for (const BodyCase& c : BODY_CASES) {
        SCOPED_TRACE(c.what);
        Body stored = header_and_body(c, true);
        EXPECT_EQ(stored.bytes, c.samples);
        EXPECT_EQ(stored.state.sample_count, static_cast<int32_t>(c.samples.size()));
        // The header writer has already cut the count to what is there, so the body call reaches
        // it and nothing counts as short.
        EXPECT_FALSE(stored.state.input_short);
        Body coded = header_and_body(c, false);
        // Equal bytes show that coding begins at the first sample behind the header and on a fresh
        // byte.
        EXPECT_EQ(coded.bytes, coded_alone(c.samples));
        EXPECT_FALSE(coded.state.input_short);
    }
}

struct ScanCase {
    const char* what;
    std::string input;
    // The number of bytes the scan may look at. The signature must end before the last of them:
    // "WAVEfmt x" is found with limit 9 but not with 8, although the signature itself is 8 bytes
    // long.
    int32_t limit;
    int found;
    long next_byte; // offset of the next byte read when found
};

// A byte that breaks a match is used up and not tried as a new beginning. In "WWAVEfmt" the second
// W fails where A is expected, and the scan then wants a W but meets the A. "WAVxWAVEfmt" is found
// because the byte lost there is the x.
const ScanCase SCAN_CASES[] = {
    {"at the start", "WAVEfmt x", 9, 1, 8},
    {"range shorter than the input", "WAVEfmt xyz", 9, 1, 8},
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
        const Bytes bytes = to_bytes(c.input);
        MemoryInput in(bytes);
        EXPECT_EQ(find_wave_format(state, in.reader, c.limit), c.found);
        if (c.found) {
            // The position counts only bytes handed out, so it stands right behind the signature
            // even if the reader has taken more from its source.
            EXPECT_EQ(in.reader.position, c.next_byte);
            // The scan read no further than its range, and what it read ahead comes next.
            EXPECT_LE(in.memory.at, static_cast<std::size_t>(c.limit));
            EXPECT_EQ(read_byte(state, in.reader), bytes[static_cast<std::size_t>(c.next_byte)]);
        }
    }
}

// --- sources that fail or cannot seek, sinks that refuse ------------------------------------

TEST(WriteSoundHeader, ASourceThatFailsSetsInputFailed) {
    struct Case {
        const char* name;
        bool failed; // a headerless input reads nothing for its header
    } cases[] = {{"A.SFR", true}, {"A.SND", true}, {"A.WAV", true}, {"A.SOU", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SoundPackState state{};
        FailingInput failing{WAVE_TEN, 0};
        SoundReader input{};
        start_reader(input, failing_source(failing));
        MemoryOutput out(SOUND_HEADER_SIZE);
        SoundNotices notices;
        // Status 0 says only that the format was not refused. A failing source still yields a
        // complete header, so a caller has to look at input_failed too.
        EXPECT_EQ(write_sound_header(state, input, out.sink, c.name,
                                     static_cast<int32_t>(WAVE_TEN.size()), notices),
                  0);
        EXPECT_EQ(state.input_failed, c.failed);
        EXPECT_EQ(input.failed, c.failed);
        EXPECT_EQ(out.bytes().size(), SOUND_HEADER_SIZE);
    }
}

TEST(WriteSoundHeader, ASinkThatRefusesSetsOutputFailed) {
    SoundPackState state{};
    MemoryInput in(WAVE_TEN);
    // The room is one byte too small for the header.
    RefusingOutput refusing{SOUND_HEADER_SIZE - 1};
    ByteSink sink = refusing_sink(refusing);
    SoundNotices notices;
    EXPECT_EQ(write_sound_header(state, in.reader, sink, "BELL.WAV",
                                 static_cast<int32_t>(WAVE_TEN.size()), notices),
              0);
    // The status is 0 here as well, so a caller learns of the refused write from this flag.
    EXPECT_TRUE(state.output_failed);
    EXPECT_EQ(refusing.refused, 1);
    EXPECT_EQ(state.sample_count, 10); // the rest as with a sink that takes it
    EXPECT_EQ(in.reader.position, 44);
}

// The list holds layouts that can be read straight through. The chunk walk and a .WAV input
// without its signature are not among them, so nothing is promised here about seeks for those.
TEST(WriteSoundHeader, ReadsHeaderlessSndSfrAndStandardWaveInputsWithoutASeek) {
    struct Case {
        const char* name;
        Bytes input;
    } cases[] = {
        {"A.SOU", counting(5000)},
        {"A.SND", snd_file(8000, counting(5000))},
        {"A.SFR", sfr_file(16050, 5000, counting(5000))},
        {"A.SFR", sfr_file(0, 9000, counting(5000))}, // a count cut down
        {"A.WAV", wave_file(wave_format(), counting(5000))},
    };
    for (const Case& c : cases) {
        for (bool stored : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (stored ? ", stored" : ", coded"));
            SoundPackState from_memory{};
            MemoryInput memory(c.input);
            // The run from memory supplies the bytes and the final position that the forward-only
            // source has to match.
            Bytes expected = header_then_body(from_memory, memory.reader, c.name, c.input, stored);

            SoundPackState from_stream{};
            ForwardInput forward;
            forward.memory = {c.input.data(), c.input.size(), 0};
            SoundReader reader{};
            start_reader(reader, forward_source(forward));
            EXPECT_TRUE(header_then_body(from_stream, reader, c.name, c.input, stored) == expected);
            EXPECT_EQ(forward.seeks, 0);
            EXPECT_EQ(reader.position, memory.reader.position);
            // This also holds for the SFR input that promises 9000 samples and has 5000, because
            // its count is cut before the body begins.
            EXPECT_FALSE(from_stream.input_short);
            EXPECT_FALSE(from_stream.input_failed);
        }
    }
}

// --- the FILE* form -------------------------------------------------------------------------

void expect_same_probe(const Probed& stdio, const Probed& memory) {
    EXPECT_EQ(stdio.status, memory.status);
    EXPECT_EQ(stdio.written, memory.written);
    // One side comes from ftell and the other from the reader, so the FILE* form has to give back
    // whatever it read beyond the header.
    EXPECT_EQ(stdio.body_offset, memory.body_offset);
    EXPECT_EQ(stdio.console, memory.console);
    EXPECT_EQ(stdio.state.sample_count, memory.state.sample_count);
    EXPECT_EQ(stdio.state.last_sample, memory.state.last_sample);
    EXPECT_EQ(stdio.state.input_failed, memory.state.input_failed);
}

TEST(StdioForm, PrintsTheNoticesAndLeavesTheStreamAtTheFirstSample) {
    for (const HeaderCase& c : HEADER_CASES) {
        SCOPED_TRACE(c.what);
        // Both calls capture stdout. Their order is unspecified, but one finishes before the other
        // begins, so the captures do not overlap.
        expect_same_probe(probe_stdio(c.name, c.input), probe(c.name, c.input));
    }
    for (const RefusalCase& c : REFUSAL_CASES) {
        SCOPED_TRACE(c.what);
        expect_same_probe(probe_stdio("BELL.WAV", c.input), probe("BELL.WAV", c.input));
    }
}

TEST(StdioForm, TheBodyGoesOnWhereTheHeaderLeftTheStream) {
    for (const HeaderCase& c : HEADER_CASES) {
        for (bool stored : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (stored ? ", stored" : ", coded"));
            SoundPackState from_memory{};
            MemoryInput memory(c.input);
            Bytes expected = header_then_body(from_memory, memory.reader, c.name, c.input, stored);

            // One state serves both calls below, as the body needs the sample_count that the
            // header call stores in it.
            SoundPackState from_stream{};
            std::FILE* in = stream_holding(c.input);
            std::FILE* out = temporary_stream();
            // The capture keeps the notices out of the test's own output. Their text is checked in
            // the test above and dropped here.
            testing::internal::CaptureStdout();
            uint16_t status = write_sound_header(from_stream, in, out, c.name,
                                                 static_cast<int32_t>(c.input.size()));
            testing::internal::GetCapturedStdout();
            // Inputs with the file type error pass here too, since that is a notice and not a
            // refusal.
            EXPECT_EQ(status, 0);
            if (stored) {
                copy_samples(from_stream, in, out);
            } else {
                delta_encode(from_stream, in, out);
            }
            EXPECT_EQ(stream_contents(out), expected);
            // The offset can differ between the two bodies. For "SFR count 0" the copy stays at
            // 18, while delta_encode reads one byte for its empty body and ends at 19.
            EXPECT_EQ(std::ftell(in), static_cast<long>(memory.reader.position));
            EXPECT_EQ(from_stream.input_short, from_memory.input_short);
            std::fclose(in);
            std::fclose(out);
        }
    }
}

} // namespace
