// zib pack as a build step: --list, --depfile, -u by content with --manifest, and --prune.
#include "build_step.h"

#include "checksum.h"
#include "depfile.h"
#include "json.h"
#include "platform.h"
#include "utf8_path.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>

namespace zib {

namespace {

const char* output_kind(const Job& job) {
    return job.kind == JobKind::file ? "file" : "sound";
}

// The jobs that the run writes an output for: not left out by a walk, not refused.
bool writes(const Job& job) {
    return job.skip.empty() && job.refusal.empty() && !job.output.empty();
}

const char* parse_word(ParseChoice parse) {
    switch (parse) {
    case ParseChoice::smallest:
        return "smallest";
    case ParseChoice::smallest_whole_ring:
        return "smallest_whole_ring";
    case ParseChoice::zibfile:
        break;
    }
    return "zibfile";
}

const char* body_word(BodyChoice body) {
    switch (body) {
    case BodyChoice::stored:
        return "stored";
    case BodyChoice::smaller:
        return "smaller";
    case BodyChoice::coded:
        break;
    }
    return "coded";
}

// Whether the entry's packed file came from the options that this run would use for the job.
bool same_options(const Job& job, const ManifestEntry& entry, const ZibOptions& options) {
    if (entry.made_by != ZIB_VERSION) return false;
    if (entry.sound)
        return job.kind != JobKind::file && entry.body == body_word(options.body) &&
               entry.rate == options.rate;
    // A name that looks like a sound to convert goes as a file when the decoder does not take
    // it; with the same content, it still does not.
    bool fell_back = job.kind == JobKind::convert && options.kind == KindChoice::automatic;
    return (job.kind == JobKind::file || fell_back) && entry.parse == parse_word(options.parse);
}

// The checksum and length of the regular file `path`; false when it is none or cannot be read.
bool checksum_of_regular_file(const std::string& path, std::string& checksum, uint64_t& size) {
    int fd = open_for_reading(path.c_str());
    if (fd < 0) return false;
    FileInfo info;
    bool read = look_at_descriptor(fd, info) && info.kind == FileKind::regular &&
                checksum_of_descriptor(fd, checksum, size);
    close_descriptor(fd);
    return read;
}

// The size of the regular file `path`, or -1.
int64_t regular_size(const std::string& path) {
    FileInfo info;
    if (!look_through_name(path.c_str(), info) || info.kind != FileKind::regular) return -1;
    return info.size;
}

// Whether `folder` lies below `top` (both absolute and normal), and is not `top` itself.
bool strictly_below(const std::filesystem::path& folder, const std::filesystem::path& top) {
    std::filesystem::path relative = folder.lexically_relative(top);
    return !relative.empty() && relative != "." && *relative.begin() != "..";
}

// After a pruned output below -o DIR: the folders on its way that it leaves empty, up to DIR.
// Only an empty folder is removed; the first that is not ends it.
void remove_emptied_folders(const ZibOptions& options, const std::string& output) {
    namespace fs = std::filesystem;
    if (options.output_folder.empty()) return;
    std::error_code error;
    fs::path top = fs::absolute(path_of(options.output_folder), error).lexically_normal();
    if (!top.has_filename()) top = top.parent_path(); // "packed/" is "packed"
    fs::path folder = fs::absolute(path_of(output), error).lexically_normal().parent_path();
    while (!error && strictly_below(folder, top)) {
        if (!fs::is_directory(fs::symlink_status(folder, error)) || !fs::is_empty(folder, error) ||
            !fs::remove(folder, error))
            return;
        folder = folder.parent_path();
    }
}

} // namespace

int print_listing(const ZibOptions& options, const JobList& list) {
    bool refused = false;
    std::size_t listed = 0;
    if (options.json) std::printf("[");
    for (const Job& job : list.jobs) {
        if (!job.refusal.empty()) {
            std::fflush(stdout);
            std::fprintf(stderr, "zib: %s: %s\n", shown(job.input).c_str(),
                         shown(job.refusal).c_str());
            refused = true;
        }
        if (!writes(job)) continue;
        if (options.json)
            std::printf("%s\n  {%s, %s, \"kind\": \"%s\"}", listed ? "," : "",
                        json_name_member("input", job.input).c_str(),
                        json_name_member("output", job.output).c_str(), output_kind(job));
        else
            std::printf("%s -> %s (%s)\n", shown(job.input).c_str(), shown(job.output).c_str(),
                        output_kind(job));
        ++listed;
    }
    if (options.json) std::printf(listed ? "\n]\n" : "]\n");
    return refused ? 1 : 0;
}

void set_entry_options(ManifestEntry& entry, const ZibOptions& options) {
    entry.made_by = ZIB_VERSION;
    entry.parse = entry.sound ? "" : parse_word(options.parse);
    entry.body = entry.sound ? body_word(options.body) : "";
    entry.rate = entry.sound ? options.rate : 0;
}

bool up_to_date_by_manifest(const Job& job, const ManifestEntry& entry, const ZibOptions& options,
                            JobResult& result) {
    if (job.standard_input || job.standard_output || entry.input != job.relative ||
        !same_options(job, entry, options))
        return false;
    // The sizes first, which need no reading; the checksums decide.
    if (regular_size(job.input) != static_cast<int64_t>(entry.input_size) ||
        regular_size(job.output) != static_cast<int64_t>(entry.output_size))
        return false;
    std::string input_sha256, output_sha256;
    uint64_t input_size = 0, output_size = 0;
    if (!checksum_of_regular_file(job.input, input_sha256, input_size) ||
        input_sha256 != entry.input_sha256 ||
        !checksum_of_regular_file(job.output, output_sha256, output_size) ||
        output_sha256 != entry.output_sha256)
        return false;
    result = JobResult{};
    result.verdict = Verdict::skipped;
    result.skip = job.output + " is up to date (checksums and options match the manifest)";
    result.pack.sound = entry.sound;
    result.kind = entry.sound ? "sound" : "file";
    result.pack.input_size = input_size;
    result.pack.output_size = output_size;
    result.pack.input_sha256 = input_sha256;
    result.pack.output_sha256 = output_sha256;
    return true;
}

void settle_stale_outputs(const ZibOptions& options, const JobList& list, ConsoleState& console,
                          std::vector<ManifestEntry>& entries) {
    std::set<std::string> produced;
    for (const Job& job : list.jobs)
        if (!job.output.empty() && !job.standard_output)
            produced.insert(manifest_path_of(options, job.output));
    for (const ManifestEntry& entry : list.previous) {
        if (produced.count(entry.output)) continue;
        std::string path = path_of_manifest_entry(options, entry);
        std::string checksum;
        uint64_t size = 0;
        if (!checksum_of_regular_file(path, checksum, size)) continue; // gone: nothing to do
        // A file that no longer holds what zib wrote there is not zib's to keep or remove.
        if (checksum != entry.output_sha256 || size != entry.output_size) {
            if (options.prune)
                show_warning(console, path, "changed since zib wrote it; not removed");
            continue;
        }
        FileIdentity identity{};
        if (identity_of_name(path.c_str(), identity) &&
            list.inputs.count({identity.device, identity.node}))
            continue;
        if (!options.prune) {
            show_warning(console, path,
                         "its input " + entry.input +
                             " is no longer packed; the output stays (--prune removes it)");
            entries.push_back(entry);
            continue;
        }
        remove_name(path.c_str());
        if (name_exists(path.c_str())) {
            show_problem(console, path, std::string("cannot remove: ") + std::strerror(errno));
            entries.push_back(entry);
            continue;
        }
        show_note(console, path, "removed, as its input " + entry.input + " is no longer packed");
        remove_emptied_folders(options, path);
    }
}

bool write_run_depfile(const ZibOptions& options, const JobList& list, std::string& problem) {
    std::vector<std::string> targets, prerequisites;
    bool packing = options.command == Command::pack;
    if (!packing) prerequisites.push_back(options.manifest);
    if (packing && !options.manifest.empty()) targets.push_back(options.manifest);
    for (const Job& job : list.jobs) {
        if (!job.skip.empty() || job.standard_input) continue;
        prerequisites.push_back(job.input);
        if (!job.output.empty() && (!packing || options.manifest.empty()))
            targets.push_back(job.output);
    }
    prerequisites.insert(prerequisites.end(), list.folders.begin(), list.folders.end());
    if (targets.empty()) {
        problem = "no output to name as the target; nothing written";
        return false;
    }
    std::string text;
    return depfile_text(targets, prerequisites, text, problem) &&
           write_whole_text(options.depfile, text, problem);
}

} // namespace zib
