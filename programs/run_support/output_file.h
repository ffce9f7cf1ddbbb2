// Outputs written whole or not at all. A file is written under a temporary name in its own folder
// and renamed into place once complete, so that a failed or interrupted run leaves no part of it
// and keeps the file it would have replaced; a character device or a FIFO is written into as it
// is, as a shell redirection would. The temporary file is written, measured and rewritten only
// through the descriptor that created it, and renamed only while its name still leads to it.
#pragma once

#include "platform.h"
#include "run_support.h"

#include <cstdint>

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
    char path[PATH_BUFFER_SIZE] =
        {};            // what is written or replaced: the name, or where its links end
    FileInfo existing; // what is there, unless place is new_file
};

// Looks at what `name` leads to. False, with errno ENAMETOOLONG, when it does not fit.
bool find_output_target(OutputTarget& target, const char* name);

// Outputs that may be in flight at once: one per thread that writes them.
constexpr int OUTPUT_SLOTS = 128;

struct OutputFile {
    int slot = 0; // 0 to OUTPUT_SLOTS - 1, never shared by two outputs open at once
    char final_path[PATH_BUFFER_SIZE] = {};
    char temporary_path[PATH_BUFFER_SIZE] = {}; // empty when the target is written into directly
    FileStream stream;
    FileIdentity identity{};                   // of the temporary file, as it was created
    bool in_place = false;                     // an existing file written into as it is (not whole)
    bool folder_refused = false;               // after a failed open: the folder takes no new file
    char replaced_path[PATH_BUFFER_SIZE] = {}; // after a failed commit: the temporary name, swapped

    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile(); // a temporary file that was never committed is removed
};

// Whether an existing file may be written into as it is when its folder takes no temporary file.
enum class InPlace { never, when_folder_refuses };

// Opens the output for writing: a stream target as it is; anything else through a new file
// ".PREFIX-XXXXXX" in the target's folder, which gets the permission bits of the file that it will
// replace (and, run as root, its owner and group), or those of a new file. With
// InPlace::when_folder_refuses, an existing file that the user may write, in a folder that
// refuses the temporary file, is emptied and written into instead, as the programs always did
// (not whole-or-nothing then). False, with errno set, when it cannot be opened; `folder_refused`
// then tells a folder that takes no new file.
bool open_output_file(OutputFile& output, const OutputTarget& target, const char* prefix,
                      InPlace in_place = InPlace::never);

// Flushes what was written; false when a write failed.
bool flush_output_file(OutputFile& output);

// The length of what has been written so far; false when the output is not a regular file (a
// device or a FIFO has no length).
bool output_file_length(OutputFile& output, int64_t& length);

// Sets the stream back to the output's first byte, to write over it.
bool rewind_output_file(OutputFile& output);

// Empties the output and sets the stream back to its start, to write it anew.
bool restart_output_file(OutputFile& output);

// What the run does about interrupts after a commit: let them in again (one output of many), or
// hold them to the program's end, which then ends as a completed run (the output is in place).
enum class AfterCommit { release_interrupts, hold_interrupts };

// Closes the stream, if still open, checking every write, then renames the temporary file into
// place, if its name still leads to the file that was written; else nothing is renamed, the
// result is false and `replaced_path` names it. With `replace` false a file that has appeared
// under the final name meanwhile is kept and the result is false with errno EEXIST. False, with
// errno set, on any failure; the temporary file is then gone.
bool commit_output_file(OutputFile& output, bool replace,
                        AfterCommit after = AfterCommit::release_interrupts);

// Closes the stream and removes the temporary file, if any.
void discard_output_file(OutputFile& output);

// How a run that an interrupt stopped ends: with status 1, or by the signal itself, so that a
// shell loop around the program stops too.
enum class InterruptEnd { status_1, by_signal };

// From now on SIGINT, SIGTERM, SIGHUP and SIGQUIT end the program as `end` says, after removing
// the temporary files of every output that is being written. A signal that was ignored when the
// program started stays ignored, as nohup and background jobs expect. A closed pipe or a file-size
// limit makes a write fail, which the run reports, instead of killing the program.
void remove_output_on_interrupt(InterruptEnd end);

} // namespace zib
