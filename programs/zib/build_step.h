// What a build asks of zib pack beside the packing: the list of what a run writes (--list), the
// dependency file (--depfile), outputs found up to date by the manifest's checksums and options
// (-u --manifest), and the outputs of inputs that are gone (--prune).
#pragma once

#include "command_line.h"
#include "console.h"
#include "job_list.h"
#include "manifest.h"
#include "work.h"

#include <string>
#include <vector>

namespace zib {

// Prints each input and the output that the run would write for it (--list, or --list --json)
// on standard output, and each refusal on standard error. Returns the exit status.
int print_listing(const ZibOptions& options, const JobList& list);

// Records in `entry` what shapes the bytes of its packed file: this zib's version and the
// options of the run for its kind.
void set_entry_options(ManifestEntry& entry, const ZibOptions& options);

// With -u --manifest: whether the job's output is up to date by the earlier manifest's entry
// (the input's checksum, this zib's version and the same options, and the output still holding
// its recorded checksum); if so, `result` is its skipped result, with the entry's figures.
bool up_to_date_by_manifest(const Job& job, const ManifestEntry& entry, const ZibOptions& options,
                            JobResult& result);

// The outputs that the earlier manifest lists and this run no longer packs: with --prune each
// is removed while it still holds what zib wrote; without, each gets a warning and keeps its
// entry, added to `entries`, so that a later run with --prune still knows it.
void settle_stale_outputs(const ZibOptions& options, const JobList& list, ConsoleState& console,
                          std::vector<ManifestEntry>& entries);

// Writes --depfile: the run's manifest (or its outputs) depending on every input and every
// folder that the walk read (pack), or on the manifest and the packed files (unpack). False with
// `problem` set when it cannot be written.
bool write_run_depfile(const ZibOptions& options, const JobList& list, std::string& problem);

} // namespace zib
