// One job of a run, done by a worker: packing a file or a sound, unpacking, checking or reading
// the header of a packed one. Each gives a result that the console prints in input order.
#pragma once

#include "command_line.h"
#include "job_list.h"

#include <zib.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

namespace zib {

enum class Verdict { done, skipped, failed };

// What a pack job adds to its result.
struct PackNotes {
    std::string notice;        // what zibvox would print about the input, "" for nothing
    bool not_a_sound = false;  // the decoder does not take it, so it may go as a file
    uint64_t samples = 0;      // a packed sound's 8-bit samples, what storing them takes
    unsigned rate = 0;         // a converted sound's rate, as packed
    bool coded_larger = false; // the coded body came out larger than the stored one
    std::string input_sha256, output_sha256;  // --manifest: of the input and the packed file
    uint64_t input_size = 0, output_size = 0; // --manifest: theirs, skipped ones' too
    bool sound = false;                       // --manifest: the output is a packed sound
};

// What a read job (unpack, test, info) adds to its result.
struct ReadNotes {
    std::string line; // test: unzib's "ok" line; unpack: the output's name
    zib_info info{};  // info: what the header says
};

// What every job gives, and what its command adds.
struct JobResult {
    Verdict verdict = Verdict::failed;
    std::string problem;                 // "what is wrong", for "zib: NAME: what is wrong"
    const char* kind = "";               // "file", "sound", "converted sound"
    uint64_t bytes_in = 0;               // bytes read
    uint64_t bytes_out = 0;              // bytes written (or, for test and info, the unpacked size)
    std::string note;                    // -v: said of the input before its own line
    std::string skip;                    // skipped: why
    bool standard_output_failed = false; // failed: writing standard output did, `problem` says so
    PackNotes pack;
    ReadNotes read;
};

// What every worker shares: the options, the inputs by identity, the copy of standard input,
// and the progress counters.
struct RunContext {
    const ZibOptions& options;
    const Identities& inputs;
    int standard_input = -1; // the descriptor of its copy, when a job reads it
    const std::vector<ManifestEntry>* manifest = nullptr; // unpack and test --manifest
    const std::vector<ManifestEntry>* previous = nullptr; // pack --manifest: the earlier one's
    std::atomic<uint64_t> bytes_done{0};
    // Threads at work on jobs, and jobs not yet taken: a file packed when no job is waiting may
    // borrow the threads of -j that are idle (threads_busy counts them too while they are lent).
    std::atomic<unsigned> threads_busy{0};
    std::atomic<std::size_t> jobs_waiting{0};
    // libsndfile keeps the error of a failed open in one variable for the whole process.
    std::mutex opening_sounds{};
};

// Threads beside the caller's own that a job may use now: the idle ones of -j once no job is
// waiting, at most `most`; the caller gives them back with return_threads.
unsigned borrow_threads(RunContext& context, unsigned most);
void return_threads(RunContext& context, unsigned count);

// Does `job` with the temporary-file slot `slot` (the worker's own).
JobResult do_job(const Job& job, RunContext& context, int slot);

} // namespace zib
