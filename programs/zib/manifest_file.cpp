// The manifest's records and its file.
#include "manifest_file.h"

#include "build_step.h"
#include "job_io.h"
#include "output_file.h"

#include <string_view>

namespace zib {

void note_for_manifest(const Job& job, JobResult& result) {
    PackNotes& pack = result.pack;
    if (result.verdict == Verdict::done) {
        pack.sound = std::string_view(result.kind) != "file";
        pack.input_size = result.bytes_in;
        pack.output_size = result.bytes_out;
    } else if (result.verdict == Verdict::skipped && job.skip.empty()) {
        pack.sound = looks_like_packed_sound(job.output);
        if (!checksum_of_file(job.input, pack.input_sha256, pack.input_size, result.problem) ||
            !checksum_of_file(job.output, pack.output_sha256, pack.output_size, result.problem))
            result.verdict = Verdict::failed;
        return;
    } else {
        return;
    }
    if (pack.input_sha256.empty() || pack.output_sha256.empty()) {
        result.verdict = Verdict::failed;
        if (result.problem.empty()) result.problem = "out of memory for its checksum";
    }
}

void add_to_manifest(std::vector<ManifestEntry>& entries, const Job& job, const JobResult& result,
                     const ZibOptions& options) {
    const PackNotes& pack = result.pack;
    if (result.verdict == Verdict::failed || pack.output_sha256.empty()) return;
    ManifestEntry entry;
    entry.input = job.relative;
    entry.output = manifest_path_of(options, job.output);
    entry.sound = pack.sound;
    entry.input_size = pack.input_size;
    entry.output_size = pack.output_size;
    entry.input_sha256 = pack.input_sha256;
    entry.output_sha256 = pack.output_sha256;
    set_entry_options(entry, options);
    entries.push_back(entry);
}

bool write_manifest(const ZibOptions& options, const std::vector<ManifestEntry>& entries,
                    std::string& problem) {
    OutputTarget target;
    if (!find_output_target(target, options.manifest.c_str())) {
        problem = "name too long";
        return false;
    }
    if (target.place != OutputPlace::new_file && target.place != OutputPlace::regular_file) {
        problem = "not a regular file; the manifest is not written";
        return false;
    }
    OutputFile output;
    if (!open_output_file(output, target, "zib")) {
        problem = system_error("cannot create");
        return false;
    }
    std::string text = manifest_text(entries, ZIB_VERSION);
    std::fwrite(text.data(), 1, text.size(), output.stream.get());
    if (commit_output_file(output, true)) return true;
    problem = system_error("cannot write");
    return false;
}

} // namespace zib
