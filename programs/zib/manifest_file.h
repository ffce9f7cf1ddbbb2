// The manifest that zib pack --manifest writes: each job's record taken as its result comes in,
// and the file written whole once the run is done.
#pragma once

#include "command_line.h"
#include "job_list.h"
#include "manifest.h"
#include "work.h"

#include <string>
#include <vector>

namespace zib {

// What the manifest records of a packed or an up-to-date output, set in `result`: an output
// skipped by -u is recorded as it lies, so that the manifest of a run with -u lists the whole
// tree.
void note_for_manifest(const Job& job, JobResult& result);

// The entry of a job that packed its input, or found its output up to date, added to `entries`.
void add_to_manifest(std::vector<ManifestEntry>& entries, const Job& job, const JobResult& result,
                     const ZibOptions& options);

// Writes the manifest whole (through a temporary file renamed into place, replacing an older
// one); false with `problem` set when it cannot be.
bool write_manifest(const ZibOptions& options, const std::vector<ManifestEntry>& entries,
                    std::string& problem);

} // namespace zib
