// The smallest stream: every output read back by a plain ring decoder and by the reader, the ring
// positions each reach lets a pair read, its size against the greedy coder's and against a
// brute-force optimal parse, and its input and output through pieces, errors and refusals.
#include "coding_support.h"
#include "lzss_optimal_parse.h"
#include "packed_reader.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

using namespace zib;

namespace {

struct SmallestRun {
    Bytes stream;
    LzssOutcome outcome;
    uint64_t size_in = 0, size_out = 0;
};

// A source that gives at most `piece` bytes a read (0: all it is asked for).
struct PieceSource {
    const Bytes* bytes;
    std::size_t at, piece;
};

SmallestRun pack_smallest(const Bytes& input, LzssReach reach, std::size_t piece = 0) {
    auto state = std::make_unique<OptimalParseState>();
    PieceSource pieces{&input, 0, piece};
    ByteSource source;
    source.context = &pieces;
    source.read = [](void* context, uint8_t* bytes, std::size_t size) -> std::ptrdiff_t {
        auto& p = *static_cast<PieceSource*>(context);
        std::size_t n = std::min(size, p.bytes->size() - p.at);
        if (p.piece) n = std::min(n, p.piece);
        std::copy_n(p.bytes->data() + p.at, n, bytes);
        p.at += n;
        return static_cast<std::ptrdiff_t>(n);
    };
    SmallestRun run;
    run.stream.resize(stream_room(input.size()));
    MemorySink memory_out{run.stream.data(), run.stream.size(), 0};
    ByteSink sink = memory_sink(memory_out);
    run.outcome = lzss_encode_optimal(*state, reach, source, sink);
    EXPECT_FALSE(memory_sink_overflowed(memory_out));
    run.stream.resize(memory_out.length);
    run.size_in = state->size_in;
    run.size_out = state->size_out;
    return run;
}

std::size_t greedy_size(const Bytes& input) {
    auto state = std::make_unique<LzssState>();
    return code_in_memory(*state, input).stream.size();
}

// A pair as a plain ring decoder meets it: the output byte it starts at, how far back it reads
// (1 to 4096), and whether it read a ring position that held neither the space fill nor a byte
// written before.
struct PairRead {
    int64_t at;
    int distance;
    bool read_unwritten;
};

struct RingReading {
    Bytes bytes;
    std::vector<PairRead> pairs;
};

// The plainest reader: the ring of 4096 bytes, spaces at 0 to 4077, input byte 0 at 4078, each
// byte of a pair taken from the ring before the byte it gives is stored.
RingReading ring_read(const Bytes& stream, std::size_t size) {
    uint8_t ring[RING_SIZE];
    bool written[RING_SIZE];
    for (int p = 0; p < RING_SIZE; ++p) {
        ring[p] = ' ';
        written[p] = p < RING_START;
    }
    RingReading reading;
    int r = RING_START;
    auto put = [&](uint8_t c) {
        reading.bytes.push_back(c);
        ring[r] = c;
        written[r] = true;
        r = (r + 1) & (RING_SIZE - 1);
    };
    std::size_t at = 0;
    while (reading.bytes.size() < size && at < stream.size()) {
        uint8_t flags = stream[at++];
        for (int bit = 0; bit < 8 && reading.bytes.size() < size && at < stream.size(); ++bit) {
            if (flags & (1 << bit)) {
                put(stream[at++]);
                continue;
            }
            if (at + 1 >= stream.size()) return reading;
            int position = pair_position(stream[at], stream[at + 1]);
            int length = pair_length(stream[at + 1]);
            at += 2;
            auto out_at = static_cast<int64_t>(reading.bytes.size());
            int distance = static_cast<int>((RING_START + out_at - position) % RING_SIZE);
            PairRead pair{out_at, distance == 0 ? RING_SIZE : distance, false};
            for (int k = 0; k < length; ++k) {
                int p = (position + k) & (RING_SIZE - 1);
                pair.read_unwritten |= !written[p];
                put(ring[p]);
            }
            reading.pairs.push_back(pair);
        }
    }
    return reading;
}

// What the reader of unzib and the library makes of the packed file.
ReaderOutcome read_back(const Bytes& stream, std::size_t size, Bytes& bytes) {
    auto header = encode_file_header(
        {static_cast<int32_t>(size), static_cast<int32_t>(FILE_HEADER_SIZE + stream.size())});
    Bytes packed(header.begin(), header.end());
    packed.insert(packed.end(), stream.begin(), stream.end());
    auto state = std::make_unique<UnpackState>();
    MemorySource memory_in{packed.data(), packed.size(), 0};
    ByteSource source = memory_source(memory_in);
    PackedHead head;
    ReaderOutcome outcome =
        read_packed_head(*state, source, static_cast<int64_t>(packed.size()), head);
    if (outcome.problem != Problem::none) return outcome;
    bytes.assign(size + 1, 0);
    MemorySink memory_out{bytes.data(), bytes.size(), 0};
    ByteSink sink = memory_sink(memory_out);
    outcome = unpack_file(*state, head, sink);
    bytes.resize(memory_out.length);
    return outcome;
}

// Every check that holds for any input: both readers give it back, each pair reads only what
// its reach allows, and neither reach is larger than the greedy stream or the narrower reach.
void expect_sound_streams(const std::string& name, const Bytes& input) {
    SCOPED_TRACE(name);
    std::size_t greedy = greedy_size(input);
    std::size_t narrow = 0;
    for (LzssReach reach : {LzssReach::greedy_coder, LzssReach::whole_ring}) {
        bool whole = reach == LzssReach::whole_ring;
        SCOPED_TRACE(whole ? "whole ring" : "zibfile's reach");
        SmallestRun run = pack_smallest(input, reach);
        EXPECT_EQ(run.size_in, input.size());
        EXPECT_EQ(run.size_out, run.stream.size());
        RingReading reading = ring_read(run.stream, input.size());
        EXPECT_TRUE(reading.bytes == input) << "the ring decoder gives other bytes";
        for (const PairRead& pair : reading.pairs) {
            EXPECT_FALSE(pair.read_unwritten) << "pair at " << pair.at;
            if (!whole) {
                EXPECT_LE(pair.distance, RING_START) << "pair at " << pair.at;
                EXPECT_GE(pair.at - pair.distance, -MATCH_MAX)
                    << "pair at " << pair.at << " reads the space fill before position 4060";
            }
        }
        Bytes back;
        ReaderOutcome outcome = read_back(run.stream, input.size(), back);
        EXPECT_EQ(outcome.problem, Problem::none) << "detail " << outcome.detail;
        EXPECT_TRUE(back == input) << "the reader gives other bytes";
        EXPECT_LE(run.stream.size(), greedy);
        if (whole)
            EXPECT_LE(run.stream.size(), narrow);
        else
            narrow = run.stream.size();
    }
}

// The size of the smallest stream, found the slow way: the longest repeat at every position
// over every distance the reach allows, and the fewest bits from each position to the end.
std::size_t optimal_size(const Bytes& input, LzssReach reach) {
    bool whole = reach == LzssReach::whole_ring;
    int farthest = whole ? RING_SIZE : RING_START;
    int64_t fill = whole ? RING_START : MATCH_MAX; // spaces a pair may read before the input
    auto n = static_cast<int64_t>(input.size());
    auto byte_at = [&](int64_t j) {
        return j < 0 ? uint8_t{' '} : input[static_cast<std::size_t>(j)];
    };
    std::vector<uint64_t> bits(input.size() + 1, 0);
    for (int64_t i = n - 1; i >= 0; --i) {
        int limit = static_cast<int>(std::min<int64_t>(MATCH_MAX, n - i));
        int longest = 0;
        for (int d = 1; d <= farthest && i - d >= -fill && longest < limit; ++d) {
            int l = 0;
            while (l < limit && byte_at(i - d + l) == byte_at(i + l))
                ++l;
            longest = std::max(longest, l);
        }
        auto at = static_cast<std::size_t>(i);
        uint64_t best = bits[at + 1] + 9;
        for (int l = MATCH_MIN; l <= longest; ++l)
            best = std::min(best, bits[at + static_cast<std::size_t>(l)] + 17);
        bits[at] = best;
    }
    return (bits[0] + 7) / 8;
}

Bytes joined(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

Bytes repeated_block(std::size_t length, int times, uint32_t seed) {
    Bytes block = varied_bytes(length, seed);
    Bytes all;
    for (int i = 0; i < times; ++i)
        all.insert(all.end(), block.begin(), block.end());
    return all;
}

struct Case {
    std::string name;
    Bytes input;
};

// Small inputs at the ring's edges: the greedy coder's examples, runs of spaces at the start,
// the first 18 bytes read again, and repeats around 4078 and 4096 bytes back.
std::vector<Case> edge_cases() {
    std::vector<Case> cases = {
        {"empty", {}},
        {"one byte", {0x41}},
        {"three spaces", Bytes(3, ' ')},
        {"eighteen spaces", Bytes(18, ' ')},
        {"nineteen spaces", Bytes(19, ' ')},
        {"three FF", Bytes(3, 0xFF)},
        {"ABABABABAB", text_bytes("ABABABABAB")},
        {"cab on cab off", text_bytes("cab on cab off")},
        {"forty-four a", Bytes(44, 'a')},
        {"17 bytes", varied_bytes(17)},
        {"18 bytes", varied_bytes(18)},
        {"19 bytes", varied_bytes(19)},
        {"literals only", literal_only_bytes(4100)},
        {"4100 spaces", Bytes(4100, ' ')},
        {"spaces, text, spaces", joined({Bytes(5000, ' '), word_text(2000), Bytes(300, ' ')})},
        {"the first 18 bytes again at 4078",
         joined({varied_bytes(18, 5), varied_bytes(4060, 6), varied_bytes(18, 5)})},
        {"the first 18 bytes again at 4079",
         joined({varied_bytes(18, 5), varied_bytes(4061, 6), varied_bytes(18, 5)})},
        {"text behind spaces", joined({text_bytes("  "), word_text(3000)})},
    };
    for (int spaces = 1; spaces <= 40; spaces += 3)
        cases.push_back({std::to_string(spaces) + " spaces, then text",
                         joined({Bytes(static_cast<std::size_t>(spaces), ' '), word_text(500)})});
    for (int spaces : {4059, 4060, 4061, 4077, 4078, 4079, 4095, 4096, 4097})
        cases.push_back({std::to_string(spaces) + " spaces, then spaces after text",
                         joined({Bytes(static_cast<std::size_t>(spaces), ' '), varied_bytes(30),
                                 Bytes(40, ' ')})});
    for (int period : {4076, 4077, 4078, 4079, 4080, 4095, 4096, 4097})
        cases.push_back({"blocks of " + std::to_string(period),
                         repeated_block(static_cast<std::size_t>(period), 2, 11)});
    return cases;
}

TEST(SmallestStream, EdgeCasesReadBackWithinTheirReach) {
    for (const Case& c : edge_cases())
        expect_sound_streams(c.name, c.input);
}

TEST(SmallestStream, IsTheSmallestParseOfEachReach) {
    // Inputs within one block, where the parse is optimal over the whole input.
    for (const Case& c : edge_cases()) {
        for (LzssReach reach : {LzssReach::greedy_coder, LzssReach::whole_ring}) {
            SCOPED_TRACE(c.name + (reach == LzssReach::whole_ring ? ", whole ring" : ""));
            EXPECT_EQ(pack_smallest(c.input, reach).stream.size(), optimal_size(c.input, reach));
        }
    }
}

TEST(SmallestStream, KnownStreams) {
    // Three spaces: the one pair into the fill; nineteen: a pair of 18 and a literal, as zibfile
    // writes them.
    EXPECT_EQ(hex_text(pack_smallest(Bytes(3, ' '), LzssReach::greedy_coder).stream), "00 ED F0");
    EXPECT_EQ(pack_smallest(Bytes(19, ' '), LzssReach::greedy_coder).stream.size(), 4u);
    // "aaaa": a literal, then a pair of 3 that reads what it writes.
    EXPECT_EQ(hex_text(pack_smallest(text_bytes("aaaa"), LzssReach::greedy_coder).stream),
              "01 61 EE F0");
    EXPECT_TRUE(pack_smallest({}, LzssReach::whole_ring).stream.empty());
}

TEST(SmallestStream, WholeRingReadsRepeatsBeyond4078) {
    for (int period : {4079, 4090, 4096}) {
        SCOPED_TRACE(period);
        Bytes input = repeated_block(static_cast<std::size_t>(period), 4, 21);
        SmallestRun narrow = pack_smallest(input, LzssReach::greedy_coder);
        SmallestRun whole = pack_smallest(input, LzssReach::whole_ring);
        // Random blocks: within 4078 bytes nothing repeats, beyond it everything does.
        EXPECT_GT(narrow.stream.size(), input.size());
        EXPECT_LT(whole.stream.size() * 2, narrow.stream.size());
        RingReading reading = ring_read(whole.stream, input.size());
        EXPECT_TRUE(reading.bytes == input);
        EXPECT_TRUE(std::any_of(reading.pairs.begin(), reading.pairs.end(),
                                [&](const PairRead& p) { return p.distance == period; }));
    }
}

TEST(SmallestStream, LargerInputsAcrossBlocks) {
    Bytes runs;
    for (int i = 0; i < 6000; ++i)
        runs.insert(runs.end(), static_cast<std::size_t>(i % 37 + 1), static_cast<uint8_t>(i));
    Bytes deep;
    for (int i = 0; i < 20000; ++i) {
        deep.insert(deep.end(), 17, 0xFF);
        deep.push_back(static_cast<uint8_t>(i % 255));
    }
    std::vector<Case> cases = {
        {"text", word_text(400000)},
        {"varied", varied_bytes(150000)},
        {"zeros", Bytes(200000, 0)},
        {"runs", runs},
        {"deep tree", deep},
        {"text and noise", joined({word_text(70000), varied_bytes(70000, 3), Bytes(70000, ' '),
                                   repeated_block(4096, 20, 8)})},
    };
    for (const Case& c : cases)
        expect_sound_streams(c.name, c.input);
}

TEST(SmallestStream, SmallerThanGreedyOnText) {
    // The point of the parse: text has many repeats that a shorter item in front makes longer.
    Bytes text = word_text(200000);
    EXPECT_LT(pack_smallest(text, LzssReach::greedy_coder).stream.size() * 100,
              greedy_size(text) * 99);
}

TEST(SmallestStream, PiecesOfInputGiveTheSameStream) {
    Bytes input = joined({word_text(150000), Bytes(5000, ' '), varied_bytes(20000)});
    for (LzssReach reach : {LzssReach::greedy_coder, LzssReach::whole_ring}) {
        Bytes whole = pack_smallest(input, reach).stream;
        for (std::size_t piece : {1u, 7u, 4096u, 65537u})
            EXPECT_TRUE(pack_smallest(input, reach, piece).stream == whole) << piece;
    }
}

TEST(SmallestOutcome, ReadErrorEndsTheInput) {
    struct Failing {
        int reads = 0;
    } failing;
    ByteSource source;
    source.context = &failing;
    source.read = [](void* context, uint8_t* bytes, std::size_t size) -> std::ptrdiff_t {
        auto& f = *static_cast<Failing*>(context);
        if (f.reads++ > 0) return -1;
        std::size_t n = std::min<std::size_t>(size, 100);
        std::fill_n(bytes, n, 'x');
        return static_cast<std::ptrdiff_t>(n);
    };
    auto state = std::make_unique<OptimalParseState>();
    Bytes stream(64);
    MemorySink memory_out{stream.data(), stream.size(), 0};
    ByteSink sink = memory_sink(memory_out);
    LzssOutcome outcome = lzss_encode_optimal(*state, LzssReach::greedy_coder, source, sink);
    EXPECT_TRUE(outcome.read_failed);
    EXPECT_FALSE(outcome.write_failed);
    EXPECT_EQ(state->size_in, 100u);
    stream.resize(memory_out.length);
    EXPECT_TRUE(ring_read(stream, 100).bytes == Bytes(100, 'x'));
}

TEST(SmallestOutcome, RefusedWriteIsReportedAndCountsGoOn) {
    Bytes input = word_text(100000);
    SmallestRun good = pack_smallest(input, LzssReach::greedy_coder);
    struct Refusing {
        int calls = 0;
    } refusing;
    ByteSink sink;
    sink.context = &refusing;
    sink.write = [](void* context, const uint8_t*, std::size_t) {
        return static_cast<Refusing*>(context)->calls++ == 0;
    };
    auto state = std::make_unique<OptimalParseState>();
    MemorySource memory_in{input.data(), input.size(), 0};
    ByteSource source = memory_source(memory_in);
    LzssOutcome outcome = lzss_encode_optimal(*state, LzssReach::greedy_coder, source, sink);
    EXPECT_TRUE(outcome.write_failed);
    EXPECT_EQ(refusing.calls, 2); // nothing more is offered once refused
    EXPECT_EQ(state->size_out, good.stream.size());
    EXPECT_EQ(state->size_in, input.size());
}

} // namespace
