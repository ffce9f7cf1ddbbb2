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

// The whole of a manifest's file, at most MANIFEST_MOST_BYTES; false with `problem` set when it
// cannot be read or is larger.
bool read_manifest_file(const std::string& path, std::string& text, std::string& problem);

// Why the manifest that pack --manifest is to write may not be, found before any work starts;
// empty when it may. It is an output like the others: not an input, not another job's output,
// an existing file kept unless it is a manifest of zib's or -f is given, in a folder that is
// there or that -o makes.
std::string manifest_refusal(const ZibOptions& options, const JobList& list);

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
