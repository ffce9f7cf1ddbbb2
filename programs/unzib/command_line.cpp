// Parsing unzib's command line in the manner of gzip and lz4.
#include "command_line.h"

#include <cstdio>
#include <cstring>

namespace zib {

namespace {

// Applies one group of single-letter options such as "-tf"; false on an unknown letter.
bool take_letters(const char* letters, UnzibOptions& options, char* complaint, std::size_t size) {
    for (const char* c = letters; *c; ++c) {
        switch (*c) {
        case 't':
            options.test_only = true;
            break;
        case 'f':
            options.force = true;
            break;
        case 'r':
            options.raw = true;
            break;
        default:
            // Letters before the unknown one stay applied: -tx sets test_only and then fails at x,
            // which ends the parsing.
            std::snprintf(complaint, size, "unknown option -%c", *c);
            return false;
        }
    }
    return true;
}

} // namespace

// Goes through the words once, left to right, so the first help, version or faulty word decides
// the result; checks that need all the words follow the loop.
CommandLine parse_command_line(int argc, char** argv, UnzibOptions& options, char* complaint,
                               std::size_t size) {
    options = UnzibOptions{};
    complaint[0] = '\0';
    const char* names[2] = {};
    int name_count = 0;
    bool options_end = false;
    for (int i = 1; i < argc; ++i) {
        const char* word = argv[i];
        // Words after "--" skip this block, so a packed file named -t can be given as: -- -t.
        if (!options_end && word[0] == '-' && word[1] != '\0') {
            if (std::strcmp(word, "--") == 0) {
                options_end = true;
                continue;
            }
            // Compared as a whole word: -h inside a group, as in -th, reaches take_letters and is
            // refused there.
            if (std::strcmp(word, "-h") == 0 || std::strcmp(word, "--help") == 0)
                return CommandLine::help;
            if (std::strcmp(word, "--version") == 0) return CommandLine::version;
            // Caught here so that the complaint shows the whole word; take_letters would name only
            // its second dash.
            if (word[1] == '-') {
                std::snprintf(complaint, size, "unknown option %s", word);
                return CommandLine::wrong;
            }
            if (!take_letters(word + 1, options, complaint, size)) return CommandLine::wrong;
            continue;
        }
        // Checked before storing, as names has room for two.
        if (name_count == 2) {
            std::snprintf(complaint, size, "too many names: %s", word);
            return CommandLine::wrong;
        }
        names[name_count++] = word;
    }
    if (name_count == 0) {
        std::snprintf(complaint, size, "no packed file named");
        return CommandLine::wrong;
    }
    options.packed_name = names[0];
    // Still null when only one name was given, which selects the default output.
    options.output_name = names[1];
    // Tested after the loop because -t may come after the names.
    if (options.test_only && options.output_name) {
        std::snprintf(complaint, size, "-t writes nothing, so it takes no OUTPUT");
        return CommandLine::wrong;
    }
    return CommandLine::run;
}

} // namespace zib
