// Pack jobs: a file as zibfile packs it (or with the smallest stream), a sound by zibvox's rules
// or converted, and under --kind auto a name that is not a sound after all, packed as a file.
#pragma once

#include "job_list.h"
#include "work.h"

#include <cstdint>

namespace zib {

// Packs the job's input with the temporary-file slot `slot`; `counted` gets the bytes already
// added to the run's progress.
JobResult pack_job(const Job& job, RunContext& context, int slot, uint64_t& counted);

} // namespace zib
