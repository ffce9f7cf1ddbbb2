// The LZSS coder: reads a stream to its end and appends the LZSS stream of a packed file.
#pragma once

#include "lzss_plain_tree.h"
#include "lzss_tree.h"

#include <cstdio>

// Codes all of `input_stream` onto `output_stream` (neither is flushed or closed). While coding,
// the progress line "%12ld\r" goes to `console` about once per 1024 input bytes, and the size
// report follows at the end; a nullptr console prints nothing. An empty input writes and prints
// nothing. `state` must be freshly value-initialised: the coder relies on its zero start.
void lzss_encode(LzssState& state, std::FILE* input_stream, std::FILE* output_stream,
                 std::FILE* console);

// The same stream, found with the step-by-step tree: the definition the fast tree is checked
// against.
void lzss_encode(PlainLzssState& state, std::FILE* input_stream, std::FILE* output_stream,
                 std::FILE* console);
