// The LZSS coder over stdio streams, with zibfile's console lines, for the tests that hand over
// FILE* streams.
#pragma once

#include "lzss_coder.h"

#include <cstdio>

namespace zib {

// Codes all of `input_stream` onto `output_stream` (neither is flushed or closed). While coding,
// the progress line "%12ld\r" goes to `console` about once per 1024 input bytes, and the size
// report follows at the end; a nullptr console prints nothing. An empty input writes and prints
// nothing. A failed read or write is left for the caller to find on the streams (ferror, or the
// checked close). `state` must be freshly value-initialised: the coder relies on its zero start.
void lzss_encode(LzssState& state, std::FILE* input_stream, std::FILE* output_stream,
                 std::FILE* console);

// The same stream, found with the step-by-step tree.
void lzss_encode(PlainLzssState& state, std::FILE* input_stream, std::FILE* output_stream,
                 std::FILE* console);

} // namespace zib
