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
// in 64 bits so that large files cannot overflow; 0 for an empty input. The three "saved"
// figures differ on purpose, each exact to its program: zibvox's (this one, signed, of the file
// lengths: 10% for BELL.WAV, 11069 bytes packed to 10052), zibfile's (unsigned, so that a grown
// file wraps: zibfile_console.h) and zib's (the saving's own share, toward zero: 9% for the same
// run, and 8% in zib info, which counts the 11025 samples, not the file's bytes).
int64_t saved_percentage(int64_t input_size, int64_t output_size);

// Runs zibvox on its arguments, reading a prompted name from `console_in`; returns the exit
// status (0 or 1).
int run_zibvox(int argc, char** argv, std::FILE* console_in);

} // namespace zib
