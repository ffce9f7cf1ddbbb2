// The manifest's records and its file.
#include "manifest_file.h"

#include "job_io.h"
#include "output_file.h"
#include "utf8_path.h"

#include <filesystem>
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
    namespace fs = std::filesystem;
    fs::path folder = fs::absolute(path_of(options.manifest)).lexically_normal().parent_path();
    fs::path output = fs::absolute(path_of(job.output)).lexically_normal();
    fs::path relative = output.lexically_relative(folder);
    // With '/' between the parts on every system, so that a manifest made on Windows serves on
    // Linux too.
    entries.push_back({job.relative, generic_utf8_of(relative.empty() ? output : relative),
                       pack.sound, pack.input_size, pack.output_size, pack.input_sha256,
                       pack.output_sha256});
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
    std::string text = manifest_text(entries);
    std::fwrite(text.data(), 1, text.size(), output.stream.get());
    if (commit_output_file(output, true)) return true;
    problem = system_error("cannot write");
    return false;
}

} // namespace zib
