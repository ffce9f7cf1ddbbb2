// zib's command line: the four commands, their options and paths, read with CLI11.
#pragma once

#include "output_file.h"

#include <string>
#include <vector>

namespace zib {

enum class Command { pack, unpack, test, info };
enum class KindChoice { automatic, sound, file };
enum class BodyChoice { coded, stored, smaller };
// How a packed file's stream is chosen: zibfile's own, or the smallest within what readers read.
enum class ParseChoice { zibfile, smallest, smallest_whole_ring };

struct ZibOptions {
    Command command = Command::pack;
    std::vector<std::string> paths;
    std::string output_folder; // -o: empty for beside each input
    bool recursive = false;    // -r
    bool force = false;        // -f
    bool update = false;       // -u
    bool quiet = false;        // -q
    bool verbose = false;      // -v
    bool raw = false;          // unpack --raw
    bool json = false;         // info --json, pack --list --json
    bool list = false;         // pack --list: the inputs and outputs, nothing written
    bool prune = false;        // pack --prune: remove the outputs of inputs that are gone
    std::string depfile;       // --depfile FILE: what the run read, for make and Ninja
    bool to_stdout = false;    // -c, or the input "-": the one output to standard output
    std::string manifest;      // --manifest FILE: pack writes it, unpack and test read it
    std::string manifest_folder; // where FILE really lies, found once (manifest_folder_of)
    unsigned jobs = 1;         // -j, default the machine's cores
    KindChoice kind = KindChoice::automatic;
    BodyChoice body = BodyChoice::coded;
    unsigned rate = 0;                        // --rate: 0 keeps each sound's own rate
    ParseChoice parse = ParseChoice::zibfile; // --smallest, --smallest-whole-ring
};

// The most files at once: one temporary output each, in a slot of its own that a signal finds.
constexpr unsigned MAX_JOBS = static_cast<unsigned>(OUTPUT_SLOTS);

// The input named "-": standard input. The names that the console shows for the two streams.
constexpr const char* STANDARD_INPUT = "-";
constexpr const char* STANDARD_INPUT_NAME = "(standard input)";
constexpr const char* STANDARD_OUTPUT_NAME = "(standard output)";

// Reads the command line into `options`. Returns -1 to run; otherwise the exit status to end
// with, after the help or the version (0) or a usage error on standard error (2).
int parse_command_line(int argc, char** argv, ZibOptions& options);

} // namespace zib
