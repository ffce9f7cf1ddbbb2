// The nibble delta coder and the stored copy: every worked example of the body format, the
// counts at their edges, an input that ends before sample_count samples, sources that fail,
// sinks that refuse, and the FILE* forms.
#include "nibble_coder.h"
#include "sound_stdio.h"
#include "stream_fixture.h"
#include "temporary_folder.h"

#include <gtest/gtest.h>

using namespace zib;

namespace {

// INT32_MIN can stand for this because the tests use small negative counts such as -1 and -5 as
// real sample_count values, and those have to reach the coder unchanged.
constexpr int32_t ALL_SAMPLES = INT32_MIN; // take sample_count from the number of samples

// One input and what delta_encode must make of it. A case that leaves out input_short expects
// false.
struct CoderCase {
    const char* what;
    // Samples are compared as signed bytes: 7F to 80 is 127 to -128, a difference of -255 and so
    // an escape, while FF to 00 is -1 to 0 and is coded as +1.
    Bytes samples;
    int32_t sample_count;
    // An escape in a low half splits the sample behind it over two bytes: for 10 5A 5C, F goes low
    // and 5 high, giving 5F, then A goes low and the +2 high, giving 2A.
    Bytes body;
    int32_t escapes;
    bool input_short = false;
};

// What one run of delta_encode leaves behind. The state is copied after coding, so a test can
// check the flags and the half-filled byte along with the body.
struct Coded {
    Bytes body;
    int32_t escapes;
    SoundPackState state;
    long bytes_read;
};

// The other fields start at zero, so no half byte or failure flag is carried from one run into the
// next.
SoundPackState counting_state(const Bytes& samples, int32_t sample_count) {
    SoundPackState state{};
    state.sample_count =
        sample_count == ALL_SAMPLES ? static_cast<int32_t>(samples.size()) : sample_count;
    return state;
}

Coded code(const Bytes& samples, int32_t sample_count) {
    SoundPackState state = counting_state(samples, sample_count);
    MemoryInput input(samples);
    // Escapes can make the body longer than the input, so its size alone would be too little room:
    // the four samples 10 90 10 11 need five body bytes.
    MemoryOutput output(room_for(samples.size()));
    int32_t escapes = delta_encode(state, input.reader, output.sink);
    // The position counts bytes handed out and memory.at counts bytes taken from the source. Equal
    // values show that coding leaves nothing read ahead.
    EXPECT_EQ(input.reader.position, static_cast<int64_t>(input.memory.at));
    return Coded{output.bytes(), escapes, state, static_cast<long>(input.memory.at)};
}

// The first sample stands whole. Each later one becomes a nibble for its difference: 0 to +7 are 0
// to 7, -1 to -7 are 8 to E, and F announces a whole sample. The low half of a byte fills first.
// In the first case 10 stands whole, +2 and -1 give 82, the equal sample and the jump to 30 give
// F0, 30 follows whole, and -2 gives 9, flushed as 09.
const CoderCase CODER_CASES[] = {
    // The worked examples of the body format.
    {"shared bytes, escape, high-half end",
     {0x10, 0x12, 0x11, 0x11, 0x30, 0x2E},
     ALL_SAMPLES,
     {0x10, 0x82, 0xF0, 0x30, 0x09},
     1},
    {"escape in a low half", {0x10, 0x5A, 0x5C}, ALL_SAMPLES, {0x10, 0x5F, 0x2A}, 1},
    {"7F to 80 is escaped", {0x7E, 0x7F, 0x80, 0x81}, ALL_SAMPLES, {0x7E, 0xF1, 0x80, 0x01}, 1},
    {"FF to 00 is +1", {0xFE, 0xFF, 0x00, 0x01}, ALL_SAMPLES, {0xFE, 0x11, 0x01}, 0},
    {"-8 is escaped", {0x40, 0x38}, ALL_SAMPLES, {0x40, 0x3F, 0x08}, 1},
    {"+7 and -7 are coded", {0x40, 0x47, 0x40, 0x39}, ALL_SAMPLES, {0x40, 0xE7, 0x0E}, 0},
    {"two escapes in a row",
     {0x10, 0x90, 0x10, 0x11},
     ALL_SAMPLES,
     {0x10, 0x9F, 0xF0, 0x10, 0x01},
     2},
    {"a single sample", {0x55}, ALL_SAMPLES, {0x55}, 0},
    // Edges of the counts and the differences.
    {"equal samples are nibbles 0",
     {0x20, 0x20, 0x20, 0x20, 0x20},
     ALL_SAMPLES,
     {0x20, 0x00, 0x00},
     0},
    {"+8 is escaped", {0x40, 0x48}, ALL_SAMPLES, {0x40, 0x4F, 0x08}, 1},
    {"-1 is nibble 8, -6 nibble 13", {0x40, 0x3F, 0x39}, ALL_SAMPLES, {0x40, 0xD8}, 0},
    {"sample_count 0", {0x55, 0x66}, 0, {}, 0},
    {"sample_count negative", {0x55, 0x66}, -1, {}, 0},
    {"sample_count 1 of several", {0x55, 0x66, 0x77}, 1, {0x55}, 0},
    {"only the first sample_count samples", {0x10, 0x11, 0x12, 0x13}, 2, {0x10, 0x01}, 0},
    // An input that ends sooner ends the body with its last sample and is recorded as short.
    {"ends before sample_count", {0x10, 0x12}, 4, {0x10, 0x02}, 0, true},
    {"ends one sample early", {0x10, 0x12, 0x13}, 4, {0x10, 0x12}, 0, true},
    {"ends after an escape", {0x10, 0x53}, 4, {0x10, 0x5F, 0x03}, 1, true},
    {"empty input", {}, 3, {}, 0, true},
    {"empty input, sample_count 1", {}, 1, {}, 0, true},
    // The byte read for an empty body may find the end: that is not short.
    {"empty input, sample_count 0", {}, 0, {}, 0, false},
    {"empty input, sample_count negative", {}, -1, {}, 0, false},
};

TEST(DeltaEncode, GivesExactlyTheBytesOfEachCase) {
    for (const CoderCase& c : CODER_CASES) {
        SCOPED_TRACE(c.what);
        Coded coded = code(c.samples, c.sample_count);
        EXPECT_EQ(coded.body, c.body);
        EXPECT_EQ(coded.escapes, c.escapes);
        EXPECT_EQ(coded.state.input_short, c.input_short);
        EXPECT_FALSE(coded.state.input_failed);
        EXPECT_FALSE(coded.state.output_failed);
        // This is 1 even for the cases with an empty body, so it does not tell whether any byte
        // was written.
        EXPECT_EQ(coded.state.coded_kept, 1);
        // Both packing fields must be back at zero, or the next body packed with this state would
        // begin with a leftover nibble.
        EXPECT_EQ(coded.state.pending_nibbles, 0);
        EXPECT_EQ(coded.state.partial_byte, 0);
    }
}

TEST(DeltaEncode, ReadsSampleCountBytesAndOneEvenForAnEmptyBody) {
    EXPECT_EQ(code({1, 2, 3, 4, 5, 6}, 4).bytes_read, 4);
    // The samples 1, 2, 3, 4 give 01 whole and then three nibbles of 1: the bytes 01, 11 and a
    // flushed 01.
    EXPECT_EQ(code({1, 2, 3, 4, 5, 6}, 4).body.size(), 3u);
    EXPECT_EQ(code({0x10, 0x90, 0x10, 0x11, 0x99}, 4).bytes_read, 4); // escapes read nothing more
    EXPECT_EQ(code({1, 2, 3}, 0).bytes_read, 1);
    EXPECT_EQ(code({1, 2, 3}, -5).bytes_read, 1);
}

TEST(DeltaEncode, BodyLengthFollowsPositionsAndEscapes) {
    // N + 1 + 2E positions, two to a byte, rounded up.
    Bytes samples;
    // Each step is +37, or -219 where the signed value wraps, so all 300 differences escape. That
    // makes 301 + 1 + 600 = 902 positions and a body of 451 bytes.
    for (int i = 0; i < 301; ++i)
        samples.push_back(static_cast<uint8_t>((i * 37) % 256));
    Coded coded = code(samples, ALL_SAMPLES);
    // The first sample takes two positions and each later one takes one, hence N + 1. An escape
    // adds two for the sample behind its F.
    std::size_t positions = samples.size() + 1 + 2 * static_cast<std::size_t>(coded.escapes);
    EXPECT_EQ(coded.body.size(), (positions + 1) / 2);
    EXPECT_GT(coded.escapes, 0);
}

TEST(DeltaEncode, StopsAtAReadErrorAndRecordsIt) {
    // Every read fails.
    SoundPackState state{};
    // The count is far above the 16 bytes of output, so the test relies on the coder stopping at
    // the failure instead of filling a body with repeated bytes.
    state.sample_count = 1000000;
    FailingInput failing{{0x10, 0x12, 0x11}, 0};
    SoundReader input{};
    start_reader(input, failing_source(failing));
    MemoryOutput output(16);
    delta_encode(state, input, output.sink);
    EXPECT_TRUE(state.input_failed);
    EXPECT_TRUE(input.failed);
    // A failed read must not pass for the end of the input, so exactly one of the two flags is
    // set.
    EXPECT_FALSE(state.input_short);
    EXPECT_TRUE(output.bytes().empty());
}

struct CopyCase {
    const char* what;
    Bytes samples;
    int32_t sample_count;
    Bytes body;
    bool input_short = false;
};

const CopyCase COPY_CASES[] = {
    {"all samples", {0x10, 0x90, 0x7F}, 3, {0x10, 0x90, 0x7F}},
    {"fewer than the input holds", {0x10, 0x90, 0x7F}, 2, {0x10, 0x90}},
    {"sample_count 0", {0x10}, 0, {}},
    {"sample_count negative", {0x10}, -1, {}},
    {"ends before sample_count", {0x10, 0x90}, 4, {0x10, 0x90}, true},
    {"ends one sample early", {0x10, 0x90}, 3, {0x10, 0x90}, true},
    {"empty input", {}, 2, {}, true},
    {"empty input, sample_count 0", {}, 0, {}, false},
};

TEST(CopySamples, CopiesExactlySampleCountSamples) {
    for (const CopyCase& c : COPY_CASES) {
        SCOPED_TRACE(c.what);
        SoundPackState state{};
        state.sample_count = c.sample_count;
        MemoryInput input(c.samples);
        MemoryOutput output(room_for(c.samples.size()));
        copy_samples(state, input.reader, output.sink);
        EXPECT_EQ(output.bytes(), c.body);
        EXPECT_EQ(state.input_short, c.input_short);
        EXPECT_FALSE(state.input_failed);
        EXPECT_FALSE(state.output_failed);
        // delta_encode leaves 1 here, so the field tells the two kinds of body apart.
        EXPECT_EQ(state.coded_kept, 0);
        // Copying no samples reads nothing, whereas delta_encode reads one byte even then. The
        // count is raised to 0 before the cast because -1 as std::size_t is a huge number, and the
        // minimum would then be the size of the input.
        EXPECT_EQ(input.memory.at,
                  std::min<std::size_t>(c.samples.size(),
                                        static_cast<std::size_t>(std::max(0, c.sample_count))));
        EXPECT_EQ(input.reader.position, static_cast<int64_t>(input.memory.at));
    }
}

// The arguments behind the sink are a whole sample, a difference and the mode. PACK_RAW packs the
// first and PACK_DELTA the second.
TEST(PackNibble, FlushWritesOnlyAHalfFilledByteAndOtherModesDoNothing) {
    SoundPackState state{};
    MemoryOutput output(16);
    pack_nibble(state, output.sink, 0, 0, PACK_FLUSH); // empty: nothing
    pack_nibble(state, output.sink, 0xAB, 3, 7);       // unknown mode: nothing
    EXPECT_TRUE(output.bytes().empty());
    pack_nibble(state, output.sink, 0, -1, PACK_DELTA); // nibble 8 waits
    EXPECT_EQ(state.pending_nibbles, 1);
    EXPECT_EQ(state.partial_byte, 0x08);
    pack_nibble(state, output.sink, 0xC3, 0, PACK_RAW); // C joins the 8, 3 waits
    EXPECT_EQ(state.partial_byte, 0x03);
    pack_nibble(state, output.sink, 0, 0, PACK_FLUSH);
    // The older nibble is in the low half of C8. The flush leaves the high half of 03 at zero,
    // which looks like a difference of 0, so a decoder needs sample_count to know where the body
    // ends.
    EXPECT_EQ(output.bytes(), (Bytes{0xC8, 0x03}));
    EXPECT_EQ(state.pending_nibbles, 0);
    EXPECT_EQ(state.partial_byte, 0);
    EXPECT_FALSE(state.output_failed);
}

TEST(ReadByte, RepeatsTheLastByteBeyondTheEnd) {
    SoundPackState state{};
    const Bytes one = {0x42};
    MemoryInput input(one);
    EXPECT_EQ(read_byte(state, input.reader), 0x42);
    // The end is known only once a read finds no byte; having taken the last byte is not enough.
    EXPECT_FALSE(input_ended(input.reader));
    EXPECT_EQ(read_byte(state, input.reader), 0x42);
    EXPECT_TRUE(input_ended(input.reader));
    EXPECT_FALSE(state.input_failed);
    // A repeated byte does not move the position.
    EXPECT_EQ(input.reader.position, 1);
    SoundPackState fresh{};
    const Bytes none;
    MemoryInput empty(none);
    // Nothing has been read that could be repeated, so the answer is 80, the midpoint of unsigned
    // 8-bit sound.
    EXPECT_EQ(read_byte(fresh, empty.reader), 0x80);
}

TEST(ReadByte, AFailedReadRepeatsTheLastByteAndIsRecorded) {
    SoundPackState state{};
    // The number is how many bytes the source delivers before it fails, so 43 is not reached.
    FailingInput failing{{0x42, 0x43}, 1};
    SoundReader input{};
    start_reader(input, failing_source(failing));
    EXPECT_EQ(read_byte(state, input), 0x42);
    EXPECT_FALSE(state.input_failed);
    EXPECT_EQ(read_byte(state, input), 0x42);
    EXPECT_TRUE(state.input_failed);
    EXPECT_FALSE(input_ended(input)); // an error is not the end
    EXPECT_EQ(input.position, 1);
}

// --- failed reads and refused writes --------------------------------------------------------

struct BodyForm {
    const char* what;
    // The shared signature takes state, reader and sink and returns the number of escapes, so the
    // tests below can run all the forms in one loop.
    Body body;
};

const BodyForm BODY_FORMS[] = {
    {"delta_encode", delta_encode},
    {"delta_encode_plain", delta_encode_plain},
    {"copy_samples", copy_block},
    {"copy_samples_plain", copy_plain},
};

// Samples with escapes, longer than one block.
Bytes escaping_samples() {
    // The extra length makes a form that works in blocks cross a block border.
    Bytes samples(SAMPLE_BLOCK_SIZE + 300);
    // The step to 90 and the step away from it both escape, with small differences between them:
    // 90 11 12 10 11 90 gives an escape, +1, -2, +1 and an escape.
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<uint8_t>(i % 5 == 0 ? 0x90 : 0x10 + i % 3);
    return samples;
}

TEST(BodyForms, ASinkThatRefusesSetsOutputFailedAndTheBodyGoesOn) {
    const Bytes samples = escaping_samples();
    for (const BodyForm& form : BODY_FORMS) {
        for (std::size_t room : {std::size_t{0}, std::size_t{1}, std::size_t{1000}}) {
            SCOPED_TRACE(std::string(form.what) + ", room " + std::to_string(room));
            // This run has room for everything and sets the escapes and state that the refused run
            // has to match.
            SoundPackState taken = counting_state(samples, ALL_SAMPLES);
            MemoryInput all_in(samples);
            MemoryOutput all_out(room_for(samples.size()));
            int32_t escapes = form.body(taken, all_in.reader, all_out.sink);
            EXPECT_FALSE(taken.output_failed);

            SoundPackState refused = counting_state(samples, ALL_SAMPLES);
            MemoryInput input(samples);
            RefusingOutput refusing{room};
            ByteSink sink = refusing_sink(refusing);
            EXPECT_EQ(form.body(refused, input.reader, sink), escapes);
            EXPECT_TRUE(refused.output_failed);
            EXPECT_GT(refusing.refused, 0);
            // This is only an upper bound, because the test leaves open how a form divides its
            // writes and so where the last accepted one ends.
            EXPECT_LE(refusing.taken, room);
            // Everything else comes out as with a sink that took it all.
            EXPECT_EQ(input.memory.at, all_in.memory.at);
            EXPECT_FALSE(refused.input_failed);
            EXPECT_FALSE(refused.input_short);
            EXPECT_EQ(refused.last_sample, taken.last_sample);
            EXPECT_EQ(refused.coded_kept, taken.coded_kept);
        }
    }
}

TEST(BodyForms, ASourceThatFailsSetsInputFailed) {
    const Bytes samples = escaping_samples();
    for (const BodyForm& form : BODY_FORMS) {
        for (std::size_t good : {std::size_t{0}, std::size_t{1}, std::size_t{5000}}) {
            SCOPED_TRACE(std::string(form.what) + ", failing after " + std::to_string(good));
            SoundPackState state = counting_state(samples, ALL_SAMPLES);
            FailingInput failing{samples, good};
            SoundReader input{};
            start_reader(input, failing_source(failing));
            MemoryOutput output(room_for(samples.size()));
            form.body(state, input, output.sink);
            EXPECT_TRUE(state.input_failed);
            EXPECT_TRUE(input.failed);
            EXPECT_FALSE(state.input_short);
            // Bytes delivered before the failure still count, so the position tells where reading
            // broke off.
            EXPECT_EQ(input.position, static_cast<int64_t>(good));
            EXPECT_LT(output.bytes().size(), samples.size());
        }
    }
}

// --- the FILE* forms ------------------------------------------------------------------------

TEST(StdioForms, CodeAndCopyFromWhereTheStreamStandsAndLeaveItBehindTheBody) {
    const Bytes samples = escaping_samples();
    // The seven bytes in front and the two behind expose a form that starts in the wrong place or
    // takes too much.
    Bytes file = {1, 2, 3, 4, 5, 6, 7};
    file.insert(file.end(), samples.begin(), samples.end());
    file.insert(file.end(), {8, 9});
    for (bool stored : {false, true}) {
        SCOPED_TRACE(stored ? "copy_samples" : "delta_encode");
        // The caller has read into the stream, so that its buffer is part filled.
        std::FILE* in = stream_holding(file);
        std::FILE* out = temporary_stream();
        std::getc(in);
        uint8_t lead[6];
        ASSERT_EQ(std::fread(lead, 1, sizeof lead, in), sizeof lead);
        SoundPackState from_stream = counting_state(samples, ALL_SAMPLES);
        // This stays 0 for a copy, so copy_block has to return 0 for the comparison below to hold.
        int32_t escapes = 0;
        if (stored) {
            copy_samples(from_stream, in, out);
        } else {
            escapes = delta_encode(from_stream, in, out);
        }
        // A form that reads ahead has to give the surplus back: the next byte must be the 8 right
        // behind the samples.
        EXPECT_EQ(std::ftell(in), static_cast<long>(7 + samples.size()));
        EXPECT_EQ(std::getc(in), 8);

        SoundPackState from_memory = counting_state(samples, ALL_SAMPLES);
        MemoryInput input(samples);
        MemoryOutput output(room_for(samples.size()));
        Body body = stored ? Body{copy_block} : Body{delta_encode};
        int32_t memory_escapes = body(from_memory, input.reader, output.sink);
        EXPECT_EQ(escapes, memory_escapes);
        // Comparing inside EXPECT_TRUE keeps a mismatch from printing both bodies.
        EXPECT_TRUE(stream_contents(out) == output.bytes());
        EXPECT_EQ(from_stream.last_sample, from_memory.last_sample);
        EXPECT_EQ(from_stream.coded_kept, from_memory.coded_kept);
        EXPECT_FALSE(from_stream.input_short);
        EXPECT_FALSE(from_stream.input_failed);
        std::fclose(in);
        std::fclose(out);
    }
}

TEST(StdioForms, AStreamAtItsEndIsShortAndOneThatFailsIsRecorded) {
    SoundPackState ended = counting_state({}, 3);
    std::FILE* in = stream_holding({0x10});
    std::FILE* out = temporary_stream();
    std::getc(in);
    std::getc(in); // finds the end
    delta_encode(ended, in, out);
    EXPECT_TRUE(ended.input_short);
    EXPECT_TRUE(stream_contents(out).empty());
    std::fclose(in);
    std::fclose(out);

    // A directory opens as a stream on Linux, but every read fails.
#ifdef _WIN32
    GTEST_SKIP() << "Windows opens no folder as a stream";
#endif
    // On Windows GTEST_SKIP has already returned from the test, so the rest runs only where a
    // folder can be opened.
    SoundPackState failed = counting_state({}, 1000000);
    std::FILE* directory = std::fopen("/", "rb");
    // This is an ASSERT so that a null stream ends the test before it reaches delta_encode.
    ASSERT_NE(directory, nullptr);
    std::FILE* output = temporary_stream();
    delta_encode(failed, directory, output);
    EXPECT_TRUE(failed.input_failed);
    EXPECT_FALSE(failed.input_short);
    EXPECT_TRUE(stream_contents(output).empty());
    std::fclose(directory);
    std::fclose(output);
}

} // namespace
