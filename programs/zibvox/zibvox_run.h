// One run of the sound packer, from the command line to the exit status.
#pragma once

#include "nibble_coder.h"
#include "output_file.h"
#include "run_support.h"
#include "sound_input.h"

#include <cstdint>
#include <cstdio>

namespace zib {

// Everything one run owns; value-initialise it per run.
struct ZibvoxRun {
    SoundPackState pack;
    NameBuffer input_name;  // upper-cased when it came from the command line
    NameBuffer output_name; // given or derived
    NameBuffer input_path;  // the names as they are opened, after case matching
    NameBuffer output_path;
    int64_t input_size;
    int64_t output_size;
    FileStream input_stream;
    SoundReader input; // over input_stream, from the header to the body's end
    OutputFile output; // renamed into place when the run has succeeded
};

// The figure of the "Saved" line: 100 + (output_size * -100) / input_size, truncated toward zero,
// in 64 bits so that large files cannot overflow; 0 for an empty input: 10% for BELL.WAV, 11069
// bytes packed to 10052. zib figures its "saved" the same way (programs/zib/console.h); zibfile's
// differs on purpose, exact to its program (unsigned, so that a grown file wraps:
// zibfile_console.h).
int64_t saved_percentage(int64_t input_size, int64_t output_size);

// Runs zibvox on its arguments, reading a prompted name from `console_in`; returns the exit
// status (0 or 1).
int run_zibvox(int argc, char** argv, std::FILE* console_in);

} // namespace zib
