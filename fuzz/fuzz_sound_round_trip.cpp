// Any bytes as a sound input, under each of the four name kinds and both bodies, pack and read
// back to the samples that the header promises: the input from the first sample on, never more
// samples than the input holds there. The packer and the reader read from copies that end at a
// page without access, so that a read past the end faults.
#include "fuzz_memory.h"
#include "nibble_coder.h"
#include "packed_reader.h"
#include "sound_header.h"
#include "sound_input.h"

using namespace zib;

namespace {

Bytes promised_samples(const uint8_t* data, int64_t body_start, int32_t count) {
    if (count <= 0) return {};
    return Bytes(data + body_start, data + body_start + count);
}

// Allocated once: a fresh allocation of the reader's blocks per run costs more than the run.
SoundPackState* const packer = new SoundPackState;
UnpackState* const reader = new UnpackState;

// `input` is the guarded copy of `data`, which the samples read back are held against.
void pack_and_read(const uint8_t* data, const GuardedCopy& input, const char* name, bool stored) {
    *packer = SoundPackState{};
    packer->no_compression = stored ? 1 : 0;
    MemorySource input_memory = guarded_memory(input);
    SoundReader in{};
    start_reader(in, memory_source(input_memory));
    Bytes bytes;
    ByteSink packed = collecting_sink(bytes);
    SoundNotices notices;
    uint16_t status =
        write_sound_header(*packer, in, packed, name, static_cast<int32_t>(input.size), notices);
    if (status != 0) {
        require(bytes.empty(), "a refused input writes nothing");
        return;
    }
    int64_t body_start = in.position;
    int32_t count = packer->sample_count;
    require(body_start >= 0 && count <= static_cast<int64_t>(input.size) - body_start,
            "the header promises no more samples than the input holds");
    if (stored)
        copy_samples(*packer, in, packed);
    else
        delta_encode(*packer, in, packed);
    require(!packer->input_short, "the body finds every sample that the header promises");

    *reader = UnpackState{};
    GuardedCopy packed_copy(bytes.data(), bytes.size());
    MemorySource packed_memory = guarded_memory(packed_copy);
    ByteSource packed_in = memory_source(packed_memory);
    Bytes back;
    ByteSink samples = collecting_sink(back);
    PackedHead head;
    ReaderOutcome outcome =
        read_packed_head(*reader, packed_in, static_cast<int64_t>(bytes.size()), head);
    require(outcome.problem == Problem::none && head.kind == PackedKind::sound,
            "the packed sound is recognised");
    require(head.sound.stored_raw == (stored ? 1 : 0), "the header tells the body");
    require(head.sound.sample_count == count, "the header holds the count");
    outcome = unpack_sound(*reader, head, SoundOutput::raw, samples);
    require(outcome.problem == Problem::none, "the reader accepts what the packer wrote");
    require(back == promised_samples(data, body_start, count), "the samples come back");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    static const char* const names[] = {"FUZZ.SFR", "FUZZ.SND", "FUZZ.WAV", "FUZZ.SOU"};
    GuardedCopy input(data, size);
    for (const char* name : names)
        for (bool stored : {false, true})
            pack_and_read(data, input, name, stored);
    return 0;
}
