// Run helpers of the programs: names and the prompt, the console, measuring a file,
// refusing an output that is the input, and opening and closing streams with checks.
#pragma once

#include "packed_sizes.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

namespace zib {

// A name buffer holds at most 99 characters and the terminating zero.
constexpr std::size_t NAME_BUFFER_SIZE = 100;
constexpr std::size_t NAME_MAX_LENGTH = NAME_BUFFER_SIZE - 1;
using NameBuffer = char[NAME_BUFFER_SIZE];

// The largest file that the packed headers' signed 32-bit sizes can describe.
constexpr int64_t MAX_PACKABLE_SIZE = static_cast<int64_t>(PACKED_SIZE_LIMIT) - 1;

// printf to standard output, flushed at once so that the console shows it before the run goes on.
void print_message(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Copies `source` into `target`; false, with `target` left empty, when it has more than 99
// characters.
bool copy_name(NameBuffer& target, const char* source);

// Upper-cases the ASCII letters a to z only.
void upper_case_name(NameBuffer& name);

// A copy of `input_name` whose last character is replaced by 'Z'; an empty name stays empty.
void derive_output_name(NameBuffer& output_name, const NameBuffer& input_name);

// The same for a name of any length: the packers' default output name.
std::string derived_output_name(std::string_view input_name);

// `name` with the extension of its last component replaced by `extension` (added when it has
// none): unzib's name for an unpacked sound. False when the result does not fit.
bool replace_extension(char* target, std::size_t size, const char* name, const char* extension);

// unzib's words for a packed file or sound that checks out, without its name: "ok, packed file,
// 1441 bytes" or "ok, packed sound, 11025 Hz, 11025 samples, coded, 4495 escapes".
std::string checked_words(bool sound, bool stored, unsigned sample_rate, long long count,
                          long long escapes);

enum class PromptAnswer { name, empty, too_long };

// Prints the prompt and reads one line without its line end into `input_name`. The end of the
// input counts as an empty answer. A line longer than 99 characters is read whole, refused with
// MSG_NAME_TOO_LONG and answered `too_long`.
PromptAnswer ask_input_name(NameBuffer& input_name, std::FILE* console_in = stdin);

enum class Measured { ok, cannot_open, too_large };

// The length of a regular file, learned without changing it. Anything that cannot be opened
// read-only or is not a regular file (a directory, a FIFO, a device) is `cannot_open`; a file of
// 2 GiB or more is `too_large` (its length is still stored).
Measured measure_file(const char* name, int64_t& length);

// True when both names lead to one existing file (the same name, a hard or symbolic link).
bool names_same_file(const char* first_name, const char* second_name);

struct FileCloser {
    void operator()(std::FILE* file) const {
        if (file) std::fclose(file);
    }
};
using FileStream = std::unique_ptr<std::FILE, FileCloser>;

// fopen on a name of any length.
FileStream open_file(const char* name, const char* mode);

// Flushes and closes a stream that was written; 0, or the error when any write, the flush or the
// close failed (a full disk, for instance): that of the flush or the close, else errno as the
// call finds it (a failed write's), else EIO.
int close_written_stream(std::FILE* stream);

// The same for a stream the caller holds; false on failure.
bool close_written(FileStream& file);

// Closes a stream that was read; false when a read failed for another reason than its end.
bool close_read(FileStream& file);

// The steps of a run that print a line of their own when they fail. Each file is opened by
// `path` and named in the message by `shown_name` (a run may show a name other than the one it
// opens).

// Measures a file; when it cannot be measured, or is 2 GiB or more and `too_large_message` is
// given (nullptr takes any length), prints that one line and answers false.
bool measure_or_say(const char* path, const char* shown_name, const char* too_large_message,
                    int64_t& length);

// Opens the input for reading; "Can't open input file" when it cannot be opened.
bool open_input_or_say(FileStream& input, const char* input_path, const char* input_name);

struct OutputFile;

// Opens a packed output for writing: through a temporary file renamed into place when the run
// commits it, or a character device or FIFO as it is. "Can't open output file" when it cannot be
// made, or is a folder, a symbolic link that leads nowhere, a block device, a socket, or an
// existing file that may not be written; `prefix` names the temporary file. An existing file that
// may be written, in a folder that takes no temporary file, is written into as it is.
bool open_output_or_say(OutputFile& output, const char* output_path, const char* output_name,
                        const char* prefix);

// Closes the input and flushes the output, which stays open to be measured and finished, with one
// line for a failed read (also one the coder recorded in `input_failed`) or else for a failed
// write.
bool finish_or_say(FileStream& input, const char* input_name, bool input_failed, OutputFile& output,
                   const char* output_name);

// Closes the output and puts it in place of any earlier one, holding interrupts from then to the
// program's end, which is then a completed run's; one line when that fails.
bool commit_or_say(OutputFile& output, const char* output_name);

} // namespace zib
