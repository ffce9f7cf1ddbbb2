// The ranked coder against the step-by-step tree: whole streams, progress counts and totals on
// made inputs of every kind, at every length around the block ends and the start of the ranked
// path, with and without worker threads.
#include "coding_support.h"
#include "lzss_coder.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>

using namespace zib;

namespace {

// Codes the same bytes with the ranked coder and with the plain tree and expects equal streams and
// equal progress reports, once without worker threads and once with three. The ranked run is set
// up by hand over memory: the stream gets its full room before the sink takes its pointer, and is
// cut to the written length afterwards, as leftover room would spoil the comparison. The tests
// differ in the inputs they feed to that comparison.
Coding code_ranked(const Bytes& input, unsigned workers) {
    auto state = std::make_unique<LzssState>();
    Coding coding;
    MemorySource memory_in{input.data(), input.size(), 0};
    coding.stream.resize(stream_room(input.size()));
    MemorySink memory_out{coding.stream.data(), coding.stream.size(), 0};
    ByteSource source = memory_source(memory_in);
    ByteSink sink = memory_sink(memory_out);
    LzssProgress progress{&coding.reports, keep_report};
    coding.outcome = lzss_encode_ranked(*state, source, sink, progress, workers);
    EXPECT_FALSE(memory_sink_overflowed(memory_out));
    coding.stream.resize(memory_out.length);
    return coding;
}

Coding code_plain(const Bytes& input) {
    auto state = std::make_unique<PlainLzssState>();
    return code_in_memory(*state, input);
}

void expect_same_as_plain(const Bytes& input, const char* kind) {
    Coding expected = code_plain(input);
    for (unsigned workers : {0u, 3u}) {
        Coding ranked = code_ranked(input, workers);
        ASSERT_EQ(ranked.stream, expected.stream)
            << kind << ", " << input.size() << " bytes, " << workers << " workers";
        ASSERT_EQ(ranked.reports, expected.reports) << kind << ", " << input.size() << " bytes";
    }
}

TEST(LzssRanked, SameStreamsAsThePlainTree) {
    // The fixed seed gives the same letters in each run, so a failure can be repeated.
    std::mt19937 random(19);
    Bytes few_letters(70000);
    for (auto& c : few_letters)
        c = static_cast<uint8_t>('a' + random() % 3);
    expect_same_as_plain(few_letters, "few letters");
    expect_same_as_plain(word_text(100000), "words");
    expect_same_as_plain(varied_bytes(60000), "varied");
    expect_same_as_plain(Bytes(50000, 'x'), "one byte");
}

TEST(LzssRanked, SameStreamsAtEveryLengthAroundTheStart) {
    Bytes text = word_text(9000);
    // Steps by 1 below 200 and again between 4000 and 4300, by 97 elsewhere. From 200 the wide
    // steps reach 3983 and then 4080, so the second dense stretch covers 4080 to 4300.
    for (std::size_t size = 0; size < 9000;
         size += (size < 200 || (size > 4000 && size < 4300)) ? 1 : 97)
        expect_same_as_plain(Bytes(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(size)),
                             "words");
}

} // namespace
