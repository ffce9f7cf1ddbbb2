// The reader through sources and sinks of every behaviour: pieces of any size, errors, early
// ends, refusals and a buffer too small; and through stdio streams, as the fuzzers use it.
#include "reader_harness.h"
#include "reader_stdio.h"
#include "temporary_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <unistd.h>

using namespace zib;

namespace {

// A byte that no output below holds, to show where nothing was written.
constexpr uint8_t MARK = 0xFF;

// `count` bytes that are never MARK.
Bytes long_bytes(std::size_t count) {
    // The values run from 0 to 250 and repeat after 251 bytes, so 0xFF cannot occur; the capacity
    // test below relies on that to tell written bytes from untouched ones.
    Bytes bytes(count);
    for (std::size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<uint8_t>((i * 7) % 251);
    return bytes;
}

// A packed file of `input` as literals alone: a flag byte FF before every eight.
Bytes literal_file(const Bytes& input) {
    // The input must be a multiple of eight bytes long: a shorter last group would leave flag bits
    // set for items that are not there, which the reader reports as a fault. 1000 bytes give 125
    // flag bytes and 1000 literals, 1133 bytes with the header.
    Bytes stream;
    for (std::size_t i = 0; i < input.size(); ++i) {
        if (i % 8 == 0) stream.push_back(0xFF);
        stream.push_back(input[i]);
    }
    return packed_file(static_cast<int32_t>(input.size()), stream);
}

// A coded sound of 2 * `pairs` + 1 samples 20: the first whole, then differences of 0.
Bytes level_sound(std::size_t pairs) {
    // Body byte 0 is the first sample whole and every later byte holds two differences of 0, so
    // the odd count uses the body up to its last half: 2 pairs make 5 samples in the bytes 20 00
    // 00.
    Bytes body(pairs + 1, 0);
    body[0] = 0x20;
    return packed_sound(0, 11025, static_cast<int32_t>(2 * pairs + 1), body);
}

struct Packed {
    const char* what;
    Bytes bytes;
    SoundOutput form;
};

// Sounds and files, each longer than a few blocks, and two broken ones.
std::vector<Packed> packed_inputs() {
    Bytes cut = literal_file(long_bytes(1000));
    cut.resize(cut.size() - 3);
    // Bytes 4 to 7 hold the packed size. Left as it was, it would disagree with the length, and
    // that mismatch would be the fault found. As it is, the last group keeps 5 of its 8 literals
    // and the stream runs out after 997 of 1000 bytes.
    put_le32(cut.data() + 4, static_cast<uint32_t>(cut.size()));
    return {
        {"a short file", packed_file(10, hex("03 41 42 EE F5")), SoundOutput::raw},
        {"a long file", literal_file(long_bytes(200000)), SoundOutput::raw},
        {"a long coded sound", level_sound(100000), SoundOutput::wave},
        {"a long stored sound", packed_sound(1, 11025, 150001, long_bytes(150001)),
         SoundOutput::wave},
        {"a file with a byte behind its last item", packed_file(0, hex("00")), SoundOutput::raw},
        {"a file whose stream ends early", cut, SoundOutput::raw},
    };
}

void expect_same_read(const ReadBack& got, const ReadBack& expected, const std::string& what) {
    EXPECT_EQ(got.outcome.problem, expected.outcome.problem) << what << ": " << got.message;
    EXPECT_EQ(got.message, expected.message) << what;
    EXPECT_EQ(got.outcome.produced, expected.outcome.produced) << what;
    EXPECT_EQ(got.outcome.escapes, expected.outcome.escapes) << what;
    EXPECT_TRUE(got.output == expected.output) << what;
}

// Memory handed out at most `piece` bytes a read, up to `good` bytes; then `then` (0 for an
// early end, -1 for an error) on every read.
struct PieceSource {
    MemorySource memory;
    std::size_t piece = READER_BLOCK_SIZE;
    std::size_t good = SIZE_MAX;
    std::ptrdiff_t then = 0;
    // Counts reads at the good limit only while that limit lies before the memory's end; a read at
    // the true end is not counted.
    int reads_past_good = 0;
};

ByteSource piece_source(PieceSource& pieces) {
    ByteSource source;
    source.context = &pieces;
    source.read = [](void* context, uint8_t* bytes, std::size_t size) -> std::ptrdiff_t {
        auto& p = *static_cast<PieceSource*>(context);
        MemorySource& m = p.memory;
        std::size_t end = std::min(m.size, p.good);
        if (m.at >= end) {
            if (p.good >= m.size) return 0; // the true end
            ++p.reads_past_good;
            return p.then;
        }
        // At least one byte is handed out as long as size and piece are not 0; a result of 0 would
        // mean an end.
        std::size_t n = std::min({size, p.piece, end - m.at});
        std::memcpy(bytes, m.bytes + m.at, n);
        m.at += n;
        return static_cast<std::ptrdiff_t>(n);
    };
    return source;
}

// One byte a read splits every header field and every pair between reads; a block less one byte
// leaves a read for a whole block one byte short. The broken inputs must give the same fault in
// pieces as whole.
TEST(ReaderSources, PiecesOfAnySizeGiveWhatWholeBlocksGive) {
    for (const auto& packed : packed_inputs()) {
        ReadBack expected = read_back(packed.bytes, packed.form);
        for (std::size_t piece : {std::size_t{1}, std::size_t{7}, READER_BLOCK_SIZE - 1}) {
            PieceSource pieces{{packed.bytes.data(), packed.bytes.size()}, piece};
            ByteSource in = piece_source(pieces);
            Bytes output;
            ByteSink out = collecting_sink(output);
            ReadBack got =
                read_through(in, static_cast<int64_t>(packed.bytes.size()), out, packed.form);
            got.output = output;
            expect_same_read(got, expected,
                             std::string(packed.what) + " in pieces of " + std::to_string(piece));
        }
    }
}

// The source could give 1000 bytes more, so only the length passed in can stop the reader. It must
// have taken exactly that many bytes, also from the inputs in which it finds a fault.
TEST(ReaderSources, NothingBehindTheLengthIsAskedFor) {
    for (const auto& packed : packed_inputs()) {
        Bytes longer = packed.bytes;
        longer.insert(longer.end(), 1000, 0x41);
        MemorySource memory{longer.data(), longer.size()};
        ByteSource in = memory_source(memory);
        Bytes output;
        ByteSink out = collecting_sink(output);
        ReadBack got =
            read_through(in, static_cast<int64_t>(packed.bytes.size()), out, packed.form);
        got.output = output;
        expect_same_read(got, read_back(packed.bytes, packed.form), packed.what);
        EXPECT_EQ(memory.at, packed.bytes.size()) << packed.what;
    }
}

// Each source stops early while the length still promises the whole file. An end (0) and an error
// (-1) must both come out as read_failed, and not as a fault of the format such as a stream that
// ends too soon.
TEST(ReaderSources, AnErrorOrAnEarlyEndIsAReadFailure) {
    Bytes short_file = packed_file(10, hex("03 41 42 EE F5"));
    Bytes long_file = literal_file(long_bytes(200000));
    Bytes coded = level_sound(100000);
    Bytes stored = packed_sound(1, 11025, 150001, long_bytes(150001));
    struct Case {
        const char* what;
        const Bytes& packed;
        std::size_t good;
        std::ptrdiff_t then;
    } cases[] = {
        {"an error before the first byte", short_file, 0, -1},
        {"nothing at all where bytes were promised", short_file, 0, 0},
        {"an error inside the header", short_file, 4, -1},
        {"an end inside the header", short_file, 4, 0},
        {"an error inside the first block", long_file, 1000, -1},
        {"an error at the end of a block", long_file, READER_BLOCK_SIZE, -1},
        {"an error inside the second block of a file", long_file, READER_BLOCK_SIZE + 10, -1},
        {"an end inside the second block of a file", long_file, READER_BLOCK_SIZE + 10, 0},
        {"an error one byte before the end of a file", long_file, long_file.size() - 1, -1},
        {"an error in a coded body", coded, READER_BLOCK_SIZE + 3, -1},
        {"an end in a coded body", coded, READER_BLOCK_SIZE + 3, 0},
        {"an error in a stored body", stored, READER_BLOCK_SIZE + 1, -1},
        {"an end one byte before the end of a stored body", stored, stored.size() - 1, 0},
    };
    for (const auto& c : cases) {
        // With the limit at or past the size, the source would reach its true end and count
        // nothing, and the case would test no failure.
        ASSERT_LT(c.good, c.packed.size()) << c.what;
        PieceSource pieces{{c.packed.data(), c.packed.size()}, READER_BLOCK_SIZE, c.good, c.then};
        ByteSource in = piece_source(pieces);
        // Without a write function the reader only checks, so a write cannot be what fails.
        ByteSink out;
        ReadBack got = read_through(in, static_cast<int64_t>(c.packed.size()), out);
        EXPECT_EQ(got.outcome.problem, Problem::read_failed) << c.what << ": " << got.message;
        EXPECT_EQ(got.message, "cannot read the whole file") << c.what;
        EXPECT_EQ(pieces.reads_past_good, 1) << c.what << ": a failed source is not read again";
    }
}

// Takes and keeps the bytes of its first `accepted` writes, then refuses every write.
struct RefusingSink {
    int accepted = 0;
    int writes = 0;
    Bytes kept{};
};

ByteSink refusing_sink(RefusingSink& refusing) {
    ByteSink sink;
    sink.context = &refusing;
    sink.write = [](void* context, const uint8_t* bytes, std::size_t size) {
        auto& r = *static_cast<RefusingSink*>(context);
        // The count goes up before it is compared, so refused writes are counted too: with
        // accepted 2, writes 1 and 2 are kept and write 3 is refused with the count at 3.
        if (++r.writes > r.accepted) return false;
        r.kept.insert(r.kept.end(), bytes, bytes + size);
        return true;
    };
    return sink;
}

ReadBack read_into(const Bytes& packed, SoundOutput form, ByteSink& out) {
    MemorySource memory{packed.data(), packed.size()};
    ByteSource in = memory_source(memory);
    return read_through(in, static_cast<int64_t>(packed.size()), out, form);
}

TEST(ReaderSinks, ARefusedWriteAtAnyBlockIsAWriteFailure) {
    for (const auto& packed : packed_inputs()) {
        ReadBack whole = read_back(packed.bytes, packed.form);
        if (whole.outcome.problem != Problem::none) continue;
        // A first run that refuses nothing counts the writes; the loop then repeats the read once
        // for each of them, refusing the first, then the second, and so on up to the last.
        RefusingSink counting{INT32_MAX};
        ByteSink all = refusing_sink(counting);
        read_into(packed.bytes, packed.form, all);
        ASSERT_GE(counting.writes, 1) << packed.what;
        for (int accepted = 0; accepted < counting.writes; ++accepted) {
            std::string what =
                std::string(packed.what) + " refused after " + std::to_string(accepted) + " writes";
            RefusingSink refusing{accepted};
            ByteSink out = refusing_sink(refusing);
            ReadBack got = read_into(packed.bytes, packed.form, out);
            EXPECT_EQ(got.outcome.problem, Problem::write_failed) << what << ": " << got.message;
            EXPECT_EQ(got.message, "cannot write the output") << what;
            EXPECT_EQ(refusing.writes, accepted + 1) << what << ": no write after a refusal";
            // Must hold before the comparison, which takes its length from the kept bytes and
            // would otherwise run past the end of the whole output.
            ASSERT_LE(refusing.kept.size(), whole.output.size()) << what;
            EXPECT_TRUE(
                std::equal(refusing.kept.begin(), refusing.kept.end(), whole.output.begin()))
                << what;
        }
    }
}

TEST(ReaderSinks, ASinkWithoutWriteChecksAsAWritingOneDoes) {
    for (const auto& packed : packed_inputs()) {
        ReadBack expected = read_back(packed.bytes, packed.form);
        // A sink without a write function keeps nothing, but the problem, the message and the
        // counts of bytes and escapes must be those of a real write.
        expected.output.clear();
        ByteSink check;
        expect_same_read(read_into(packed.bytes, packed.form, check), expected, packed.what);
    }
}

TEST(ReaderSinks, AMemorySinkNeverWritesPastItsCapacity) {
    for (const auto& packed : packed_inputs()) {
        ReadBack whole = read_back(packed.bytes, packed.form);
        if (whole.outcome.problem != Problem::none) continue;
        const Bytes& full = whole.output;
        ASSERT_EQ(std::count(full.begin(), full.end(), MARK), 0) << packed.what;
        for (std::size_t capacity :
             {std::size_t{0}, std::size_t{1}, WAVE_HEADER_SIZE, WAVE_HEADER_SIZE + 1,
              READER_BLOCK_SIZE - 1, READER_BLOCK_SIZE, READER_BLOCK_SIZE + 1, full.size() - 1,
              full.size(), full.size() + 1}) {
            std::string what = std::string(packed.what) + " into " + std::to_string(capacity);
            // Sixteen marked bytes lie behind the capacity the sink is told of, so a write up to
            // that much too far shows in the buffer and stays inside the allocation.
            Bytes buffer(capacity + 16, MARK);
            MemorySink memory{buffer.data(), capacity};
            ByteSink out = memory_sink(memory);
            ReadBack got = read_into(packed.bytes, packed.form, out);
            // Too little room is no fault of the reader: the sink goes on counting the full length
            // and keeps what fits. The 10-byte file into 1 byte gives length 10, an overflow and
            // one byte kept; a capacity of exactly 10 is no overflow.
            EXPECT_EQ(got.outcome.problem, Problem::none) << what << ": " << got.message;
            EXPECT_EQ(memory.length, full.size()) << what;
            EXPECT_EQ(memory_sink_overflowed(memory), capacity < full.size()) << what;
            std::size_t kept = std::min(capacity, full.size());
            EXPECT_TRUE(std::equal(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(kept),
                                   buffer.begin()))
                << what;
            EXPECT_TRUE(std::all_of(buffer.begin() + static_cast<std::ptrdiff_t>(kept),
                                    buffer.end(), [](uint8_t b) { return b == MARK; }))
                << what;
        }
    }
}

// The stdio calls over `in`, onto `out` (null: check only).
ReadBack read_stdio(std::FILE* in, int64_t length, std::FILE* out, SoundOutput form) {
    // FILE* arguments select the overloads of reader_stdio.h. The output is read back through the
    // same stream after a rewind, so that stream must be open for reading too.
    ReadBack result = read_through(in, length, out, form);
    if (out) result.output = stream_contents(out);
    return result;
}

TEST(StdioReader, StreamsGiveWhatMemoryGives) {
    for (const auto& packed : packed_inputs()) {
        auto length = static_cast<int64_t>(packed.bytes.size());
        ReadBack expected = read_back(packed.bytes, packed.form);
        std::FILE* in = stream_holding(packed.bytes);
        std::FILE* out = temporary_stream();
        expect_same_read(read_stdio(in, length, out, packed.form), expected, packed.what);
        std::fclose(in);
        std::fclose(out);

        in = stream_holding(packed.bytes);
        expected.output.clear();
        expect_same_read(read_stdio(in, length, nullptr, packed.form), expected,
                         std::string(packed.what) + ", checked only");
        std::fclose(in);
    }
}

TEST(StdioReader, AStreamThatCannotBeReadOrWrittenFails) {
    Bytes packed = literal_file(long_bytes(1000));
    auto length = static_cast<int64_t>(packed.size());
    std::FILE* file = stream_holding(packed);
    // The same open file through a stream that only writes and one that only reads.
    std::FILE* write_only = fdopen(dup(fileno(file)), "w");
    std::FILE* read_only = fdopen(dup(fileno(file)), "r");
    // Opening with "w" through fdopen does not truncate, so the packed bytes are still in the file
    // for the second half of the test.
    ASSERT_TRUE(write_only && read_only);

    ReadBack unread = read_stdio(write_only, length, nullptr, SoundOutput::raw);
    EXPECT_EQ(unread.outcome.problem, Problem::read_failed) << unread.message;

    // The duplicated descriptors share one file offset, so the stream goes back to the start
    // before the header is read from it.
    std::rewind(file);
    auto state = std::make_unique<UnpackState>();
    PackedHead head;
    ASSERT_EQ(read_packed_head(*state, file, length, head).problem, Problem::none);
    // The header call left the stream as the source in the state, so the file must still be open
    // here. It can be read, which leaves the write as the step that fails.
    ReaderOutcome unwritten = unpack_file(*state, head, read_only);
    EXPECT_EQ(unwritten.problem, Problem::write_failed);

    std::fclose(write_only);
    std::fclose(read_only);
    std::fclose(file);
}

} // namespace
