// The copy of standard input that a job reads ("-"): spooled whole before the jobs start.
#pragma once

#include "job_list.h"
#include "run_support.h"

#include <vector>

namespace zib {

// Standard input copied whole into an unnamed temporary file, for the job that reads it (which
// may read it more than once, and needs its length); null when no job reads it, or with that
// job's refusal set when the copy failed or grew past what can be packed (read no further).
FileStream spool_standard_input(std::vector<Job>& jobs);

} // namespace zib
