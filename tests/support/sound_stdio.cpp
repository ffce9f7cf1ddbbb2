// The FILE* forms of the header writer and the body coders, over stdio sources and sinks.
#include "sound_stdio.h"

#include "sound_notices.h"
#include "stdio_bytes.h"

#include <algorithm>

namespace zib {

// A reader over the stream, standing where the stream stands, with its flags.
static void start_stdio_reader(SoundReader& input, std::FILE* stream) {
    start_reader(input, stdio_source(stream), std::max<long>(std::ftell(stream), 0));
    input.ended = std::feof(stream) != 0;
    input.failed = std::ferror(stream) != 0;
}

// Puts the stream where the reader stands: back over the bytes read ahead and not taken, and
// without an end that only the reading ahead found.
static void finish_stdio_reader(const SoundReader& input, std::FILE* stream) {
    if (held_bytes(input) > 0 || (std::feof(stream) && !input.ended))
        std::fseek(stream, static_cast<long>(input.position), SEEK_SET);
}

uint16_t write_sound_header(SoundPackState& state, std::FILE* input_stream,
                            std::FILE* output_stream, const char* input_name, int32_t input_size) {
    SoundReader input{};
    start_stdio_reader(input, input_stream);
    ByteSink output = stdio_sink(output_stream);
    SoundNotices notices{};
    uint16_t status = write_sound_header(state, input, output, input_name, input_size, notices);
    print_sound_notices(notices);
    finish_stdio_reader(input, input_stream);
    return status;
}

// Runs a body coder over the streams: `code` is called with the reader and the sink.
template <class Code>
static void code_streams(std::FILE* input_stream, std::FILE* output_stream, Code code) {
    SoundReader input{};
    start_stdio_reader(input, input_stream);
    ByteSink output = stdio_sink(output_stream);
    code(input, output);
    finish_stdio_reader(input, input_stream);
}

int32_t delta_encode(SoundPackState& state, std::FILE* input_stream, std::FILE* output_stream) {
    int32_t escapes = 0;
    code_streams(input_stream, output_stream, [&](SoundReader& input, ByteSink& output) {
        escapes = delta_encode(state, input, output);
    });
    return escapes;
}

void copy_samples(SoundPackState& state, std::FILE* input_stream, std::FILE* output_stream) {
    code_streams(input_stream, output_stream,
                 [&](SoundReader& input, ByteSink& output) { copy_samples(state, input, output); });
}

} // namespace zib
