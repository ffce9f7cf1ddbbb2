// The coder's fast search tree, and the ordered index that stands in for it on deep trees,
// against the step-by-step tree: after every insertion and deletion the trees must have the same
// links and parents and report the same repeat, and the coder must give the same bytes with
// either, on random and structured inputs.
#include "coding_support.h"
#include "lzss_coder.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>

using namespace zib;

namespace {

struct TreePair {
    std::unique_ptr<PlainLzssState> plain = std::make_unique<PlainLzssState>();
    std::unique_ptr<LzssState> fast = std::make_unique<LzssState>();
};

void expect_same_trees(const TreePair& trees, const char* step, int round,
                       bool compare_repeat = true) {
    const PlainLzssState& plain = *trees.plain;
    const LzssState& fast = *trees.fast;
    if (compare_repeat) {
        ASSERT_EQ(fast.best_length, plain.best_length) << step << " round " << round;
        if (plain.best_length > 0) {
            ASSERT_EQ(fast.best_position, plain.best_position) << step << round;
        }
    }
    for (int p = 0; p < RING_SIZE; ++p) {
        ASSERT_EQ(fast.parent[p], plain.parent[p]) << step << " round " << round << " node " << p;
        if (plain.parent[p] == NO_NODE) continue;
        ASSERT_EQ(child_of(fast, static_cast<unsigned>(p), LEFT_LINK), plain.left_child[p])
            << step << round << " node " << p;
        ASSERT_EQ(child_of(fast, static_cast<unsigned>(p), RIGHT_LINK), plain.right_child[p])
            << step << round << " node " << p;
    }
    for (int root = ROOT_BASE; root < ROOT_BASE + ROOT_COUNT; ++root)
        ASSERT_EQ(child_of(fast, static_cast<unsigned>(root), RIGHT_LINK), plain.right_child[root])
            << step << " root " << root;
}

// Ring contents that make different trees: few letters give long repeats and full matches,
// random bytes shallow trees, a counter inside long runs very deep ones.
Bytes ring_contents(int kind, std::mt19937& random) {
    Bytes ring(RING_BYTES);
    for (std::size_t i = 0; i < ring.size(); ++i) {
        switch (kind) {
        case 0:
            ring[i] = static_cast<uint8_t>('a' + random() % 3);
            break;
        case 1:
            ring[i] = static_cast<uint8_t>(random());
            break;
        default:
            ring[i] = i % 18 == 17 ? static_cast<uint8_t>(i / 18) : 0xFF;
            break;
        }
    }
    for (std::size_t k = 0; k < MATCH_MAX - 1; ++k)
        ring[RING_SIZE + k] = ring[k];
    return ring;
}

TEST(LzssFastTree, AgreesWithThePlainTreeAfterEveryStep) {
    std::mt19937 random(99);
    for (int kind = 0; kind < 3; ++kind) {
        TreePair trees;
        Bytes ring = ring_contents(kind, random);
        std::memcpy(trees.plain->ring, ring.data(), ring.size());
        std::memcpy(trees.fast->ring, ring.data(), ring.size());
        copy_ring_reversed(*trees.fast);
        tree_init(*trees.plain);
        tree_init(*trees.fast);
        bool repeat_comparable = true; // false from a tree_add until the next tree_insert
        for (int round = 0; round < 12000; ++round) {
            auto p = static_cast<uint16_t>(random() % RING_SIZE);
            if (random() % 3 == 0) {
                tree_delete(*trees.plain, p);
                tree_delete(*trees.fast, p);
                expect_same_trees(trees, "delete", round, repeat_comparable);
            } else {
                tree_delete(*trees.plain, p);
                tree_delete(*trees.fast, p);
                tree_insert(*trees.plain, p);
                // tree_add must build the very same tree as tree_insert, only without the search.
                bool add_only = random() % 2;
                if (add_only)
                    tree_add(*trees.fast, p);
                else
                    tree_insert(*trees.fast, p);
                repeat_comparable = !add_only;
                expect_same_trees(trees, add_only ? "add" : "insert", round, repeat_comparable);
            }
            if (testing::Test::HasFatalFailure()) return;
        }
    }
}

// The index is checked through the tree it rebuilds. Now and then the fast state goes back to
// its tree (as it does itself on a shallow tree) and into the index again, so that the moves are
// checked on every kind of tree.
TEST(LzssFastTree, TheIndexAgreesWithThePlainTreeAfterEveryStep) {
    std::mt19937 random(17);
    for (int kind = 0; kind < 3; ++kind) {
        TreePair trees;
        LzssState& fast = *trees.fast;
        Bytes ring = ring_contents(kind, random);
        std::memcpy(trees.plain->ring, ring.data(), ring.size());
        std::memcpy(fast.ring, ring.data(), ring.size());
        copy_ring_reversed(fast);
        tree_init(*trees.plain);
        tree_init(fast);
        int moves = 0;
        for (int round = 0; round < 8000; ++round) {
            if (!fast.index_mode) {
                tree_to_index(fast);
                fast.index_mode = true;
                ++moves;
            }
            auto p = static_cast<uint16_t>(random() % RING_SIZE);
            const char* step = "delete";
            tree_delete(*trees.plain, p);
            rare_delete(fast, p);
            if (random() % 3 != 0) {
                bool find_repeat = random() % 2;
                step = find_repeat ? "insert" : "add";
                tree_insert(*trees.plain, p);
                rare_insert(fast, p, find_repeat);
                if (find_repeat) {
                    ASSERT_EQ(fast.best_length, trees.plain->best_length) << "round " << round;
                    if (fast.best_length > 0) {
                        ASSERT_EQ(fast.best_position, trees.plain->best_position)
                            << "round " << round;
                    }
                }
            }
            index_to_tree(fast);
            expect_same_trees(trees, step, round, false);
            if (testing::Test::HasFatalFailure()) return;
            if (random() % 400 == 0) fast.index_mode = false;
        }
        EXPECT_GT(moves, 5) << "kind " << kind;
    }
}

Bytes encode(auto& state, const Bytes& input) {
    return code_in_memory(state, input).stream;
}

Bytes runs_with_counter(std::size_t count) {
    Bytes bytes;
    for (std::size_t i = 0; bytes.size() < count; ++i) {
        bytes.insert(bytes.end(), MATCH_MAX - 1, 0xFF);
        bytes.push_back(static_cast<uint8_t>(i));
    }
    bytes.resize(count);
    return bytes;
}

TEST(LzssFastTree, CodesTheSameBytesAsThePlainTree) {
    std::mt19937 random(5);
    Bytes short_runs;
    while (short_runs.size() < 60000)
        short_runs.insert(short_runs.end(), 1 + random() % 40, static_cast<uint8_t>(random() % 4));
    // Random letters of a small alphabet: many trees share first bytes, so the coder's two
    // positions at once meet every case of when they may and may not go side by side.
    Bytes few_letters(100000), some_letters(100000);
    for (auto& c : few_letters)
        c = static_cast<uint8_t>('a' + random() % 3);
    for (auto& c : some_letters)
        c = static_cast<uint8_t>('a' + random() % 6);
    Bytes all_values;
    for (int round = 0; round < 40; ++round)
        for (int b = 0; b < 256; ++b)
            all_values.push_back(static_cast<uint8_t>(round % 2 ? 255 - b : b));
    const Bytes inputs[] = {
        {},
        text_bytes("a"),
        Bytes(4095, ' '),
        Bytes(4097, 0),
        varied_bytes(4096 + 17),
        word_text(200000),
        varied_bytes(150000),
        short_runs,
        few_letters,
        some_letters,
        all_values,
        runs_with_counter(30000),
    };
    for (const Bytes& input : inputs) {
        auto plain = std::make_unique<PlainLzssState>();
        auto fast = std::make_unique<LzssState>();
        Bytes expected = encode(*plain, input);
        ASSERT_EQ(encode(*fast, input), expected) << "input of " << input.size() << " bytes";
        EXPECT_EQ(fast->size_in, plain->size_in);
        EXPECT_EQ(fast->size_out, plain->size_out);
    }
}

// Records of a letter and an ascending 16-bit count: the letter's tree becomes one long chain.
Bytes ascending_records(std::size_t count) {
    Bytes bytes;
    for (unsigned i = 0; bytes.size() < count; ++i)
        bytes.insert(bytes.end(), {'A', static_cast<uint8_t>(i >> 8), static_cast<uint8_t>(i)});
    bytes.resize(count);
    return bytes;
}

// A deep stretch moves the coder into the index, text brings it back to the tree, and a second
// deep stretch moves it once more; the bytes stay the plain tree's throughout.
TEST(LzssFastTree, MovesToTheIndexOnDeepInputAndBack) {
    Bytes input = ascending_records(30000);
    Bytes text = word_text(100000);
    input.insert(input.end(), text.begin(), text.end());
    Bytes deep_again = ascending_records(30000);
    input.insert(input.end(), deep_again.begin(), deep_again.end());
    auto plain = std::make_unique<PlainLzssState>();
    auto fast = std::make_unique<LzssState>();
    Bytes expected = encode(*plain, input);
    ASSERT_EQ(encode(*fast, input), expected);
    // Entering twice means the coder left the index in between.
    EXPECT_GE(fast->index_entries, 2u);
}

} // namespace
