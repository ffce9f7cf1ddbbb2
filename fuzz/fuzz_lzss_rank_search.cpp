// The ranked coder codes exactly the bytes of the step-by-step tree, with and without worker
// threads. The first byte shapes the input from the rest: as it is, repeated (periodic), each
// byte a run of its own length (long runs), or stretched with a counter after each copy (a deep
// tree); the second byte moves its length to an offset around the end of the first or the second
// ranked block. The coders read from a copy that ends at a page without access.
#include "fuzz_memory.h"
#include "lzss_block_sort.h"
#include "lzss_coder.h"

#include <memory>

using namespace zib;

namespace {

enum Shape { AS_IS, PERIODIC, LONG_RUNS, DEEP_TREE };

// Input lengths at which the coding of a block ends: input byte 0 lies at stream position
// RING_START.
std::size_t block_end_length(int block) {
    return static_cast<std::size_t>(block * RANK_BLOCK - RING_START);
}

Bytes shaped(Shape shape, const uint8_t* data, std::size_t size, std::size_t length) {
    Bytes input;
    if (size == 0) return input;
    for (unsigned count = 0; input.size() < length; ++count) {
        for (std::size_t i = 0; i < size && input.size() < length; ++i) {
            if (shape == LONG_RUNS)
                input.insert(input.end(), 1 + data[i] * 17u, data[i]);
            else
                input.push_back(data[i]);
        }
        if (shape == DEEP_TREE) {
            input.push_back(static_cast<uint8_t>(count >> 8));
            input.push_back(static_cast<uint8_t>(count));
        }
    }
    input.resize(length);
    return input;
}

Bytes coder_input(const uint8_t* data, std::size_t size) {
    if (size < 3) return Bytes(data, data + size);
    auto shape = static_cast<Shape>(data[0] & 3);
    if (shape == AS_IS) return Bytes(data + 2, data + size);
    // Up to 127 bytes either side of a block's end.
    int block = 1 + (data[0] >> 2 & 1);
    auto offset = static_cast<std::ptrdiff_t>(data[1] & 0x7F) * ((data[1] & 0x80) ? -1 : 1);
    auto length =
        static_cast<std::size_t>(static_cast<std::ptrdiff_t>(block_end_length(block)) + offset);
    return shaped(shape, data + 2, size - 2, length);
}

template <class Encode> Bytes encode(const GuardedCopy& input, Encode&& encode_with) {
    MemorySource memory = guarded_memory(input);
    ByteSource in = memory_source(memory);
    Bytes coded;
    ByteSink out = collecting_sink(coded);
    encode_with(in, out);
    return coded;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    static auto state = std::make_unique<LzssState>();
    static auto plain = std::make_unique<PlainLzssState>();
    Bytes input_bytes = coder_input(data, size);
    GuardedCopy input(input_bytes.data(), input_bytes.size());
    *plain = PlainLzssState{};
    Bytes expected = encode(input, [&](ByteSource& in, ByteSink& out) {
        lzss_encode(*plain, in, out, LzssProgress{});
    });
    for (unsigned workers : {0u, 2u}) {
        *state = LzssState{};
        Bytes ranked = encode(input, [&](ByteSource& in, ByteSink& out) {
            lzss_encode_ranked(*state, in, out, LzssProgress{}, workers);
        });
        require(ranked == expected, "the ranked coder codes the bytes of the tree");
        require(state->size_in == plain->size_in && state->size_out == plain->size_out,
                "the ranked coder counts as the tree does");
    }
    return 0;
}
