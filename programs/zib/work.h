// One job of a run, done by a worker: packing a file or a sound, unpacking, checking or reading
// the header of a packed one. Each gives a result that the console prints in input order.
#pragma once

#include "command_line.h"
#include "job_list.h"

#include <zib.h>

#include <atomic>
#include <cstdint>
#include <string>

namespace zib {

enum class Verdict { done, skipped, failed };

struct JobResult {
    Verdict verdict = Verdict::failed;
    std::string problem;      // "what is wrong", for "zib: NAME: what is wrong"
    const char* kind = "";    // "file", "sound", "converted sound"
    uint64_t bytes_in = 0;    // bytes read
    uint64_t bytes_out = 0;   // bytes written (or, for test and info, the unpacked size)
    std::string line;         // test: unzib's "ok" line; unpack: the output's name
    std::string notice;       // pack: what zibvox would print about the input, "" for nothing
    zib_info info{};          // info: what the header says
    std::string note;         // -v: said of the input before its own line
    bool not_a_sound = false; // pack: the decoder does not take it, so it may go as a file
};

// What every worker shares: the options, the inputs by identity, and the progress counters.
struct RunContext {
    const ZibOptions& options;
    const Identities& inputs;
    std::atomic<uint64_t> bytes_done{0};
    // Threads at work on jobs, and jobs not yet taken: a file packed when no job is waiting may
    // borrow the threads of -j that are idle (threads_busy counts them too while they are lent).
    std::atomic<unsigned> threads_busy{0};
    std::atomic<std::size_t> jobs_waiting{0};
};

// Threads beside the caller's own that a job may use now: the idle ones of -j once no job is
// waiting, at most `most`; the caller gives them back with return_threads.
unsigned borrow_threads(RunContext& context, unsigned most);
void return_threads(RunContext& context, unsigned count);

// Does `job` with the temporary-file slot `slot` (the worker's own).
JobResult do_job(const Job& job, RunContext& context, int slot);

} // namespace zib
