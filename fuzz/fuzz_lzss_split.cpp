// The split coder codes exactly the bytes of the tree coder (which fuzz_lzss_trees holds to the
// step-by-step tree), with its progress and counts,
// for any worker count and any chunking of the input: block boundaries, the parses entering a
// block at each of its first 18 positions, and the snapshots carried from block to block. The
// first byte shapes the input from the rest (block_shapes.h) and picks the block, the second
// moves its length around that block's end, the third gives the workers (1 to 8) and the size of
// the source's reads. The coders read from a copy that ends at a page without access.
#include "block_shapes.h"
#include "fuzz_memory.h"
#include "lzss_coder.h"

#include <algorithm>
#include <memory>
#include <vector>

using namespace zib;

namespace {

constexpr std::size_t HEADER = 3;

// A source that gives at most `piece` bytes a read (0: all that is asked for).
struct PieceSource {
    MemorySource memory;
    std::size_t piece;
};

std::ptrdiff_t read_piece(void* context, uint8_t* bytes, std::size_t size) {
    auto& source = *static_cast<PieceSource*>(context);
    std::size_t n = source.piece ? std::min(size, source.piece) : size;
    n = std::min(n, source.memory.size - source.memory.at);
    std::copy_n(source.memory.bytes + source.memory.at, n, bytes);
    source.memory.at += n;
    return static_cast<std::ptrdiff_t>(n);
}

void keep_report(void* context, uint64_t bytes_read) {
    static_cast<std::vector<uint64_t>*>(context)->push_back(bytes_read);
}

struct Coded {
    Bytes stream;
    std::vector<uint64_t> reports;
    uint64_t size_in, size_out;
};

template <class State, class Encode>
Coded encode(State& state, const GuardedCopy& input, std::size_t piece, Encode&& encode_with) {
    Coded coded;
    PieceSource pieces{guarded_memory(input), piece};
    ByteSource in{&pieces, read_piece, nullptr};
    ByteSink out = collecting_sink(coded.stream);
    encode_with(in, out, LzssProgress{&coded.reports, keep_report});
    coded.size_in = state.size_in;
    coded.size_out = state.size_out;
    return coded;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size <= HEADER) return 0;
    // Block 4 or 5 ends near the input's end: the split coder leaves fewer blocks to the tree.
    auto shape = static_cast<BlockShape>(data[0] & 3);
    if (shape == BlockShape::as_is) shape = BlockShape::periodic;
    int block = 4 + (data[0] >> 2 & 1);
    Bytes input_bytes =
        shaped(shape, data + HEADER, size - HEADER, length_near_block_end(block, data[1]));
    unsigned workers = 1 + (data[2] & 7);
    std::size_t piece = data[2] >> 3 == 0 ? 0 : std::size_t{1} << (data[2] >> 3 & 15);
    GuardedCopy input(input_bytes.data(), input_bytes.size());

    static auto plain = std::make_unique<PlainLzssState>();
    static auto state = std::make_unique<LzssState>();
    *plain = PlainLzssState{};
    Coded expected =
        encode(*plain, input, 0, [&](ByteSource& in, ByteSink& out, const LzssProgress& progress) {
            lzss_encode(*plain, in, out, progress);
        });
    *state = LzssState{};
    Coded split = encode(*state, input, piece,
                         [&](ByteSource& in, ByteSink& out, const LzssProgress& progress) {
                             lzss_encode_split(*state, in, out, progress, workers);
                         });
    require(split.stream == expected.stream, "the split coder codes the bytes of the tree");
    require(split.reports == expected.reports, "the split coder reports progress as the tree");
    require(split.size_in == expected.size_in && split.size_out == expected.size_out,
            "the split coder counts as the tree does");
    return 0;
}
