// Read jobs, over packed inputs: unpacking one (to a file or standard output), checking one, and
// reading what its header says.
#pragma once

#include "job_list.h"
#include "work.h"

namespace zib {

// Unpacks the job's input with the temporary-file slot `slot`; with --manifest, writes nothing
// unless the packed file and what it unpacks to are what the manifest records.
JobResult unpack_job(const Job& job, RunContext& context, int slot);

// Checks the job's input as unzib -t does, against the manifest with --manifest.
JobResult test_job(const Job& job, RunContext& context);

// The header and the length only: what the header says needs no more.
JobResult info_job(const Job& job, const RunContext& context);

} // namespace zib
