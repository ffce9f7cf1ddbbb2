// Any bytes through the LZSS coder and back through the reader give the same bytes.
#include "fuzz_streams.h"
#include "lzss_coder.h"
#include "packed_reader.h"

#include <memory>

using namespace zib;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    static auto coder = std::make_unique<LzssState>();
    static auto reader = std::make_unique<UnpackState>();
    *coder = LzssState{};
    *reader = UnpackState{};

    std::FILE* in = open_bytes(data, size);
    Collector coded;
    open_collector(coded);
    lzss_encode(*coder, in, coded.stream, nullptr);
    std::fclose(in);
    Bytes stream = take_collected(coded);

    auto header = encode_file_header(
        {static_cast<int32_t>(size), static_cast<int32_t>(stream.size() + FILE_HEADER_SIZE)});
    Bytes packed(header.begin(), header.end());
    packed.insert(packed.end(), stream.begin(), stream.end());

    std::FILE* packed_in = open_bytes(packed.data(), packed.size());
    Collector unpacked;
    open_collector(unpacked);
    PackedHead head;
    Outcome outcome =
        read_packed_head(*reader, packed_in, static_cast<int64_t>(packed.size()), head);
    require(outcome.problem == Problem::none && head.kind == PackedKind::file,
            "the packed file is recognised");
    outcome = unpack_file(*reader, head, unpacked.stream);
    std::fclose(packed_in);
    Bytes back = take_collected(unpacked);
    require(outcome.problem == Problem::none, "the reader accepts what the coder wrote");
    require(back == Bytes(data, data + size), "the bytes come back");
    return 0;
}
