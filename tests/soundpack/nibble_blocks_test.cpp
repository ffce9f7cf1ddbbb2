// The block coder and block copy against their one-sample-at-a-time forms: random and shaped
// sounds of every length around the block size, inputs that end before sample_count samples,
// readers already read into and holding bytes read ahead, and read errors at chosen places. Body,
// escape count, state and the reader's and the source's positions must all come out the same.
#include "nibble_coder.h"
#include "stream_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

using namespace zib;

namespace {

// --- sounds ---------------------------------------------------------------------------------

Bytes noise(std::size_t length, unsigned seed) {
    std::mt19937 random(seed);
    Bytes bytes(length);
    for (uint8_t& byte : bytes)
        byte = static_cast<uint8_t>(random());
    return bytes;
}

// A tone around the silence level: small steps that cross 0x80, where the signed differences
// turn into escapes, mixed with steps that stay coded.
Bytes tone(std::size_t length, double amplitude, double period) {
    Bytes bytes(length);
    for (std::size_t i = 0; i < length; ++i)
        bytes[i] = static_cast<uint8_t>(
            std::lround(128.0 + amplitude * std::sin(6.283185307179586 * double(i) / period)));
    return bytes;
}

// Walks by steps drawn from `steps`, so the differences at the escape limit come often.
Bytes walk(std::size_t length, const std::vector<int>& steps, unsigned seed) {
    std::mt19937 random(seed);
    Bytes bytes(length);
    int sample = 0x30;
    for (uint8_t& byte : bytes) {
        sample = (sample + steps[random() % steps.size()]) & 0xFF;
        byte = static_cast<uint8_t>(sample);
    }
    return bytes;
}

// Noise and smooth stretches in turns, so escapes fall in either half of a byte at a block end.
Bytes mixed(std::size_t length, unsigned seed) {
    Bytes bytes = tone(length, 30.0, 97.0);
    Bytes loud = noise(length, seed);
    for (std::size_t i = 0; i < length; ++i)
        if ((i / 301) % 3 == 1) bytes[i] = loud[i];
    return bytes;
}

struct Sound {
    std::string what;
    Bytes samples;
};

std::vector<std::size_t> lengths() {
    const std::size_t block = SAMPLE_BLOCK_SIZE;
    return {0, 1, 2, 3, 4, 17, 100, block - 1, block, block + 1, 2 * block + 3};
}

std::vector<Sound> sounds() {
    std::vector<Sound> all;
    for (std::size_t length : lengths()) {
        std::string at = " of " + std::to_string(length);
        all.push_back({"noise" + at, noise(length, static_cast<unsigned>(length))});
        all.push_back({"quiet tone" + at, tone(length, 5.0, 40.0)});
        all.push_back({"loud tone" + at, tone(length, 120.0, 33.0)});
        all.push_back({"silence" + at, Bytes(length, SILENT_SAMPLE)});
        all.push_back({"steps of 7 and 8" + at, walk(length, {7, -7, 8, -8}, 3)});
        all.push_back({"steps of 6 to 9" + at, walk(length, {-9, -8, -7, -6, 6, 7, 8, 9}, 4)});
        all.push_back({"small steps" + at, walk(length, {-2, -1, 0, 1, 2}, 5)});
        all.push_back({"noise and tone" + at, mixed(length, 6)});
    }
    return all;
}

// sample_count against the samples there are: all, fewer, more (the input ends first), none,
// and negative.
std::vector<int32_t> sample_counts(std::size_t length) {
    const int32_t there = static_cast<int32_t>(length);
    const int32_t block = static_cast<int32_t>(SAMPLE_BLOCK_SIZE);
    std::vector<int32_t> counts = {there, there + 1, there + 2, there + block + 5, 0, -1, -70000};
    if (there > 1) counts.push_back(there - 1);
    if (there > 3) counts.push_back(there / 2 + 1);
    return counts;
}

// --- running both forms ---------------------------------------------------------------------

// The bytes in front of the samples, as a header reader leaves them read: some through
// read_byte, some as a block. Read ahead, the reader still holds samples when the body starts,
// as it does behind a .WAV header; read exactly, it holds none.
constexpr std::size_t LEAD_IN = 44;
enum class LeadIn { exact, read_ahead };

struct Outcome {
    Bytes body;
    int32_t escapes = 0;
    SoundPackState state{};
    int64_t position = 0;        // where the reader stands afterwards
    std::size_t source_read = 0; // how far its source was read
};

SoundPackState starting_state(int32_t sample_count) {
    SoundPackState state{};
    state.sample_count = sample_count;
    return state;
}

void read_lead_in(SoundPackState& state, SoundReader& input, LeadIn lead_in) {
    if (lead_in == LeadIn::read_ahead) fill_reader(input, SOUND_READER_BUFFER_SIZE);
    uint8_t lead[LEAD_IN - 5];
    for (int i = 0; i < 5; ++i)
        read_byte(state, input);
    EXPECT_EQ(read_input(input, lead, sizeof lead), sizeof lead);
    state.last_sample = SILENT_SAMPLE; // as the header writer leaves it
}

Outcome run_body(Body body, const Bytes& samples, SoundPackState state,
                 LeadIn lead_in = LeadIn::exact) {
    Bytes file = noise(LEAD_IN, 99);
    file.insert(file.end(), samples.begin(), samples.end());
    MemoryInput input(file);
    read_lead_in(state, input.reader, lead_in);
    MemoryOutput output(room_for(samples.size()));
    Outcome outcome;
    outcome.escapes = body(state, input.reader, output.sink);
    outcome.body = output.bytes();
    outcome.state = state;
    outcome.position = input.reader.position;
    outcome.source_read = input.memory.at;
    return outcome;
}

void expect_same_state(const SoundPackState& block, const SoundPackState& plain) {
    EXPECT_EQ(block.coded_kept, plain.coded_kept);
    EXPECT_EQ(block.sample_count, plain.sample_count);
    EXPECT_EQ(block.pending_nibbles, plain.pending_nibbles);
    EXPECT_EQ(block.partial_byte, plain.partial_byte);
    EXPECT_EQ(block.last_sample, plain.last_sample);
    EXPECT_EQ(block.input_failed, plain.input_failed);
    EXPECT_EQ(block.input_short, plain.input_short);
    EXPECT_EQ(block.output_failed, plain.output_failed);
    EXPECT_EQ(block.no_compression, plain.no_compression);
    EXPECT_EQ(block.max_compression, plain.max_compression);
}

void expect_same(const Outcome& block, const Outcome& plain) {
    EXPECT_EQ(block.body.size(), plain.body.size());
    EXPECT_TRUE(block.body == plain.body) << "the bodies differ";
    EXPECT_EQ(block.escapes, plain.escapes);
    EXPECT_EQ(block.position, plain.position);
    EXPECT_EQ(block.source_read, plain.source_read);
    expect_same_state(block.state, plain.state);
}

// An input that ends before sample_count samples gives the body of the samples it holds, and
// is recorded as short.
void expect_ended_as(const Outcome& ended, const Outcome& all_there, int32_t count, int32_t there) {
    EXPECT_EQ(ended.state.input_short, count > there);
    EXPECT_FALSE(ended.state.input_failed);
    if (count <= there) return;
    EXPECT_TRUE(ended.body == all_there.body) << "the body is not that of the samples there";
    EXPECT_EQ(ended.escapes, all_there.escapes);
    EXPECT_EQ(ended.position, all_there.position);
}

// The block form against the plain one on every sound and count, from both lead-ins.
void expect_block_as_plain(Body block, Body plain) {
    for (const Sound& sound : sounds()) {
        const int32_t there = static_cast<int32_t>(sound.samples.size());
        for (LeadIn lead_in : {LeadIn::exact, LeadIn::read_ahead}) {
            const Outcome all_there =
                run_body(plain, sound.samples, starting_state(there), lead_in);
            for (int32_t count : sample_counts(sound.samples.size())) {
                SCOPED_TRACE(sound.what + ", sample_count " + std::to_string(count) +
                             (lead_in == LeadIn::exact ? "" : ", read ahead"));
                Outcome ran = run_body(block, sound.samples, starting_state(count), lead_in);
                expect_same(ran, run_body(plain, sound.samples, starting_state(count), lead_in));
                expect_ended_as(ran, all_there, count, there);
            }
        }
    }
}

TEST(BlockCoder, CodesEverySoundAsThePlainCoderDoes) {
    expect_block_as_plain(delta_encode, delta_encode_plain);
}

TEST(BlockCoder, CopiesEverySoundAsThePlainCopyDoes) {
    expect_block_as_plain(copy_block, copy_plain);
}

TEST(BlockCoder, ReadsNothingBehindTheBodyThatWasNotReadAhead) {
    const Bytes samples = noise(2 * SAMPLE_BLOCK_SIZE, 11);
    for (Body body : {delta_encode, copy_block}) {
        Outcome ran = run_body(body, samples, starting_state(40000));
        EXPECT_EQ(ran.source_read, LEAD_IN + 40000);
        EXPECT_EQ(ran.position, static_cast<int64_t>(LEAD_IN + 40000));
        Outcome ahead = run_body(body, samples, starting_state(100), LeadIn::read_ahead);
        EXPECT_EQ(ahead.position, static_cast<int64_t>(LEAD_IN + 100));
        EXPECT_EQ(ahead.source_read, SOUND_READER_BUFFER_SIZE);
    }
}

TEST(BlockCoder, TakesOverAWaitingNibbleAsThePlainCoderDoes) {
    // The run always starts a body with the packer empty; the coder still honours a nibble left
    // waiting, as pack_nibble would.
    for (const Sound& sound : {Sound{"noise", noise(SAMPLE_BLOCK_SIZE + 9, 7)},
                               Sound{"steps", walk(40, {7, -7, 8, -8}, 8)}}) {
        SCOPED_TRACE(sound.what);
        SoundPackState state = starting_state(static_cast<int32_t>(sound.samples.size()));
        state.pending_nibbles = 1;
        state.partial_byte = 0x0B;
        expect_same(run_body(delta_encode, sound.samples, state),
                    run_body(delta_encode_plain, sound.samples, state));
    }
}

TEST(BlockCoder, StartsAfterAReadErrorAsThePlainCoderDoes) {
    // A read error already on record and the flag set: one byte read, nothing coded or copied.
    SoundPackState failed = starting_state(50);
    failed.input_failed = true;
    Bytes samples = noise(60, 9);
    Outcome coded = run_body(delta_encode, samples, failed);
    expect_same(coded, run_body(delta_encode_plain, samples, failed));
    EXPECT_TRUE(coded.body.empty());
    Outcome copied = run_body(copy_block, samples, failed);
    expect_same(copied, run_body(copy_plain, samples, failed));
    EXPECT_TRUE(copied.body.empty());
}

// --- read errors ----------------------------------------------------------------------------

// The samples from a source that gives the first `good` of them, then fails every read.
Outcome run_failing(Body body, const Bytes& samples, std::size_t good) {
    FailingInput source{samples, good};
    SoundPackState state = starting_state(static_cast<int32_t>(samples.size()));
    SoundReader input{};
    start_reader(input, failing_source(source));
    MemoryOutput output(room_for(samples.size()));
    Outcome outcome;
    outcome.escapes = body(state, input, output.sink);
    outcome.body = output.bytes();
    outcome.state = state;
    outcome.position = input.position;
    outcome.source_read = source.position;
    return outcome;
}

TEST(BlockCoder, StopsAtAReadErrorWhereThePlainFormsStop) {
    const std::size_t block = SAMPLE_BLOCK_SIZE;
    const Bytes samples = mixed(3 * block, 10);
    for (std::size_t good : {std::size_t{0}, std::size_t{1}, std::size_t{2}, std::size_t{77},
                             block - 1, block, block + 1, 2 * block + 5}) {
        SCOPED_TRACE("failing after " + std::to_string(good) + " bytes");
        Outcome coded = run_failing(delta_encode, samples, good);
        expect_same(coded, run_failing(delta_encode_plain, samples, good));
        EXPECT_TRUE(coded.state.input_failed);
        EXPECT_FALSE(coded.state.input_short);
        EXPECT_LT(coded.body.size(), samples.size());
        Outcome copied = run_failing(copy_block, samples, good);
        expect_same(copied, run_failing(copy_plain, samples, good));
        EXPECT_TRUE(copied.state.input_failed);
        EXPECT_FALSE(copied.state.input_short);
        // The bytes that arrived, and the last of them once more for the read that failed.
        EXPECT_EQ(copied.body.size(), good + 1);
    }
}

} // namespace
