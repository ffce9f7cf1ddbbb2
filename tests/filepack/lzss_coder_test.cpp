// The LZSS coder: golden streams, the progress line and size report, the ring's mirror, the
// search tree against a brute-force search, and round trips of larger inputs.
#include "lzss_coder.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>

namespace {

struct Coded {
    Bytes stream;
    std::string console;
};

Bytes read_all(std::FILE* file) {
    Bytes bytes;
    std::rewind(file);
    int c;
    while ((c = std::getc(file)) != EOF)
        bytes.push_back(static_cast<uint8_t>(c));
    return bytes;
}

// Codes `input` with the given state, through temporary files as the program's streams.
template <class State>
Coded encode_with(State& state, const Bytes& input, bool with_console = true) {
    std::FILE* in = std::tmpfile();
    std::FILE* out = std::tmpfile();
    std::FILE* console = with_console ? std::tmpfile() : nullptr;
    if (!input.empty()) std::fwrite(input.data(), 1, input.size(), in);
    std::rewind(in);
    lzss_encode(state, in, out, console);
    Coded coded{read_all(out), {}};
    if (console) {
        Bytes text = read_all(console);
        coded.console.assign(text.begin(), text.end());
        std::fclose(console);
    }
    std::fclose(in);
    std::fclose(out);
    return coded;
}

Coded encode(const Bytes& input) {
    auto state = std::make_unique<LzssState>();
    return encode_with(*state, input);
}

Bytes repeated(std::size_t count, uint8_t byte) {
    return Bytes(count, byte);
}

// The progress lines that come before the size report.
std::vector<std::string> progress_lines(const std::string& console) {
    std::vector<std::string> lines;
    std::size_t start = 0, end;
    while ((end = console.find('\r', start)) != std::string::npos) {
        lines.push_back(console.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

TEST(LzssStream, GoldenExamples) {
    struct Case {
        const char* name;
        Bytes input;
        const char* stream;
    } cases[] = {
        {"empty", {}, ""},
        {"one byte", text_bytes("A"), "01 41"},
        {"ABABABABAB", text_bytes("ABABABABAB"), "03 41 42 EE F5"},
        {"cab on cab off", text_bytes("cab on cab off"), "BF 63 61 62 20 6F 6E ED F3 66 01 66"},
        {"3 spaces", repeated(3, ' '), "00 ED F0"},
        {"18 spaces", repeated(18, ' '), "00 DC FF"},
        {"19 spaces", repeated(19, ' '), "02 DC FF 20"},
        {"44 a", repeated(44, 'a'), "01 61 EE FF 00 0F 08 04"},
        {"three FF", repeated(3, 0xFF), "07 FF FF FF"},
        {"two a", text_bytes("aa"), "03 61 61"},
        {"8 distinct", text_bytes("abcdefgh"), "FF 61 62 63 64 65 66 67 68"},
        {"9 distinct", text_bytes("abcdefghi"), "FF 61 62 63 64 65 66 67 68 01 69"},
        // The repeat of the first byte reaches the mirror: its starting zero stops a 17-byte
        // input one short, the 18th byte is cut by the look-ahead, and the 19th byte, read
        // while moving past the first item, fills mirror position 4096.
        {"17 a", repeated(17, 'a'), "01 61 EE FD"},
        {"18 a", repeated(18, 'a'), "01 61 EE FE"},
        {"19 a", repeated(19, 'a'), "01 61 EE FF"},
        // The first 18 positions of the space fill go in nearest first; each replaces the
        // one before, so the longest repeat into the fill names the last, 4060.
        {"17 spaces", repeated(17, ' '), "00 DC FE"},
        // Every fill position shares 4 bytes with "    x"; the pair names 4077, the first
        // node on the search path, not 4060 where the longest run of the fill begins.
        {"spaces then x", Bytes{' ', ' ', ' ', ' ', 'x'}, "02 ED F1 78"},
    };
    for (const auto& c : cases) {
        Coded coded = encode(c.input);
        EXPECT_EQ(hex_text(coded.stream), c.stream) << c.name;
        EXPECT_EQ(lzss_decode(coded.stream, c.input.size()), c.input) << c.name;
    }
}

TEST(LzssStream, EmptyInputPrintsNothing) {
    auto state = std::make_unique<LzssState>();
    Coded coded = encode_with(*state, {});
    EXPECT_TRUE(coded.stream.empty());
    EXPECT_EQ(coded.console, "");
    EXPECT_EQ(state->size_in, 0u);
    EXPECT_EQ(state->size_out, 0u);
}

TEST(LzssConsole, ProgressLines) {
    struct Case {
        const char* name;
        Bytes input;
        std::vector<std::string> lines;
    } cases[] = {
        {"one byte", text_bytes("A"), {"           1"}},
        {"1024 varied", varied_bytes(1024), {"          19"}},
        {"1025 varied", varied_bytes(1025), {"          19", "        1025"}},
        {"2049 a", repeated(2049, 'a'), {"          19", "        1027", "        2049"}},
        {"3073 varied",
         varied_bytes(3073),
         {"          19", "        1025", "        2049", "        3073"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(progress_lines(encode(c.input).console), c.lines) << c.name;
}

TEST(LzssConsole, SizeReport) {
    struct Case {
        const char* name;
        Bytes input;
        const char* report;
    } cases[] = {
        {"one byte", text_bytes("A"), "Size In : 1 bytes\nSize Out: 2 bytes\nSaved   : -100%\n"},
        {"10 into 12", text_bytes("abcdefghij"),
         "Size In : 10 bytes\nSize Out: 12 bytes\nSaved   : -20%\n"},
        // 14 into 12 saves 14.3 percent; the truncated quotient shows 15.
        {"14 into 12", text_bytes("cab on cab off"),
         "Size In : 14 bytes\nSize Out: 12 bytes\nSaved   : 15%\n"},
        {"4100 literals", literal_only_bytes(4100),
         "Size In : 4100 bytes\nSize Out: 4613 bytes\nSaved   : -12%\n"},
        {"44 a", repeated(44, 'a'), "Size In : 44 bytes\nSize Out: 8 bytes\nSaved   : 82%\n"},
    };
    for (const auto& c : cases) {
        std::string console = encode(c.input).console;
        std::size_t last_progress = console.rfind('\r');
        ASSERT_NE(last_progress, std::string::npos) << c.name;
        EXPECT_EQ(console.substr(last_progress + 1), c.report) << c.name;
    }
}

TEST(LzssConsole, OneByteWholeConsole) {
    EXPECT_EQ(encode(text_bytes("A")).console,
              "           1\rSize In : 1 bytes\nSize Out: 2 bytes\nSaved   : -100%\n");
}

TEST(LzssCoder, LiteralOnlyInputHasNoPairs) {
    Bytes input = literal_only_bytes(4100);
    Coded coded = encode(input);
    ASSERT_EQ(coded.stream.size(), 4613u);
    for (std::size_t group = 0; group < 4613; group += 9)
        EXPECT_EQ(coded.stream[group], group + 9 <= 4613 ? 0xFF : 0x0F) << group;
}

TEST(LzssCoder, TotalsCountInputAndStream) {
    auto state = std::make_unique<LzssState>();
    Bytes input = word_text(50000);
    Coded coded = encode_with(*state, input, false);
    EXPECT_EQ(state->size_in, input.size());
    EXPECT_EQ(state->size_out, coded.stream.size());
}

// Input byte 18 + k lies at position k and is mirrored at 4096 + k; until it arrives the
// mirror keeps its starting zero while position k holds a space of the fill.
TEST(LzssCoder, MirrorFollowsTheFirstPositions) {
    auto state = std::make_unique<LzssState>();
    Bytes input = varied_bytes(35);
    encode_with(*state, input, false);
    for (int k = 0; k < 17; ++k) {
        EXPECT_EQ(state->ring[k], input[18 + k]) << k;
        EXPECT_EQ(state->ring[4096 + k], state->ring[k]) << k;
    }

    auto shorter = std::make_unique<LzssState>();
    encode_with(*shorter, varied_bytes(34), false);
    EXPECT_EQ(shorter->ring[15], shorter->ring[4096 + 15]);
    EXPECT_EQ(shorter->ring[16], ' ');
    EXPECT_EQ(shorter->ring[4096 + 16], 0);
}

TEST(LzssCoder, FreshStateGivesTheSameBytesTwice) {
    Bytes input = word_text(20000);
    input.insert(input.end(), 5000, 0);
    Coded first = encode(input);
    Coded second = encode(input);
    EXPECT_EQ(first.stream, second.stream);
    EXPECT_EQ(first.console, second.console);
}

TEST(LzssCoder, RoundTripsLargerInputs) {
    Bytes runs;
    for (int i = 0; i < 3000; ++i)
        runs.insert(runs.end(), static_cast<std::size_t>(i % 37 + 1), static_cast<uint8_t>(i));
    Bytes all_values;
    for (int i = 0; i < 40000; ++i)
        all_values.push_back(static_cast<uint8_t>((i * 7) ^ (i >> 9)));
    Bytes mixed = word_text(30000);
    Bytes noise = varied_bytes(20000, 99);
    mixed.insert(mixed.end(), noise.begin(), noise.end());
    mixed.insert(mixed.end(), 10000, ' ');
    mixed.insert(mixed.end(), 10000, 0xFF);
    struct Case {
        const char* name;
        Bytes input;
    } cases[] = {
        {"varied", varied_bytes(200000)},
        {"text", word_text(300000)},
        {"zeros", repeated(100000, 0)},
        {"spaces", repeated(70000, ' ')},
        {"runs", runs},
        {"all byte values", all_values},
        {"mixed", mixed},
    };
    for (const auto& c : cases) {
        Coded coded = encode(c.input);
        Bytes decoded = lzss_decode(coded.stream, c.input.size());
        EXPECT_TRUE(decoded == c.input) << c.name << ": decoded " << decoded.size() << " bytes";
    }
}

// --- The search tree on its own ---

int common_prefix(const PlainLzssState& state, int a, int b) {
    int i = 0;
    while (i < MATCH_MAX && state.ring[a + i] == state.ring[b + i])
        ++i;
    return i;
}

// Walks every root; checks first bytes, parent links and the strict ascending order on bytes
// 1 to 17, and that exactly the positions with a parent are reachable.
void expect_tree_sound(const PlainLzssState& state) {
    int reachable = 0;
    for (int b = 0; b < 256; ++b) {
        int root = RING_SIZE + 1 + b;
        uint16_t top = state.right_child[root];
        if (top == NO_NODE) continue;
        ASSERT_EQ(state.parent[top], root);
        std::vector<uint16_t> in_order, stack;
        uint16_t node = top;
        while (node != NO_NODE || !stack.empty()) {
            while (node != NO_NODE) {
                stack.push_back(node);
                node = state.left_child[node];
            }
            node = stack.back();
            stack.pop_back();
            in_order.push_back(node);
            ASSERT_EQ(state.ring[node], b);
            for (uint16_t child : {state.left_child[node], state.right_child[node]})
                if (child != NO_NODE) {
                    ASSERT_EQ(state.parent[child], node);
                }
            node = state.right_child[node];
        }
        for (std::size_t i = 1; i < in_order.size(); ++i)
            ASSERT_LT(std::memcmp(&state.ring[in_order[i - 1] + 1], &state.ring[in_order[i] + 1],
                                  MATCH_MAX - 1),
                      0);
        reachable += static_cast<int>(in_order.size());
    }
    int with_parent = 0;
    for (int p = 0; p < RING_SIZE; ++p)
        with_parent += state.parent[p] != NO_NODE;
    EXPECT_EQ(reachable, with_parent);
}

// The longest repeat of a string in an ordered tree lies next to it in order, so on its search
// path: tree_insert must find what a brute-force search over all nodes finds.
TEST(LzssTree, InsertFindsTheLongestRepeatAndDeleteKeepsTheOrder) {
    auto state = std::make_unique<PlainLzssState>();
    std::mt19937 random(2024);
    for (auto& byte : state->ring)
        byte = static_cast<uint8_t>('a' + random() % 3); // few letters: long repeats
    tree_init(*state);
    for (int round = 0; round < 20000; ++round) {
        auto p = static_cast<uint16_t>(random() % RING_SIZE);
        if (state->parent[p] != NO_NODE && random() % 2) {
            tree_delete(*state, p);
            EXPECT_EQ(state->parent[p], NO_NODE);
            continue;
        }
        if (state->parent[p] != NO_NODE) tree_delete(*state, p);
        int longest = 0;
        uint16_t longest_node = NO_NODE;
        for (int q = 0; q < RING_SIZE; ++q)
            if (state->parent[q] != NO_NODE && common_prefix(*state, p, q) > longest) {
                longest = common_prefix(*state, p, q);
                longest_node = static_cast<uint16_t>(q);
            }
        tree_insert(*state, p);
        ASSERT_EQ(state->best_length, longest) << "round " << round;
        if (longest > 0) {
            EXPECT_EQ(common_prefix(*state, p, state->best_position), longest);
        }
        if (longest == MATCH_MAX) {
            EXPECT_EQ(state->parent[longest_node], NO_NODE); // replaced by the newer position
        }
        if (round % 1000 == 0) expect_tree_sound(*state);
    }
    expect_tree_sound(*state);
}

TEST(LzssTree, DeleteOfAPositionNotInTheTreeChangesNothing) {
    auto state = std::make_unique<PlainLzssState>();
    std::memset(state->ring, 'x', sizeof state->ring);
    tree_init(*state);
    tree_insert(*state, 10);
    auto before = std::make_unique<PlainLzssState>(*state);
    tree_delete(*state, 11);
    EXPECT_EQ(std::memcmp(before.get(), state.get(), sizeof(PlainLzssState)), 0);
}

TEST(LzssTree, TreeStaysSoundAfterCoding) {
    for (const Bytes& input : {word_text(100000), varied_bytes(50000)}) {
        auto state = std::make_unique<PlainLzssState>();
        encode_with(*state, input, false);
        expect_tree_sound(*state);
    }
}

} // namespace
