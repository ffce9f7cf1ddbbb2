// The nibble delta coder and the stored copy: every worked example of the body format, the
// counts at their edges, and an input that ends before sample_count samples.
#include "nibble_coder.h"
#include "stream_fixture.h"

#include <gtest/gtest.h>

namespace {

constexpr int32_t ALL_SAMPLES = INT32_MIN; // take sample_count from the number of samples

struct CoderCase {
    const char* what;
    Bytes samples;
    int32_t sample_count;
    Bytes body;
    int32_t escapes;
    bool input_short = false;
};

struct Coded {
    Bytes body;
    int32_t escapes;
    SoundPackState state;
    long bytes_read;
};

Coded code(const Bytes& samples, int32_t sample_count) {
    SoundPackState state{};
    state.sample_count =
        sample_count == ALL_SAMPLES ? static_cast<int32_t>(samples.size()) : sample_count;
    std::FILE* input = input_holding(samples);
    std::FILE* output = std::tmpfile();
    int32_t escapes = delta_encode(state, input, output);
    Coded coded{written_bytes(output), escapes, state, std::ftell(input)};
    std::fclose(input);
    std::fclose(output);
    return coded;
}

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
        EXPECT_EQ(coded.state.coded_kept, 1);
        EXPECT_EQ(coded.state.pending_nibbles, 0);
        EXPECT_EQ(coded.state.partial_byte, 0);
    }
}

TEST(DeltaEncode, ReadsSampleCountBytesAndOneEvenForAnEmptyBody) {
    EXPECT_EQ(code({1, 2, 3, 4, 5, 6}, 4).bytes_read, 4);
    EXPECT_EQ(code({1, 2, 3, 4, 5, 6}, 4).body.size(), 3u);
    EXPECT_EQ(code({0x10, 0x90, 0x10, 0x11, 0x99}, 4).bytes_read, 4); // escapes read nothing more
    EXPECT_EQ(code({1, 2, 3}, 0).bytes_read, 1);
    EXPECT_EQ(code({1, 2, 3}, -5).bytes_read, 1);
}

TEST(DeltaEncode, BodyLengthFollowsPositionsAndEscapes) {
    // N + 1 + 2E positions, two to a byte, rounded up.
    Bytes samples;
    for (int i = 0; i < 301; ++i)
        samples.push_back(static_cast<uint8_t>((i * 37) % 256));
    Coded coded = code(samples, ALL_SAMPLES);
    std::size_t positions = samples.size() + 1 + 2 * static_cast<std::size_t>(coded.escapes);
    EXPECT_EQ(coded.body.size(), (positions + 1) / 2);
    EXPECT_GT(coded.escapes, 0);
}

TEST(DeltaEncode, StopsAtAReadErrorAndRecordsIt) {
    // A directory opens as a stream on Linux, but every read fails.
    SoundPackState state{};
    state.sample_count = 1000000;
    std::FILE* input = std::fopen("/", "rb");
    ASSERT_NE(input, nullptr);
    std::FILE* output = std::tmpfile();
    delta_encode(state, input, output);
    EXPECT_TRUE(state.input_failed);
    EXPECT_FALSE(state.input_short);
    EXPECT_TRUE(written_bytes(output).empty());
    std::fclose(input);
    std::fclose(output);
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
        std::FILE* input = input_holding(c.samples);
        std::FILE* output = std::tmpfile();
        copy_samples(state, input, output);
        EXPECT_EQ(written_bytes(output), c.body);
        EXPECT_EQ(state.input_short, c.input_short);
        EXPECT_FALSE(state.input_failed);
        EXPECT_EQ(state.coded_kept, 0);
        EXPECT_EQ(std::ftell(input),
                  static_cast<long>(std::min<std::size_t>(
                      c.samples.size(), static_cast<std::size_t>(std::max(0, c.sample_count)))));
        std::fclose(input);
        std::fclose(output);
    }
}

TEST(PackNibble, FlushWritesOnlyAHalfFilledByteAndOtherModesDoNothing) {
    SoundPackState state{};
    std::FILE* output = std::tmpfile();
    pack_nibble(state, output, 0, 0, PACK_FLUSH); // empty: nothing
    pack_nibble(state, output, 0xAB, 3, 7);       // unknown mode: nothing
    EXPECT_TRUE(written_bytes(output).empty());
    pack_nibble(state, output, 0, -1, PACK_DELTA); // nibble 8 waits
    EXPECT_EQ(state.pending_nibbles, 1);
    EXPECT_EQ(state.partial_byte, 0x08);
    pack_nibble(state, output, 0xC3, 0, PACK_RAW); // C joins the 8, 3 waits
    EXPECT_EQ(state.partial_byte, 0x03);
    pack_nibble(state, output, 0, 0, PACK_FLUSH);
    EXPECT_EQ(written_bytes(output), (Bytes{0xC8, 0x03}));
    EXPECT_EQ(state.pending_nibbles, 0);
    EXPECT_EQ(state.partial_byte, 0);
    std::fclose(output);
}

TEST(ReadByte, RepeatsTheLastByteBeyondTheEnd) {
    SoundPackState state{};
    std::FILE* input = input_holding({0x42});
    EXPECT_EQ(read_byte(state, input), 0x42);
    EXPECT_EQ(read_byte(state, input), 0x42);
    EXPECT_FALSE(state.input_failed);
    std::fclose(input);
    SoundPackState fresh{};
    std::FILE* empty = input_holding({});
    EXPECT_EQ(read_byte(fresh, empty), 0x80);
    std::fclose(empty);
}

} // namespace
