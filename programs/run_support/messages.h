// Console texts of the two packers, kept in one place so that both print the same lines.
#pragma once

namespace zib {

// The packers' own lines, exact to the byte: the scripts that run the packers and read their
// console, and the program tests, compare them as they are.
constexpr char MSG_PROMPT[] = "Enter input file name: ";
constexpr char MSG_CANT_GET_SIZE[] = "Can't open file %s to get size.\n";
constexpr char MSG_CANT_OPEN_INPUT[] = "Can't open input file: %s\n";
constexpr char MSG_CANT_OPEN_OUTPUT[] = "Can't open output file: %s\n";
constexpr char MSG_ZIBING[] = "ZIBing %s...into %s\n";
constexpr char MSG_SIZE_IN[] = "Size In : %lld bytes\n";
constexpr char MSG_SIZE_OUT[] = "Size Out: %lld bytes\n";
constexpr char MSG_SAVED[] = "Saved   : %lld%%\n";

// Refusals that keep a run from writing past a name buffer, destroying its input,
// or reporting a failed write as success.
constexpr char MSG_NAME_TOO_LONG[] = "Name too long (at most 99 characters): %s\n";
constexpr char MSG_OUTPUT_IS_INPUT[] = "Output file %s is the input file; nothing written.\n";
constexpr char MSG_INPUT_TOO_LARGE[] = "Input file %s is too large (2 GiB or more).\n";
// A packed file grows by up to one byte in eight, so it can pass 2 GiB when its input did not.
constexpr char MSG_PACKED_TOO_LARGE[] = "Packed file %s is too large (2 GiB or more).\n";
constexpr char MSG_CANT_READ_INPUT[] = "Can't read input file: %s\n";
constexpr char MSG_CANT_WRITE_OUTPUT[] = "Can't write output file: %s\n";
// Someone who may write the output's folder put another file under the temporary name.
constexpr char MSG_TEMPORARY_REPLACED[] =
    "Temporary file %s was replaced by another file; %s not written.\n";

} // namespace zib
