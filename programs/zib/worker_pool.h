// Runs the jobs of a run on a pool of threads and hands their results back in input order.
#pragma once

#include "job_list.h"
#include "work.h"

#include <cstddef>
#include <functional>
#include <vector>

namespace zib {

// Runs every job on `workers` threads, each taking the largest job not yet taken. On the calling
// thread, `emit` gets each result in input order as soon as it and all before it are done, and
// `tick` is called at least ten times a second meanwhile with the count of jobs done.
void run_jobs(const std::vector<Job>& jobs, RunContext& context, unsigned workers,
              const std::function<void(const Job&, const JobResult&)>& emit,
              const std::function<void(std::size_t)>& tick);

} // namespace zib
