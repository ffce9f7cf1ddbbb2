// The LZSS coder over stdio streams, printing zibfile's console lines.
#include "lzss_stdio.h"

#include "stdio_bytes.h"
#include "zibfile_console.h"

namespace zib {

namespace {

// Shared by both public overloads below, which differ only in the state type they pass on.
template <class State>
void encode_streams(State& state, std::FILE* input_stream, std::FILE* output_stream,
                    std::FILE* console) {
    ByteSource input = stdio_source(input_stream);
    ByteSink output = stdio_sink(output_stream);
    // The ByteSource and ByteSink arguments pick the coder's own overload, not the FILE* ones
    // defined below.
    lzss_encode(state, input, output, console_progress(console));
    // The totals come from the state, so this must follow the coding; a size_in of 0 skips the
    // report.
    if (console && state.size_in > 0) print_size_report(console, state.size_in, state.size_out);
}

} // namespace

void lzss_encode(LzssState& state, std::FILE* input_stream, std::FILE* output_stream,
                 std::FILE* console) {
    encode_streams(state, input_stream, output_stream, console);
}

void lzss_encode(PlainLzssState& state, std::FILE* input_stream, std::FILE* output_stream,
                 std::FILE* console) {
    encode_streams(state, input_stream, output_stream, console);
}

} // namespace zib
