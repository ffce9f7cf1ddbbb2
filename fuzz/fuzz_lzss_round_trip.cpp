// Any bytes through the LZSS coder and back through the reader give the same bytes. Both read
// from a copy that ends at a page without access, so that a read past its end faults.
#include "fuzz_memory.h"
#include "lzss_coder.h"
#include "packed_reader.h"

#include <memory>

using namespace zib;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    static auto coder = std::make_unique<LzssState>();
    static auto reader = std::make_unique<UnpackState>();
    *coder = LzssState{};
    *reader = UnpackState{};

    GuardedCopy input(data, size);
    MemorySource input_memory = guarded_memory(input);
    ByteSource in = memory_source(input_memory);
    Bytes stream;
    ByteSink coded = collecting_sink(stream);
    lzss_encode(*coder, in, coded, LzssProgress{});

    auto header = encode_file_header(
        {static_cast<int32_t>(size), static_cast<int32_t>(stream.size() + FILE_HEADER_SIZE)});
    Bytes packed(header.begin(), header.end());
    packed.insert(packed.end(), stream.begin(), stream.end());

    GuardedCopy packed_copy(packed.data(), packed.size());
    MemorySource packed_memory = guarded_memory(packed_copy);
    ByteSource packed_in = memory_source(packed_memory);
    Bytes back;
    ByteSink unpacked = collecting_sink(back);
    PackedHead head;
    ReaderOutcome outcome =
        read_packed_head(*reader, packed_in, static_cast<int64_t>(packed.size()), head);
    require(outcome.problem == Problem::none && head.kind == PackedKind::file,
            "the packed file is recognised");
    outcome = unpack_file(*reader, head, unpacked);
    require(outcome.problem == Problem::none, "the reader accepts what the coder wrote");
    require(back == Bytes(data, data + size), "the bytes come back");
    return 0;
}
