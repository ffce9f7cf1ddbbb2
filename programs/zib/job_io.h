// A job's input and output: the input opened and read, the output planned before anything is
// written, written through a temporary file renamed into place (or spooled for standard output)
// and committed, and the stream adapters that count, sum and feed the library's callbacks.
#pragma once

#include "checksum.h"
#include "job_list.h"
#include "output_file.h"
#include "platform.h"
#include "run_support.h"
#include "sound_jobs.h"
#include "work.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace zib {

// "what: the system's reason", from errno (EIO's words when errno says nothing).
std::string system_error(const char* what);

// Opens a regular file for reading without waiting on a FIFO, or the copy of standard input
// from its start; none with `problem` set otherwise.
Descriptor open_input(const Job& job, const RunContext& context, FileInfo& info,
                      std::string& problem);
// open_input as a buffered stream; null with `problem` set.
FileStream open_input_stream(const Job& job, const RunContext& context, FileInfo& info,
                             std::string& problem);

// The whole input from `fd` (closed on return), read to its end, which may lie past the length
// it had when opened; the room taken first is no more than that length.
bool read_whole_input(Descriptor fd, const FileInfo& info, Bytes& bytes, std::string& problem);

enum class Plan { write, skip, refuse };

// Settles what becomes of the output before anything is written, and whether the rename may
// replace a file.
Plan plan_output(const Job& job, const FileInfo& input, const RunContext& context,
                 OutputTarget& target, bool& replace, std::string& problem);

// Where a job writes: a file, whole or not at all, or standard output through an unnamed
// temporary file that is copied out once complete (a packed file's header is written last, over
// its start, which a pipe cannot take; and a failed job sends nothing).
struct JobOutput {
    OutputFile file;
    FileStream spool; // standard output's
};

std::FILE* output_stream(JobOutput& output);
bool open_output(JobOutput& output, const OutputTarget& target, int slot, const Job& job,
                 std::string& problem);
// Puts the finished output in place, or sends the spool to standard output.
bool commit_output(JobOutput& job_output, bool replace, const Job& job, std::string& problem);
// Writes `bytes` as the whole output.
bool write_output(const Job& job, const OutputTarget& target, bool replace, int slot,
                  const Bytes& bytes, std::string& problem);

// Input through a stdio stream, counted into the run's progress as it is read, and summed
// when a checksum is wanted.
struct StreamReader {
    std::FILE* file;
    std::atomic<uint64_t>* done;
    uint64_t counted = 0;
    Checksum* checksum = nullptr;
};

long read_stream(void* context, void* bytes, size_t size);

// Output into a stdio stream, counted, and summed when a checksum is wanted.
struct StreamWriter {
    std::FILE* file; // null: the bytes are only counted
    uint64_t written = 0;
    Checksum* checksum = nullptr;
};

int write_stream(void* context, const void* bytes, size_t size);

// The checksum and length of a file, by its name; false with `problem` set when it cannot be
// read.
bool checksum_of_file(const std::string& path, std::string& checksum, uint64_t& size,
                      std::string& problem);

} // namespace zib
