// The LZSS coder: golden streams, the progress counts, the outcome of a failing source or sink,
// the progress line and size report of its stdio wrapper, the ring's mirror, the search tree
// against a brute-force search, and round trips of larger inputs.
#include "coding_support.h"
#include "lzss_coder.h"
#include "lzss_stdio.h"
#include "temporary_folder.h"
#include "test_bytes.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <type_traits>

using namespace zib;

namespace {

// Codes `input` in memory with a fresh state. The step-by-step tree, the ranked coder with and
// without threads and the split coder must give the same stream, progress and totals.
Coding code(const Bytes& input) {
    auto state = std::make_unique<LzssState>();
    Coding coding = code_in_memory(*state, input);
    auto plain = std::make_unique<PlainLzssState>();
    Coding by_plain = code_in_memory(*plain, input);
    EXPECT_EQ(by_plain.stream, coding.stream) << "the step-by-step tree, " << input.size();
    EXPECT_EQ(by_plain.reports, coding.reports);
    for (unsigned workers : {0u, 3u}) {
        auto ranked_state = std::make_unique<LzssState>();
        Coding ranked = code_in_memory(*ranked_state, input, Ranked{workers});
        EXPECT_EQ(ranked.stream, coding.stream) << "ranked, " << workers << " workers";
        EXPECT_EQ(ranked.reports, coding.reports) << "ranked, " << workers << " workers";
        EXPECT_EQ(ranked_state->size_in, state->size_in);
        EXPECT_EQ(ranked_state->size_out, state->size_out);
    }
    for (unsigned workers : {1u, 3u}) {
        auto split_state = std::make_unique<LzssState>();
        Coding split = code_in_memory(*split_state, input, Split{workers});
        EXPECT_EQ(split.stream, coding.stream) << "split, " << workers << " workers";
        EXPECT_EQ(split.reports, coding.reports) << "split, " << workers << " workers";
        EXPECT_EQ(split_state->size_in, state->size_in);
        EXPECT_EQ(split_state->size_out, state->size_out);
    }
    return coding;
}

// What the FILE* wrapper gives: the stream and the console that zibfile prints.
struct Coded {
    Bytes stream;
    std::string console;
};

// Codes `input` with the given state through the stdio wrapper, with temporary files as the
// program's streams.
template <class State>
Coded encode_with(State& state, const Bytes& input, bool with_console = true) {
    std::FILE* in = stream_holding(input);
    std::FILE* out = temporary_stream();
    std::FILE* console = with_console ? temporary_stream() : nullptr;
    lzss_encode(state, in, out, console);
    Coded coded{stream_contents(out), {}};
    if (console) {
        Bytes text = stream_contents(console);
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

// Each count as the progress line shows it, without its carriage return.
std::vector<std::string> shown_counts(const std::vector<uint64_t>& counts) {
    std::vector<std::string> lines;
    char line[32];
    for (uint64_t count : counts) {
        std::snprintf(line, sizeof line, "%12ld", static_cast<long>(count));
        lines.push_back(line);
    }
    return lines;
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
        Coding coded = code(c.input);
        EXPECT_EQ(hex_text(coded.stream), c.stream) << c.name;
        EXPECT_EQ(lzss_decode(coded.stream, c.input.size()), c.input) << c.name;
        EXPECT_FALSE(coded.outcome.read_failed || coded.outcome.write_failed) << c.name;
    }
}

TEST(LzssStream, EmptyInputPrintsNothing) {
    auto state = std::make_unique<LzssState>();
    Coding coded = code_in_memory(*state, {});
    EXPECT_TRUE(coded.stream.empty());
    EXPECT_TRUE(coded.reports.empty());
    EXPECT_FALSE(coded.outcome.read_failed || coded.outcome.write_failed);
    EXPECT_EQ(state->size_in, 0u);
    EXPECT_EQ(state->size_out, 0u);

    auto printed = std::make_unique<LzssState>();
    Coded through_stdio = encode_with(*printed, {});
    EXPECT_TRUE(through_stdio.stream.empty());
    EXPECT_EQ(through_stdio.console, "");
    EXPECT_EQ(printed->size_in, 0u);
    EXPECT_EQ(printed->size_out, 0u);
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
    for (const auto& c : cases) {
        EXPECT_EQ(progress_lines(encode(c.input).console), c.lines) << c.name;
        EXPECT_EQ(shown_counts(code(c.input).reports), c.lines) << c.name;
    }
}

// The counts that zibfile printed as "%12ld\r" before the coder reported numbers (its console on
// these inputs, taken from the program built from the commit before): the callback gets the
// very same counts, and the stdio wrapper prints them as they were.
TEST(LzssProgress, ReportsTheCountsThatZibfilePrinted) {
    struct Case {
        const char* name;
        Bytes input;
        std::vector<uint64_t> counts;
    } cases[] = {
        {"5000 of text", word_text(5000), {19, 1027, 2056, 3084, 4101}},
        {"4500 varied", varied_bytes(4500), {19, 1025, 2049, 3073, 4097}},
        {"3000 literals", literal_only_bytes(3000), {19, 1025, 2049}},
        {"3000 a", repeated(3000, 'a'), {19, 1027, 2053}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(code(c.input).reports, c.counts) << c.name;
        auto plain = std::make_unique<PlainLzssState>();
        EXPECT_EQ(code_in_memory(*plain, c.input).reports, c.counts) << c.name;
        EXPECT_EQ(progress_lines(encode(c.input).console), shown_counts(c.counts)) << c.name;
    }
}

// A progress without a callback is told nothing, and the stream stays the same.
TEST(LzssProgress, NoCallbackGivesTheSameStream) {
    Bytes input = word_text(5000);
    auto state = std::make_unique<LzssState>();
    MemorySource memory_in{input.data(), input.size(), 0};
    Bytes stream(stream_room(input.size()));
    MemorySink memory_out{stream.data(), stream.size(), 0};
    ByteSource source = memory_source(memory_in);
    ByteSink sink = memory_sink(memory_out);
    LzssOutcome outcome = lzss_encode(*state, source, sink, LzssProgress{});
    EXPECT_FALSE(outcome.read_failed || outcome.write_failed);
    stream.resize(memory_out.length);
    EXPECT_EQ(stream, code(input).stream);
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

// The FILE* callers get the stream of the byte source and sink, with either tree.
TEST(LzssStdio, GivesTheStreamOfTheByteApi) {
    for (const Bytes& input : {text_bytes("A"), word_text(40000), varied_bytes(20000)}) {
        auto fast = std::make_unique<LzssState>();
        auto plain = std::make_unique<PlainLzssState>();
        Bytes expected = code(input).stream;
        EXPECT_EQ(encode_with(*fast, input, false).stream, expected) << input.size();
        EXPECT_EQ(encode_with(*plain, input, false).stream, expected) << input.size();
        EXPECT_EQ(fast->size_in, input.size());
        EXPECT_EQ(fast->size_out, expected.size());
    }
}

// --- Sources and sinks that fail or give little at a time ---

// A source over `bytes` that gives at most `piece` bytes a read (0: as much as asked) and,
// when `fails`, reports an error instead of the end; it counts the reads made after that.
struct TestSource {
    explicit TestSource(const Bytes& given) : bytes(&given) {}
    const Bytes* bytes;
    std::size_t at = 0;
    std::size_t piece = 0;
    bool fails = false;
    int reads_after_end = 0;
    bool ended = false;
};

ByteSource test_source(TestSource& test) {
    ByteSource source;
    source.context = &test;
    source.read = [](void* context, uint8_t* bytes, std::size_t size) -> std::ptrdiff_t {
        auto& t = *static_cast<TestSource*>(context);
        if (t.ended) ++t.reads_after_end;
        std::size_t n = std::min(size, t.bytes->size() - t.at);
        if (t.piece) n = std::min(n, t.piece);
        if (n == 0) {
            t.ended = true;
            return t.fails ? -1 : 0;
        }
        std::memcpy(bytes, t.bytes->data() + t.at, n);
        t.at += n;
        return static_cast<std::ptrdiff_t>(n);
    };
    return source;
}

// A sink that keeps the first `accepted` writes and refuses the next; it counts the writes
// offered after that.
struct TestSink {
    explicit TestSink(int accepted_writes) : accepted(accepted_writes) {}
    int accepted;
    int writes = 0;
    int writes_after_refusal = 0;
    Bytes kept;
};

ByteSink test_sink(TestSink& test) {
    ByteSink sink;
    sink.context = &test;
    sink.write = [](void* context, const uint8_t* bytes, std::size_t size) {
        auto& t = *static_cast<TestSink*>(context);
        if (t.writes++ > t.accepted) ++t.writes_after_refusal;
        if (t.writes > t.accepted) return false;
        t.kept.insert(t.kept.end(), bytes, bytes + size);
        return true;
    };
    return sink;
}

struct CoderRun {
    Bytes stream;
    std::vector<uint64_t> reports;
    LzssOutcome outcome;
    uint64_t size_in, size_out;
};

// Runs the coder of State, or with Ranked or Split that coder with three worker threads.
template <class State = LzssState> CoderRun run_coder(ByteSource& source, ByteSink& sink) {
    CoderRun run;
    LzssProgress progress{&run.reports, keep_report};
    constexpr bool by_blocks = std::is_same_v<State, Ranked> || std::is_same_v<State, Split>;
    auto state = std::make_unique<std::conditional_t<by_blocks, LzssState, State>>();
    if constexpr (by_blocks)
        run.outcome = encode_by(State{3}, *state, source, sink, progress);
    else
        run.outcome = encode_by(*state, source, sink, progress);
    run.size_in = state->size_in;
    run.size_out = state->size_out;
    return run;
}

// Reads of any size give the stream of whole blocks.
TEST(LzssSource, ShortReadsGiveTheSameStream) {
    for (const Bytes& input : {word_text(100000), varied_bytes(30000), repeated(20000, 'a')}) {
        Coding whole = code(input);
        for (std::size_t piece : {1u, 2u, 3u, 17u, 1000u, 16383u}) {
            TestSource test(input);
            test.piece = piece;
            TestSink kept(1 << 30);
            ByteSource source = test_source(test);
            ByteSink sink = test_sink(kept);
            CoderRun run = run_coder(source, sink);
            EXPECT_EQ(kept.kept, whole.stream) << "pieces of " << piece;
            EXPECT_EQ(run.reports, whole.reports) << "pieces of " << piece;
            EXPECT_FALSE(run.outcome.read_failed || run.outcome.write_failed);

            TestSource again(input);
            again.piece = piece;
            TestSink ranked_kept(1 << 30);
            ByteSource ranked_source = test_source(again);
            ByteSink ranked_sink = test_sink(ranked_kept);
            CoderRun ranked = run_coder<Ranked>(ranked_source, ranked_sink);
            EXPECT_EQ(ranked_kept.kept, whole.stream) << "ranked, pieces of " << piece;
            EXPECT_EQ(ranked.reports, whole.reports) << "ranked, pieces of " << piece;
            EXPECT_FALSE(ranked.outcome.read_failed || ranked.outcome.write_failed);

            TestSource third(input);
            third.piece = piece;
            TestSink split_kept(1 << 30);
            ByteSource split_source = test_source(third);
            ByteSink split_sink = test_sink(split_kept);
            CoderRun split = run_coder<Split>(split_source, split_sink);
            EXPECT_EQ(split_kept.kept, whole.stream) << "split, pieces of " << piece;
            EXPECT_EQ(split.reports, whole.reports) << "split, pieces of " << piece;
            EXPECT_FALSE(split.outcome.read_failed || split.outcome.write_failed);
        }
    }
}

// A read error ends the input where it comes, as its end would, and is told apart from the end.
// The source is not read again.
template <class State> void expect_read_error_ends_the_input() {
    Bytes input = word_text(50000);
    for (std::size_t good : {std::size_t{0}, std::size_t{1}, std::size_t{17}, std::size_t{20000},
                             std::size_t{32768}, std::size_t{50000}}) {
        Bytes before(input.begin(), input.begin() + static_cast<std::ptrdiff_t>(good));
        TestSource failing(before);
        failing.fails = true;
        failing.piece = 5000;
        TestSink kept(1 << 30);
        ByteSource source = test_source(failing);
        ByteSink sink = test_sink(kept);
        CoderRun run = run_coder<State>(source, sink);
        EXPECT_TRUE(run.outcome.read_failed) << good;
        EXPECT_FALSE(run.outcome.write_failed) << good;
        EXPECT_EQ(failing.reads_after_end, 0) << good;
        Coding ended = code(before);
        EXPECT_EQ(kept.kept, ended.stream) << good;
        EXPECT_EQ(run.reports, ended.reports) << good;
        EXPECT_EQ(run.size_in, good);
        EXPECT_EQ(run.size_out, ended.stream.size());

        // The end of the input is not an error, and it is not read past either.
        TestSource ending(before);
        ending.piece = 5000;
        ByteSource end_source = test_source(ending);
        ByteSink discard{};
        CoderRun ended_run = run_coder<State>(end_source, discard);
        EXPECT_FALSE(ended_run.outcome.read_failed || ended_run.outcome.write_failed) << good;
        EXPECT_EQ(ending.reads_after_end, 0) << good;
    }
}

TEST(LzssOutcome, FailingSourceSetsReadFailed) {
    expect_read_error_ends_the_input<LzssState>();
    expect_read_error_ends_the_input<PlainLzssState>();
    expect_read_error_ends_the_input<Ranked>();
    expect_read_error_ends_the_input<Split>();
}

// A refused write is reported; nothing more is offered to the sink, and the coding goes on to the
// end of the input with the counts and progress of a run that succeeds.
template <class State> void expect_refused_write_reported() {
    Bytes input = word_text(200000); // a stream of several 16 KiB writes
    Coding whole = code(input);
    ASSERT_GT(whole.stream.size(), 3u * 16384);
    for (int accepted : {0, 1, 2}) {
        TestSource test(input);
        TestSink refusing(accepted);
        ByteSource source = test_source(test);
        ByteSink sink = test_sink(refusing);
        CoderRun run = run_coder<State>(source, sink);
        EXPECT_TRUE(run.outcome.write_failed) << accepted;
        EXPECT_FALSE(run.outcome.read_failed) << accepted;
        EXPECT_EQ(refusing.writes, accepted + 1);
        EXPECT_EQ(refusing.writes_after_refusal, 0);
        // Each write hands over at least 16 KiB of finished groups, the start of the stream.
        ASSERT_GE(refusing.kept.size(), 16384u * static_cast<unsigned>(accepted));
        ASSERT_LT(refusing.kept.size(), whole.stream.size());
        EXPECT_EQ(refusing.kept,
                  Bytes(whole.stream.begin(),
                        whole.stream.begin() + static_cast<std::ptrdiff_t>(refusing.kept.size())))
            << accepted;
        EXPECT_EQ(run.size_in, input.size());
        EXPECT_EQ(run.size_out, whole.stream.size());
        EXPECT_EQ(run.reports, whole.reports);
    }
    // The last, short write refused: a stream of one write.
    Bytes small = word_text(3000);
    TestSource test(small);
    TestSink refusing(0);
    ByteSource source = test_source(test);
    ByteSink sink = test_sink(refusing);
    CoderRun run = run_coder<State>(source, sink);
    EXPECT_TRUE(run.outcome.write_failed);
    EXPECT_EQ(refusing.writes, 1);
    EXPECT_EQ(run.size_out, code(small).stream.size());
}

TEST(LzssOutcome, RefusingSinkSetsWriteFailed) {
    expect_refused_write_reported<LzssState>();
    expect_refused_write_reported<PlainLzssState>();
    expect_refused_write_reported<Ranked>();
    expect_refused_write_reported<Split>();
}

// A sink without a write function takes the stream and keeps none of it.
TEST(LzssOutcome, SinkWithoutWriteTakesEverything) {
    Bytes input = word_text(50000);
    TestSource test(input);
    ByteSource source = test_source(test);
    ByteSink discard{};
    CoderRun run = run_coder(source, discard);
    EXPECT_FALSE(run.outcome.read_failed || run.outcome.write_failed);
    EXPECT_EQ(run.size_out, code(input).stream.size());
}

TEST(LzssCoder, LiteralOnlyInputHasNoPairs) {
    Bytes input = literal_only_bytes(4100);
    Coding coded = code(input);
    ASSERT_EQ(coded.stream.size(), 4613u);
    for (std::size_t group = 0; group < 4613; group += 9)
        EXPECT_EQ(coded.stream[group], group + 9 <= 4613 ? 0xFF : 0x0F) << group;
}

TEST(LzssCoder, TotalsCountInputAndStream) {
    auto state = std::make_unique<LzssState>();
    Bytes input = word_text(50000);
    Coding coded = code_in_memory(*state, input);
    EXPECT_EQ(state->size_in, input.size());
    EXPECT_EQ(state->size_out, coded.stream.size());
}

// Input byte 18 + k lies at position k and is mirrored at 4096 + k; until it arrives the
// mirror keeps its starting zero while position k holds a space of the fill.
TEST(LzssCoder, MirrorFollowsTheFirstPositions) {
    auto state = std::make_unique<LzssState>();
    Bytes input = varied_bytes(35);
    code_in_memory(*state, input);
    for (std::size_t k = 0; k < 17; ++k) {
        EXPECT_EQ(state->ring[k], input[18 + k]) << k;
        EXPECT_EQ(state->ring[4096 + k], state->ring[k]) << k;
    }

    auto shorter = std::make_unique<LzssState>();
    code_in_memory(*shorter, varied_bytes(34));
    EXPECT_EQ(shorter->ring[15], shorter->ring[4096 + 15]);
    EXPECT_EQ(shorter->ring[16], ' ');
    EXPECT_EQ(shorter->ring[4096 + 16], 0);
}

TEST(LzssCoder, FreshStateGivesTheSameBytesTwice) {
    Bytes input = word_text(20000);
    input.insert(input.end(), 5000, 0);
    Coding first = code(input);
    Coding second = code(input);
    EXPECT_EQ(first.stream, second.stream);
    EXPECT_EQ(first.reports, second.reports);
    EXPECT_EQ(encode(input).console, encode(input).console);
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
        Coding coded = code(c.input);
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
        code_in_memory(*state, input);
        expect_tree_sound(*state);
    }
}

} // namespace
