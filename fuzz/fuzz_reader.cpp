// Any bytes given to the reader end in a clean result or a clean error; checking alone and
// writing agree on the outcome, and a clean result gives back what the header promises. A packed
// sound decodes to the same samples, counts and fault through the plain decoder, position by
// position. The
// input ends at a page without access, so that a read past its end faults.
#include "fuzz_memory.h"
#include "packed_reader.h"

#include <memory>

using namespace zib;

namespace {

struct Read {
    PackedHead head;
    ReaderOutcome outcome;
};

enum class Decoder { fast, plain };

Read read_once(UnpackState& state, const GuardedCopy& input, SoundOutput form, ByteSink& out,
               Decoder decoder = Decoder::fast) {
    state = UnpackState{};
    Read read;
    MemorySource memory = guarded_memory(input);
    ByteSource in = memory_source(memory);
    read.outcome = read_packed_head(state, in, static_cast<int64_t>(input.size), read.head);
    if (read.outcome.problem != Problem::none) {
        // No body to read.
    } else if (read.head.kind != PackedKind::sound) {
        read.outcome = unpack_file(state, read.head, out);
    } else if (decoder == Decoder::fast) {
        read.outcome = unpack_sound(state, read.head, form, out);
    } else {
        read.outcome = unpack_sound_plain(state, read.head, form, out);
    }
    char text[200];
    describe_problem(read.outcome, text, sizeof text);
    require((text[0] == '\0') == (read.outcome.problem == Problem::none), "a message per fault");
    return read;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    static auto state = std::make_unique<UnpackState>();
    GuardedCopy input(data, size);
    ByteSink check_only{};
    Read checked = read_once(*state, input, SoundOutput::raw, check_only);

    Bytes output;
    ByteSink collected = collecting_sink(output);
    Read written = read_once(*state, input, SoundOutput::wave, collected);

    if (written.head.kind == PackedKind::sound) {
        Bytes plain_output;
        ByteSink plain_sink = collecting_sink(plain_output);
        Read plain = read_once(*state, input, SoundOutput::wave, plain_sink, Decoder::plain);
        const ReaderOutcome& fast = written.outcome;
        require(plain.outcome.problem == fast.problem && plain.outcome.produced == fast.produced &&
                    plain.outcome.escapes == fast.escapes && plain.outcome.detail == fast.detail,
                "the plain decoder tells the same outcome");
        require(plain_output == output, "the plain decoder gives the same bytes");
    }
    require(checked.outcome.problem == written.outcome.problem,
            "same fault with and without output");
    require(checked.outcome.produced == written.outcome.produced,
            "same count with and without output");
    if (checked.outcome.problem != Problem::none) return 0;
    require(checked.head.kind != PackedKind::none, "a clean result has a kind");
    if (checked.head.kind == PackedKind::file) {
        require(checked.outcome.produced == checked.head.file.unpacked_size,
                "all bytes given back");
        require(output.size() == static_cast<std::size_t>(checked.outcome.produced),
                "the output holds exactly the bytes");
    } else {
        int64_t count = checked.head.sound.sample_count > 0 ? checked.head.sound.sample_count : 0;
        require(checked.outcome.produced == count, "all samples given back");
        require(output.size() == WAVE_HEADER_SIZE + static_cast<std::size_t>(count + (count & 1)),
                "a wave file of header, samples and pad byte");
    }
    return 0;
}
