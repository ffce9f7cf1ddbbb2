// unzib's command line: unzib [-t] [-f] [-r] PACKED [OUTPUT], -h | --help, --version.
#pragma once

#include "run_support.h" // replace_extension, unzib's name for an unpacked sound

#include <cstddef>

namespace zib {

struct UnzibOptions {
    bool test_only = false; // -t: decode and check, write nothing
    bool force = false;     // -f: an existing output may be replaced
    bool raw = false;       // -r: a sound's bare samples, no RIFF WAVE header
    const char* packed_name = nullptr;
    const char* output_name = nullptr; // null: the default name; "-": standard output
};

enum class CommandLine { run, help, version, wrong };

// Options may be grouped (-tf) and end at "--"; a lone "-" is a name. On `wrong`, `complaint`
// says why.
CommandLine parse_command_line(int argc, char** argv, UnzibOptions& options, char* complaint,
                               std::size_t size);

constexpr char UNZIB_USAGE[] = "Usage: unzib [-t] [-f] [-r] PACKED [OUTPUT]\n"
                               "       unzib -h | --help\n"
                               "       unzib --version\n";

constexpr char UNZIB_HELP[] =
    "Unpacks and checks packed sounds and packed files.\n"
    "\n"
    "  -t   test only: decode everything, write nothing, print one line\n"
    "  -f   replace an existing OUTPUT\n"
    "  -r   write a packed sound's raw samples instead of a RIFF WAVE file\n"
    "  -h, --help   show this help\n"
    "  --version    show the version\n"
    "\n"
    "A packed sound without OUTPUT becomes PACKED with its extension replaced by .WAV.\n"
    "A packed file does not record its name: give OUTPUT, or -t. OUTPUT - is standard output.\n"
    "ok means that every rule of the format holds: the formats carry no checksum, so changed\n"
    "bytes can pass; zib pack --manifest records checksums and zib test --manifest checks them.\n"
    "Exit status: 0 all well, 1 bad data or a file that cannot be read or written,\n"
    "2 a wrong command line.\n";

} // namespace zib
