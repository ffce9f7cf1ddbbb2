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
    zib_info info{};          // info: what the header says
    std::string note;         // -v: said of the input before its own line
    bool not_a_sound = false; // pack: the decoder does not take it, so it may go as a file
};

// What every worker shares: the options, the inputs by identity, and the progress counters.
struct RunContext {
    const ZibOptions& options;
    const Identities& inputs;
    std::atomic<uint64_t> bytes_done{0};
};

// Does `job` with the temporary-file slot `slot` (the worker's own).
JobResult do_job(const Job& job, RunContext& context, int slot);

} // namespace zib
