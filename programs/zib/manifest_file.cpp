// The manifest's records and its file.
#include "manifest_file.h"

#include "build_step.h"
#include "job_io.h"
#include "output_file.h"
#include "utf8_path.h"

#include <filesystem>
#include <string_view>

namespace zib {

namespace {

namespace fs = std::filesystem;

// Whether `path` is `folder` or lies below it, by their names.
bool at_or_below(const fs::path& path, const fs::path& folder) {
    // Both paths are made absolute and normal first, so that "out/a/../b" against "out" gives "b".
    // A folder against itself gives ".", which counts as inside; a sibling gives "../x", which
    // does not; paths with different roots give an empty result. Only names are compared, so
    // neither path has to exist yet.
    fs::path below = fs::absolute(path).lexically_normal().lexically_relative(
        fs::absolute(folder).lexically_normal());
    return !below.empty() && *below.begin() != "..";
}

// Whether the file holds a manifest of zib's: one that starts as zib writes them, of any size,
// or JSON whose "format" says so (one that a JSON tool rewrote, say).
bool holds_manifest(const char* path) {
    std::string text, problem;
    // Reading also fails for a file over the size limit, but `text` then keeps what was read, so
    // its start can still show that zib wrote it. A file that cannot be opened leaves `text` empty
    // and counts as no manifest.
    if (read_manifest_file(path, text, problem)) return is_manifest_text(text);
    return text.rfind(MANIFEST_START, 0) == 0;
}

// Why the manifest's folder cannot take it, or empty.
std::string folder_refusal(const ZibOptions& options) {
    fs::path folder = path_of(options.manifest).parent_path();
    // A bare file name goes into the current folder, which needs no check.
    if (folder.empty()) return {};
    FileInfo info;
    if (look_through_name(utf8_of(folder).c_str(), info))
        return info.kind == FileKind::folder ? ""
                                             : utf8_of(folder) + " is not a folder; nothing packed";
    // A missing folder passes only at or below -o, because write_manifest makes it there before it
    // opens the file.
    if (!options.output_folder.empty() && at_or_below(folder, path_of(options.output_folder)))
        return {};
    return "its folder " + utf8_of(folder) + " does not exist; nothing packed";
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
    // The size is tested before each read, so `text` can end up to one block (65536 bytes) past
    // the limit; that excess is what marks the file as too large below. Blocks are appended, so
    // the caller passes an empty `text`.
    while (text.size() <= MANIFEST_MOST_BYTES &&
           (got = std::fread(block, 1, sizeof block, file.get())) > 0)
        text.append(block, got);
    // fread gives 0 both at the end and on an error; only ferror tells a cut-off read from a whole
    // one.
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
    // Inputs are matched by device and node, so one reached under another name is caught too. A
    // new file has no identity to compare.
    FileIdentity identity{};
    if (target.place == OutputPlace::regular_file && identity_of_name(target.path, identity) &&
        list.inputs.count({identity.device, identity.node}))
        return "is an input; nothing packed";
    // Matched by name, as another job's output may not exist yet.
    auto writer = list.outputs.find(output_key(options.manifest));
    if (writer != list.outputs.end())
        return "is also the output of " + writer->second + "; nothing packed";
    // -f lifts only this last refusal; the manifest still may not replace an input or another
    // job's output.
    if (target.place == OutputPlace::regular_file && !options.force && !holds_manifest(target.path))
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
    // The pack job took these checksums itself; a done job without both cannot be recorded. A
    // problem already noted is kept.
    if (pack.input_sha256.empty() || pack.output_sha256.empty()) {
        result.verdict = Verdict::failed;
        if (result.problem.empty()) result.problem = "out of memory for its checksum";
    }
}

void add_to_manifest(std::vector<ManifestEntry>& entries, const Job& job, const JobResult& result,
                     const ZibOptions& options) {
    const PackNotes& pack = result.pack;
    // Jobs that note_for_manifest left alone have no output checksum and drop out here, so it has
    // to run first. The verdict is tested as well, since a failed job may still hold one.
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
    // The target is looked up again, as the whole run lies between manifest_refusal and this call.
    if (!find_output_target(target, options.manifest.c_str())) {
        problem = "name too long";
        return false;
    }
    if (target.place != OutputPlace::new_file && target.place != OutputPlace::regular_file) {
        problem = "not a regular file; the manifest is not written";
        return false;
    }
    // A folder below -o that no output made is made now (manifest_refusal allowed no other).
    fs::path folder = path_of(options.manifest).parent_path();
    if (!folder.empty() && !options.output_folder.empty()) make_folders(utf8_of(folder).c_str());
    OutputFile output;
    if (!open_output_file(output, target, "zib")) {
        problem = system_error("cannot create");
        return false;
    }
    std::string text = manifest_text(entries, ZIB_VERSION);
    // The same limit as in read_manifest_file, so what is written can be read back; exactly 32 MiB
    // passes both. Returning before the commit leaves an older manifest in place.
    if (text.size() > MANIFEST_MOST_BYTES) {
        problem = "larger than " + std::to_string(MANIFEST_MOST_BYTES >> 20) +
                  " MiB, more than zib reads back; not written (pack the tree in parts)";
        return false;
    }
    std::fwrite(text.data(), 1, text.size(), output.stream.get());
    if (commit_output_file(output, true)) return true;
    problem = system_error("cannot write");
    return false;
}

} // namespace zib
