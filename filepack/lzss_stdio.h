// The LZSS coder over stdio streams, and zibfile's console lines: the progress count and the size
// report. Not part of the library, which has no streams and no console.
#pragma once

#include "lzss_coder.h"

#include <cstdint>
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

// A progress that prints each count as "%12ld\r" to `console` and flushes it; with a nullptr
// console it reports nowhere.
LzssProgress console_progress(std::FILE* console);

// "Size In : ...", "Size Out: ...", "Saved   : ...%" and a flush, for a run that read `size_in`
// bytes (at least 1: an empty input has no report) and gave a stream of `size_out` bytes. The
// saving is worked unsigned, so a grown stream wraps to a value printed as negative.
void print_size_report(std::FILE* console, uint64_t size_in, uint64_t size_out);

} // namespace zib
