// The fast search tree, with the ordered index that takes over on deep trees, codes exactly the
// bytes of the step-by-step tree. An input whose first byte is odd is stretched: its other bytes
// repeated with a 16-bit count after each copy, the shape that makes the tree deep. The coders
// read from a copy that ends at a page without access, so that a read past its end faults.
#include "fuzz_memory.h"
#include "lzss_coder.h"

#include <memory>

using namespace zib;

namespace {

constexpr std::size_t STRETCHED_SIZE = 8192;

Bytes coder_input(const uint8_t* data, std::size_t size) {
    if (size < 2 || (data[0] & 1) == 0) return size == 0 ? Bytes{} : Bytes(data + 1, data + size);
    Bytes input;
    for (unsigned count = 0; input.size() < STRETCHED_SIZE; count += data[0] >> 1 | 1) {
        input.insert(input.end(), data + 1, data + size);
        input.push_back(static_cast<uint8_t>(count >> 8));
        input.push_back(static_cast<uint8_t>(count));
    }
    input.resize(STRETCHED_SIZE);
    return input;
}

Bytes encode(auto& state, const GuardedCopy& input) {
    MemorySource memory = guarded_memory(input);
    ByteSource in = memory_source(memory);
    Bytes coded;
    ByteSink out = collecting_sink(coded);
    lzss_encode(state, in, out, LzssProgress{});
    return coded;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    static auto fast = std::make_unique<LzssState>();
    static auto plain = std::make_unique<PlainLzssState>();
    *fast = LzssState{};
    *plain = PlainLzssState{};
    Bytes input_bytes = coder_input(data, size);
    GuardedCopy input(input_bytes.data(), input_bytes.size());
    require(encode(*fast, input) == encode(*plain, input), "both trees code the same bytes");
    return 0;
}
