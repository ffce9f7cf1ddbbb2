// The smallest LZSS stream of random and structured inputs, in both reaches: a plain ring decoder
// and the reader give the input back, each pair reads only what its reach allows, and the stream
// is never larger than the greedy coder's. The first byte chooses the structure: the bytes as
// they are, behind a run of spaces, a block repeated about a ring's length apart, or runs.
#include "fuzz_memory.h"
#include "lzss_coder.h"
#include "lzss_format.h"
#include "lzss_optimal_parse.h"
#include "packed_reader.h"

#include <memory>

using namespace zib;

namespace {

// A block of `period` bytes (4070 to 4101, around the farthest reaches) stored three times.
Bytes repeated_block(const uint8_t* data, std::size_t size, int period) {
    Bytes block(static_cast<std::size_t>(period));
    uint32_t seed = 1;
    for (std::size_t i = 0; i < block.size(); ++i) {
        seed = seed * 1103515245u + 12345u;
        block[i] = static_cast<uint8_t>((seed >> 24) ^ (size ? data[i % size] : 0));
    }
    Bytes all;
    for (int k = 0; k < 3; ++k)
        all.insert(all.end(), block.begin(), block.end());
    return all;
}

Bytes structured(const uint8_t* data, std::size_t size) {
    if (size < 2) return Bytes(data, data + size);
    const uint8_t* rest = data + 2;
    std::size_t left = size - 2;
    Bytes input;
    switch (data[0] % 4) {
    case 1:
        input.assign(data[1] % 64, ' ');
        input.insert(input.end(), rest, rest + left);
        return input;
    case 2:
        return repeated_block(rest, left, 4070 + data[1] % 32);
    case 3:
        for (std::size_t i = 0; i < left; ++i)
            input.insert(input.end(), rest[i] % 24 + 1, static_cast<uint8_t>(rest[i] >> 6));
        return input;
    default:
        return Bytes(data, data + size);
    }
}

// Decodes `stream` with a ring of 4096 bytes, spaces at 0 to 4077, and checks every pair's reads:
// never a position not yet written, and within zibfile's reach unless `whole_ring`.
Bytes ring_decode(const Bytes& stream, std::size_t size, bool whole_ring) {
    uint8_t ring[RING_SIZE];
    bool written[RING_SIZE];
    for (int p = 0; p < RING_SIZE; ++p) {
        ring[p] = SPACE_FILL;
        // Of the fill, zibfile's reach reads only the 18 positions before the input.
        written[p] = p < RING_START && (whole_ring || p >= RING_START - MATCH_MAX);
    }
    Bytes out;
    int r = RING_START;
    auto put = [&](uint8_t byte) {
        out.push_back(byte);
        ring[r] = byte;
        written[r] = true;
        r = (r + 1) & (RING_SIZE - 1);
    };
    std::size_t at = 0;
    while (out.size() < size) {
        require(at < stream.size(), "the stream holds every byte");
        uint8_t flags = stream[at++];
        for (int bit = 0; bit < ITEMS_PER_GROUP && out.size() < size; ++bit) {
            if (flags & (1 << bit)) {
                require(at < stream.size(), "a literal is there");
                put(stream[at++]);
                continue;
            }
            require(at + 1 < stream.size(), "a pair is whole");
            int position = pair_position(stream[at], stream[at + 1]);
            int length = pair_length(stream[at + 1]);
            at += 2;
            int distance = (r - position) & (RING_SIZE - 1);
            require(whole_ring || (distance >= 1 && distance <= RING_START),
                    "a pair within zibfile's reach reads 1 to 4078 bytes back");
            for (int k = 0; k < length; ++k) {
                int p = (position + k) & (RING_SIZE - 1);
                require(written[p], "a pair reads only what the ring holds");
                put(ring[p]);
            }
        }
    }
    require(at == stream.size(), "nothing follows the last item");
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    static auto greedy = std::make_unique<LzssState>();
    static auto smallest = std::make_unique<OptimalParseState>();
    static auto reader = std::make_unique<UnpackState>();
    Bytes input = structured(data, size);

    *greedy = LzssState{};
    GuardedCopy copy(input.data(), input.size());
    MemorySource greedy_memory = guarded_memory(copy);
    ByteSource greedy_in = memory_source(greedy_memory);
    Bytes greedy_stream;
    ByteSink greedy_out = collecting_sink(greedy_stream);
    lzss_encode(*greedy, greedy_in, greedy_out, LzssProgress{});

    for (LzssReach reach : {LzssReach::greedy_coder, LzssReach::whole_ring}) {
        *smallest = OptimalParseState{};
        *reader = UnpackState{};
        MemorySource memory = guarded_memory(copy);
        ByteSource in = memory_source(memory);
        Bytes stream;
        ByteSink out = collecting_sink(stream);
        lzss_encode_optimal(*smallest, reach, in, out);
        require(smallest->size_in == input.size() && smallest->size_out == stream.size(),
                "the counts are the bytes read and written");
        require(stream.size() <= greedy_stream.size(), "never larger than the greedy stream");
        require(ring_decode(stream, input.size(), reach == LzssReach::whole_ring) == input,
                "the plain ring decoder gives the bytes back");

        auto header = encode_file_header({static_cast<int32_t>(input.size()),
                                          static_cast<int32_t>(stream.size() + FILE_HEADER_SIZE)});
        Bytes packed(header.begin(), header.end());
        packed.insert(packed.end(), stream.begin(), stream.end());
        MemorySource packed_memory{packed.data(), packed.size(), 0};
        ByteSource packed_in = memory_source(packed_memory);
        Bytes back;
        ByteSink unpacked = collecting_sink(back);
        PackedHead head;
        ReaderOutcome outcome =
            read_packed_head(*reader, packed_in, static_cast<int64_t>(packed.size()), head);
        require(outcome.problem == Problem::none, "the packed file is recognised");
        outcome = unpack_file(*reader, head, unpacked);
        require(outcome.problem == Problem::none && back == input, "the reader gives it back");
    }
    return 0;
}
