// The manifest's records and its file.
#include "manifest_file.h"

#include "job_io.h"
#include "output_file.h"

#include <filesystem>
#include <string_view>
#include <sys/stat.h>

namespace zib {

namespace {

namespace fs = std::filesystem;

// Where `path` really lies: its folder with every link on the way resolved, and its own name.
fs::path real_place(const std::string& path) {
    fs::path whole = fs::absolute(path).lexically_normal();
    std::error_code error;
    fs::path folder = fs::weakly_canonical(whole.parent_path(), error);
    return error ? whole : folder / whole.filename();
}

// Whether `path` is `folder` or lies below it, by their names.
bool at_or_below(const fs::path& path, const fs::path& folder) {
    fs::path below = fs::absolute(path).lexically_normal().lexically_relative(
        fs::absolute(folder).lexically_normal());
    return !below.empty() && *below.begin() != "..";
}

// Why the manifest's folder cannot take it, or empty.
std::string folder_refusal(const ZibOptions& options) {
    fs::path folder = fs::path(options.manifest).parent_path();
    if (folder.empty()) return {};
    struct stat info {};
    if (look_through_name(folder.string().c_str(), info))
        return S_ISDIR(info.st_mode) ? "" : folder.string() + " is not a folder; nothing packed";
    if (!options.output_folder.empty() && at_or_below(folder, options.output_folder)) return {};
    return "its folder " + folder.string() + " does not exist; nothing packed";
}

// The entries with each output's path relative to where the manifest really lies, which a reader
// joins to the manifest's folder as named (the system resolves its links the same way), with '/'
// between the parts on every system, so that a manifest made on Windows serves on Linux too.
std::vector<ManifestEntry> relative_to(const fs::path& manifest,
                                       const std::vector<ManifestEntry>& entries) {
    fs::path folder = manifest.parent_path();
    std::vector<ManifestEntry> recorded = entries;
    for (ManifestEntry& entry : recorded) {
        fs::path output(entry.output);
        fs::path relative = output.lexically_relative(folder);
        entry.output = relative.empty() ? output.generic_string() : relative.generic_string();
    }
    return recorded;
}

} // namespace

bool read_manifest_file(const std::string& path, std::string& text, std::string& problem) {
    FileStream file = open_file(path.c_str(), "rb");
    if (!file) {
        problem = system_error("cannot open");
        return false;
    }
    char block[65536];
    std::size_t got;
    while (text.size() <= MANIFEST_MOST_BYTES &&
           (got = std::fread(block, 1, sizeof block, file.get())) > 0)
        text.append(block, got);
    if (std::ferror(file.get())) {
        problem = system_error("cannot read");
        return false;
    }
    if (text.size() > MANIFEST_MOST_BYTES) {
        problem = "larger than " + std::to_string(MANIFEST_MOST_BYTES >> 20) +
                  " MiB, more than a manifest of zib's holds; not read";
        return false;
    }
    return true;
}

std::string manifest_refusal(const ZibOptions& options, const JobList& list) {
    OutputTarget target;
    if (!find_output_target(target, options.manifest.c_str())) return "name too long";
    switch (target.place) {
    case OutputPlace::new_file:
    case OutputPlace::regular_file:
        break;
    case OutputPlace::folder:
        return "is a folder; nothing packed";
    case OutputPlace::dangling_link:
        return "is a symbolic link that leads nowhere; nothing packed";
    case OutputPlace::stream:
    case OutputPlace::unsupported:
        return "not a regular file; nothing packed";
    }
    std::string folder = folder_refusal(options);
    if (!folder.empty()) return folder;
    FileIdentity identity{};
    if (target.place == OutputPlace::regular_file && identity_of_name(target.path, identity) &&
        list.inputs.count({identity.device, identity.node}))
        return "is an input; nothing packed";
    OutputKey key = output_key(options.manifest);
    for (const Job& job : list.jobs)
        if (!job.output.empty() && !job.standard_output && output_key(job.output) == key)
            return "is also the output of " + job.input + "; nothing packed";
    std::string text, problem;
    if (target.place == OutputPlace::regular_file && !options.force &&
        !(read_manifest_file(target.path, text, problem) && is_manifest_text(text)))
        return "already exists and is not a manifest of zib's; not overwritten (use -f)";
    return {};
}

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

void add_to_manifest(std::vector<ManifestEntry>& entries, const Job& job, const JobResult& result) {
    const PackNotes& pack = result.pack;
    if (result.verdict == Verdict::failed || pack.output_sha256.empty()) return;
    entries.push_back({job.relative, real_place(job.output).string(), pack.sound, pack.input_size,
                       pack.output_size, pack.input_sha256, pack.output_sha256});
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
    // A folder below -o that no output made is made now (manifest_refusal allowed no other).
    fs::path folder = fs::path(options.manifest).parent_path();
    std::error_code error;
    if (!folder.empty() && !options.output_folder.empty()) fs::create_directories(folder, error);
    OutputFile output;
    if (!open_output_file(output, target, "zib")) {
        problem = system_error("cannot create");
        return false;
    }
    std::string text = manifest_text(relative_to(real_place(options.manifest), entries));
    std::fwrite(text.data(), 1, text.size(), output.stream.get());
    if (commit_output_file(output, true)) return true;
    problem = system_error("cannot write");
    return false;
}

} // namespace zib
