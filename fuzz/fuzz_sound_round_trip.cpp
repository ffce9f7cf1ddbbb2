// Any bytes as a sound input, under each of the four name kinds and both bodies, pack and read
// back to the samples that the header promises: the input from the first sample on, never more
// samples than the input holds there.
#include "fuzz_streams.h"
#include "nibble_coder.h"
#include "packed_reader.h"
#include "sound_header.h"

using namespace zib;

namespace {

Bytes promised_samples(const uint8_t* data, long body_start, int32_t count) {
    if (count <= 0) return {};
    return Bytes(data + body_start, data + body_start + count);
}

// Allocated once: a fresh allocation of the reader's blocks per run costs more than the run.
SoundPackState* const packer = new SoundPackState;
UnpackState* const reader = new UnpackState;

void pack_and_read(const uint8_t* data, std::size_t size, const char* name, bool stored) {
    *packer = SoundPackState{};
    packer->no_compression = stored ? 1 : 0;
    std::FILE* in = open_bytes(data, size);
    Collector packed;
    open_collector(packed);
    uint16_t status =
        write_sound_header(*packer, in, packed.stream, name, static_cast<int32_t>(size));
    long body_start = std::ftell(in);
    int32_t count = packer->sample_count;
    if (status == 0) {
        require(body_start >= 0 && count <= static_cast<int64_t>(size) - body_start,
                "the header promises no more samples than the input holds");
        if (stored)
            copy_samples(*packer, in, packed.stream);
        else
            delta_encode(*packer, in, packed.stream);
    }
    std::fclose(in);
    Bytes bytes = take_collected(packed);
    if (status != 0) {
        require(bytes.empty(), "a refused input writes nothing");
        return;
    }
    require(!packer->input_short, "the body finds every sample that the header promises");

    *reader = UnpackState{};
    std::FILE* packed_in = open_bytes(bytes.data(), bytes.size());
    Collector samples;
    open_collector(samples);
    PackedHead head;
    Outcome outcome =
        read_packed_head(*reader, packed_in, static_cast<int64_t>(bytes.size()), head);
    require(outcome.problem == Problem::none && head.kind == PackedKind::sound,
            "the packed sound is recognised");
    require(head.sound.stored_raw == (stored ? 1 : 0), "the header tells the body");
    require(head.sound.sample_count == count, "the header holds the count");
    outcome = unpack_sound(*reader, head, SoundOutput::raw, samples.stream);
    std::fclose(packed_in);
    Bytes back = take_collected(samples);
    require(outcome.problem == Problem::none, "the reader accepts what the packer wrote");
    require(back == promised_samples(data, body_start, count), "the samples come back");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    static const char* const names[] = {"FUZZ.SFR", "FUZZ.SND", "FUZZ.WAV", "FUZZ.SOU"};
    // The packer prints its .WAV warnings on standard output; keep them out of the fuzzer's log.
    static bool quiet = std::freopen("/dev/null", "w", stdout) != nullptr;
    (void)quiet;
    for (const char* name : names)
        for (bool stored : {false, true})
            pack_and_read(data, size, name, stored);
    return 0;
}
