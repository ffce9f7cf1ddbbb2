// Finding the file that a name stands for on a file system that tells upper from lower case,
// since the packer upper-cases the names it is given.
#pragma once

#include "run_support.h"

namespace zib {

// The name by which to open an existing input: `typed` itself when there is such a file, else its
// upper-cased copy, else `typed` with each path component matched without regard to case (a
// match is taken only when exactly one directory entry fits). Falls back to `typed`.
void find_input_name(NameBuffer& opened, const char* typed);

// The name by which to create an output: the directory part found as for an input, the file part
// kept exactly as it is in `output_name`.
void find_output_name(NameBuffer& opened, const char* output_name);

} // namespace zib
