// Outputs written whole or not at all. A file is written under a temporary name in its own folder
// and renamed into place once complete, so that a failed or interrupted run leaves no part of it
// and keeps the file it would have replaced; a character device or a FIFO is written into as it
// is, as a shell redirection would.
#pragma once

#include "run_support.h"

#include <climits>
#include <sys/stat.h>

namespace zib {

// What an output name leads to now.
enum class OutputPlace {
    new_file,      // nothing yet: a file is made
    regular_file,  // an existing file, perhaps reached through symbolic links: replaced whole
    stream,        // a character device or a FIFO: written into directly
    folder,        // refused
    dangling_link, // a symbolic link that leads to nothing: refused
    unsupported,   // a block device, a socket or anything else: refused
};

struct OutputTarget {
    OutputPlace place = OutputPlace::new_file;
    char path[PATH_MAX] = {}; // what is written or replaced: the name, or where its links end
    struct stat existing {};  // what is there, unless place is new_file
};

// Looks at what `name` leads to. False, with errno ENAMETOOLONG, when it does not fit.
bool find_output_target(OutputTarget& target, const char* name);

// Outputs that may be in flight at once: one per thread that writes them.
constexpr int OUTPUT_SLOTS = 128;

struct OutputFile {
    int slot = 0; // 0 to OUTPUT_SLOTS - 1, never shared by two outputs open at once
    char final_path[PATH_MAX] = {};
    char temporary_path[PATH_MAX] = {}; // empty when the target is written into directly
    File stream;

    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile(); // a temporary file that was never committed is removed
};

// Opens the output for writing: a stream target as it is; anything else through a new file
// ".PREFIX-XXXXXX" in the target's folder, which gets the permission bits of the file that it will
// replace (and, run as root, its owner and group), or those of a new file. False, with errno set,
// when it cannot be opened.
bool open_output_file(OutputFile& output, const OutputTarget& target, const char* prefix);

// The name under which the output is written until it is committed.
const char* written_path(const OutputFile& output);

// Closes the stream, if still open, checking every write, then renames the temporary file into
// place. With `replace` false a file that has appeared under the final name meanwhile is kept and
// the result is false with errno EEXIST. False, with errno set, on any failure; the temporary file
// is then gone.
bool commit_output_file(OutputFile& output, bool replace);

// Closes the stream and removes the temporary file, if any.
void discard_output_file(OutputFile& output);

// From now on SIGINT, SIGTERM and SIGHUP end the program with status 1, after removing the
// temporary files of every output that is being written. A signal that was ignored when the program
// started stays ignored, as nohup and background jobs expect.
void remove_output_on_interrupt();

} // namespace zib
