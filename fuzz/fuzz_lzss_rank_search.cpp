// The ranked coder codes exactly the bytes of the step-by-step tree, with and without worker
// threads. The first byte shapes the input from the rest: as it is, repeated (periodic), each
// byte a run of its own length (long runs), or stretched with a counter after each copy (a deep
// tree); the second byte moves its length to an offset around the end of the first or the second
// ranked block. The coders read from a copy that ends at a page without access.
#include "block_shapes.h"
#include "fuzz_memory.h"
#include "lzss_coder.h"

#include <memory>

using namespace zib;

namespace {

Bytes coder_input(const uint8_t* data, std::size_t size) {
    if (size < 3) return Bytes(data, data + size);
    auto shape = static_cast<BlockShape>(data[0] & 3);
    if (shape == BlockShape::as_is) return Bytes(data + 2, data + size);
    int block = 1 + (data[0] >> 2 & 1);
    return shaped(shape, data + 2, size - 2, length_near_block_end(block, data[1]));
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
