// The ranked and the split coder against the step-by-step tree: whole streams, progress counts
// and totals on made inputs of every kind, at every length around the block ends and the start of
// the ranked path, on the machine's own files, with and without worker threads.
#include "coding_support.h"
#include "lzss_block_sort.h"
#include "lzss_coder.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <random>
#include <string>

using namespace zib;

namespace {

Coding code_ranked(const Bytes& input, unsigned workers) {
    auto state = std::make_unique<LzssState>();
    return code_in_memory(*state, input, Ranked{workers});
}

Coding code_plain(const Bytes& input) {
    auto state = std::make_unique<PlainLzssState>();
    return code_in_memory(*state, input);
}

void expect_same_as_plain(const Bytes& input, const std::string& kind) {
    Coding expected = code_plain(input);
    for (unsigned workers : {0u, 3u}) {
        Coding ranked = code_ranked(input, workers);
        ASSERT_EQ(ranked.stream, expected.stream)
            << kind << ", " << input.size() << " bytes, " << workers << " workers";
        ASSERT_EQ(ranked.reports, expected.reports) << kind << ", " << input.size() << " bytes";
    }
    for (unsigned workers : {1u, 4u}) {
        auto state = std::make_unique<LzssState>();
        Coding split = code_in_memory(*state, input, Split{workers});
        ASSERT_EQ(split.stream, expected.stream)
            << kind << ", " << input.size() << " bytes, split on " << workers << " workers";
        ASSERT_EQ(split.reports, expected.reports) << kind << ", " << input.size() << " bytes";
        ASSERT_EQ(state->size_in, input.size());
    }
}

Bytes first_bytes(const Bytes& bytes, std::size_t size) {
    return Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size));
}

// Records of one 8-byte word and a 16-bit count: hundreds of live keys share their first 8 to
// 16 bytes, so that the keys sharing a repeat's length make long ranges.
Bytes counted_records(std::size_t count, std::size_t stride) {
    Bytes bytes;
    for (unsigned i = 0; bytes.size() < count; i += static_cast<unsigned>(stride)) {
        for (char c : std::string("abcdefgh"))
            bytes.push_back(static_cast<uint8_t>(c));
        bytes.push_back(static_cast<uint8_t>(i >> 8));
        bytes.push_back(static_cast<uint8_t>(i));
        if (i % 7 == 0) bytes.push_back('i');
    }
    return first_bytes(bytes, count);
}

Bytes runs_with_counter(std::size_t count) {
    Bytes bytes;
    for (std::size_t i = 0; bytes.size() < count; ++i) {
        bytes.insert(bytes.end(), MATCH_MAX - 1, 0xFF);
        bytes.push_back(static_cast<uint8_t>(i));
    }
    return first_bytes(bytes, count);
}

TEST(LzssRanked, SameStreamsAsThePlainTree) {
    std::mt19937 random(19);
    Bytes few_letters(70000), short_runs;
    for (auto& c : few_letters)
        c = static_cast<uint8_t>('a' + random() % 3);
    while (short_runs.size() < 90000)
        short_runs.insert(short_runs.end(), 1 + random() % 40, static_cast<uint8_t>(random() % 4));
    Bytes mixed = word_text(40000);
    for (const Bytes& part : {varied_bytes(30000), Bytes(50000, 0), counted_records(40000, 1)})
        mixed.insert(mixed.end(), part.begin(), part.end());
    const struct {
        const char* kind;
        Bytes input;
    } cases[] = {
        {"few letters", few_letters},
        {"words", word_text(150000)},
        {"varied", varied_bytes(60000)},
        {"one byte", Bytes(80000, 'x')},
        {"short runs", short_runs},
        {"counted records", counted_records(120000, 1)},
        {"sparse counted records", counted_records(90000, 97)},
        {"runs with a counter", runs_with_counter(100000)},
        {"mixed", mixed},
    };
    for (const auto& c : cases)
        expect_same_as_plain(c.input, c.kind);
}

TEST(LzssRanked, SameStreamsAtEveryLengthAroundTheStart) {
    Bytes text = word_text(5000);
    for (std::size_t size = 0; size <= 300; ++size)
        expect_same_as_plain(first_bytes(text, size), "words");
    // Around a full ring of input and its mirror.
    for (std::size_t size = 4060; size <= 4140; ++size)
        expect_same_as_plain(first_bytes(text, size), "words");
}

// Short inputs of zeros, spaces and a letter: the ring's starting zeros and its space fill meet
// the input in the keys near its end, up to the length from which the ranked coder takes over.
TEST(LzssRanked, SameStreamsOnShortInputsOfZerosAndSpaces) {
    std::mt19937 random(3);
    for (int round = 0; round < 300; ++round) {
        Bytes text(120);
        for (auto& c : text)
            c = static_cast<uint8_t>("\0 a"[random() % static_cast<unsigned>(round % 3 + 1)]);
        for (std::size_t size = 1; size <= text.size(); ++size) {
            Bytes input = first_bytes(text, size);
            ASSERT_EQ(code_ranked(input, 0).stream, code_plain(input).stream)
                << "round " << round << ", " << size << " bytes";
        }
    }
}

// Every input length from 20 below to 20 above the end of the first three blocks: the input
// then ends just before, at or just after the positions where the coder moves its live keys to
// the next block's ranks.
TEST(LzssRanked, SameStreamsAroundBlockEnds) {
    const Bytes inputs[] = {word_text(2 * RANK_BLOCK), counted_records(3 * RANK_BLOCK, 1),
                            Bytes(4 * RANK_BLOCK, 'x')};
    for (int block = 1; block <= 3; ++block) {
        std::size_t end = static_cast<std::size_t>(block * RANK_BLOCK - RING_START);
        for (std::size_t size = end - 20; size <= end + 20; ++size)
            expect_same_as_plain(first_bytes(inputs[block - 1], size), "block end");
    }
}

// The same around the ends of the fourth and fifth blocks, where the split coder's workers take
// over from the tree, against the tree coder (held to the step-by-step tree above): the input
// ends inside the last block's last items, which are cut there, or just past the block.
TEST(LzssRanked, SplitSameStreamsAroundLaterBlockEnds) {
    const Bytes inputs[] = {runs_with_counter(5 * RANK_BLOCK), counted_records(6 * RANK_BLOCK, 3)};
    for (int block = 4; block <= 5; ++block) {
        std::size_t end = static_cast<std::size_t>(block * RANK_BLOCK - RING_START);
        for (std::size_t size = end - 18; size <= end + 2; ++size) {
            Bytes input = first_bytes(inputs[block - 4], size);
            auto tree = std::make_unique<LzssState>();
            Coding expected = code_in_memory(*tree, input);
            for (unsigned workers : {1u, 3u}) {
                auto state = std::make_unique<LzssState>();
                Coding split = code_in_memory(*state, input, Split{workers});
                ASSERT_EQ(split.stream, expected.stream) << size << " bytes, " << workers;
                ASSERT_EQ(split.reports, expected.reports) << size << " bytes, " << workers;
                ASSERT_EQ(state->size_out, tree->size_out);
            }
        }
    }
}

// Many blocks through few and through many workers: every buffer is filled, sorted, searched and
// stitched again and again, with the coding thread now ahead of the workers and now behind them
// (the thread sanitizer's build runs this one).
TEST(LzssSplit, SameStreamsThroughManyBlocks) {
    Bytes input = word_text(6 * RANK_BLOCK);
    for (const Bytes& part : {varied_bytes(3 * RANK_BLOCK), runs_with_counter(3 * RANK_BLOCK)})
        input.insert(input.end(), part.begin(), part.end());
    auto tree = std::make_unique<LzssState>();
    Coding expected = code_in_memory(*tree, input);
    for (unsigned workers : {2u, 8u}) {
        auto state = std::make_unique<LzssState>();
        Coding split = code_in_memory(*state, input, Split{workers});
        ASSERT_EQ(split.stream, expected.stream) << workers << " workers";
        ASSERT_EQ(split.reports, expected.reports) << workers << " workers";
        EXPECT_EQ(state->size_in, input.size());
        EXPECT_EQ(state->size_out, tree->size_out);
    }
}

Bytes file_bytes(const char* path, std::size_t most) {
    Bytes bytes;
    std::FILE* file = std::fopen(path, "rb");
    if (!file) return bytes;
    bytes.resize(most);
    bytes.resize(std::fread(bytes.data(), 1, most, file));
    std::fclose(file);
    return bytes;
}

// Real files: this test program (machine code) and the system's texts that every Debian has.
TEST(LzssRanked, SameStreamsOnTheMachinesFiles) {
    const char* paths[] = {"/proc/self/exe", "/usr/share/common-licenses/GPL-3",
                           "/usr/share/perl5/Debian/DebConf/FrontEnd/Teletype.pm",
                           "/var/lib/dpkg/status"};
    int found = 0;
    for (const char* path : paths) {
        Bytes input = file_bytes(path, 1 << 20);
        if (input.empty()) continue;
        ++found;
        expect_same_as_plain(input, path);
    }
    EXPECT_GE(found, 2);
}

} // namespace
