// Listing the jobs of a run: walking folders, naming outputs, refusing clashes before any work.
#include "job_list.h"

#include "folder_walk.h"
#include "manifest_file.h"
#include "output_file.h"
#include "platform.h"
#include "run_support.h"
#include "sound_convert.h"
#include "utf8_path.h"

#include <zib.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <map>
#include <utility>

namespace zib {

namespace fs = std::filesystem;

std::string upper_case(std::string_view text) {
    std::string upper(text);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return upper;
}

// The extension of the last component, without its dot; empty when there is none.
std::string_view extension_of(std::string_view name) {
    std::string whole(name);
    std::string_view base = name.substr(folder_part_length(whole.c_str()));
    std::size_t dot = base.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return {};
    return base.substr(dot + 1);
}

namespace {

std::string base_name(const std::string& path) {
    return path.substr(folder_part_length(path.c_str()));
}

std::pair<uint64_t, uint64_t> key_of(const FileIdentity& identity) {
    return {identity.device, identity.node};
}

JobKind pack_kind(const ZibOptions& options, const std::string& path) {
    switch (options.kind) {
    case KindChoice::sound:
        return is_convertible_extension(extension_of(path)) || sound_format_name(extension_of(path))
                   ? JobKind::convert
                   : JobKind::sound;
    case KindChoice::file:
        return JobKind::file;
    case KindChoice::automatic:
        break;
    }
    return kind_by_name(path);
}

} // namespace

bool looks_like_packed_sound(const std::string& path) {
    Descriptor fd(open_for_reading(path.c_str()));
    if (!fd) return false;
    FileStream stream(read_stream_on(fd.fd));
    if (!stream) return false;
    fd.release(); // the stream's now
    unsigned char head[44];
    std::size_t got = std::fread(head, 1, sizeof head, stream.get());
    zib_info info{};
    return got == sizeof head && zib_inspect(head, sizeof head, &info) == ZIB_OK &&
           info.kind == ZIB_KIND_SOUND;
}

namespace {

std::string unpacked_name(const ZibOptions& options, const std::string& path, bool sound) {
    if (!sound) return path + ".unpacked";
    std::string name(path.size() + 8, '\0');
    replace_extension(name.data(), name.size(), path.c_str(), options.raw ? ".SOU" : ".WAV");
    name.resize(std::strlen(name.c_str()));
    return name;
}

// Whether the name that a manifest's entry restores lies where it must, whatever the entry says:
// below -o DIR, or beside the packed file.
bool restores_inside(const ZibOptions& options, const Found& found, const std::string& output) {
    fs::path restored = path_of(output).lexically_normal();
    fs::path folder = options.output_folder.empty() ? path_of(found.path).parent_path()
                                                    : path_of(options.output_folder);
    fs::path below = restored.lexically_relative(folder.lexically_normal());
    if (below.empty() || below.is_absolute() || below.has_root_name()) return false;
    for (const fs::path& part : below)
        if (part == ".." || part == "." || part.empty()) return false;
    return options.output_folder.empty() ? std::distance(below.begin(), below.end()) == 1 : true;
}

// Where the output of `found` goes, beside it or below -o DIR.
std::string output_of(const ZibOptions& options, const Found& found) {
    if (options.command == Command::test || options.command == Command::info) return {};
    std::string relative = options.output_folder.empty() ? found.path : found.relative;
    std::string name;
    if (found.entry >= 0) {
        // The original's name: below -o DIR with its path, or beside the packed file.
        if (!options.output_folder.empty()) return joined(options.output_folder, found.relative);
        std::string folder = utf8_of(path_of(found.path).parent_path());
        return joined(folder, base_name(found.relative));
    }
    if (options.command == Command::pack) {
        name = derived_output_name(relative);
    } else {
        name = unpacked_name(options, relative, looks_like_packed_sound(found.path));
    }
    return options.output_folder.empty() ? name : joined(options.output_folder, name);
}

// The packed files that the manifest lists, each relative to the manifest's folder.
std::vector<Found> manifest_inputs(const ZibOptions& options, JobList& list) {
    std::string text;
    std::vector<Found> found;
    if (!read_manifest_file(options.manifest, text, list.manifest_problem) ||
        !read_manifest_text(text, list.manifest, list.manifest_problem))
        return found;
    std::string folder = utf8_of(path_of(options.manifest).parent_path());
    for (std::size_t i = 0; i < list.manifest.size(); ++i) {
        const ManifestEntry& entry = list.manifest[i];
        std::string path = path_of(entry.output).is_absolute() || entry.output[0] == '/'
                               ? entry.output
                               : joined(folder, entry.output);
        found.push_back({path, restored_name(entry, options.raw), {}, {}, static_cast<int>(i)});
    }
    return found;
}

// With pack --manifest: the manifest that an earlier run wrote there, if any. One that cannot be
// read as a manifest is none: every output is then packed again, and none is pruned.
void read_previous_manifest(const ZibOptions& options, JobList& list) {
    std::string text, problem;
    FileInfo info;
    // Only a regular file: a FIFO named as the manifest would hold the run up here.
    if (options.command != Command::pack || options.manifest.empty() || options.list ||
        !look_through_name(options.manifest.c_str(), info) || info.kind != FileKind::regular ||
        !read_manifest_file(options.manifest, text, problem) ||
        !read_manifest_text(text, list.previous, problem))
        list.previous.clear();
}

// The inputs that the paths name: files as they are, folders' files with -r.
std::vector<Found> inputs_of(const ZibOptions& options, JobList& list) {
    if (!options.manifest.empty() && options.command != Command::pack)
        return manifest_inputs(options, list);
    FileIdentity output_folder{}, manifest{};
    bool has_output_folder = !options.output_folder.empty() &&
                             identity_of_name(options.output_folder.c_str(), output_folder);
    bool has_manifest =
        !options.manifest.empty() && identity_of_name(options.manifest.c_str(), manifest);
    std::vector<Found> found;
    for (const std::string& path : options.paths) {
        FileInfo info;
        if (options.recursive && look_through_name(path.c_str(), info) &&
            info.kind == FileKind::folder) {
            walk_folder(path, has_output_folder ? &output_folder : nullptr,
                        has_manifest ? &manifest : nullptr, options.command == Command::pack, found,
                        list.folders);
            continue;
        }
        found.push_back({path, base_name(path), {}, {}, -1});
    }
    return found;
}

// What is wrong with an input before it is opened, or empty; `info` is what stat says of it.
std::string input_refusal(const ZibOptions& options, const std::string& path, FileInfo& info) {
    if (!look_through_name(path.c_str(), info))
        return std::string("cannot open: ") + std::strerror(errno);
    if (info.kind == FileKind::folder)
        return options.command == Command::pack ? "is a folder (use -r to pack its files)"
                                                : "is a folder";
    if (info.kind != FileKind::regular) return "not a regular file";
    return {};
}

} // namespace

// Which file an output is, whatever its spelling: the identity (device, inode) of the nearest
// folder on its way that exists, where its links end, and the rest of its name below that, as
// the system spells it when it looks a name up (on Windows in one case, without a part's
// trailing dots and spaces).
OutputKey output_key(const std::string& output) {
    OutputTarget target;
    fs::path name =
        path_of(find_output_target(target, output.c_str()) ? std::string(target.path) : output);
    fs::path rest = name.filename();
    fs::path folder = name.parent_path();
    for (;;) {
        FileIdentity identity{};
        if (identity_of_name(folder.empty() ? "." : utf8_of(folder).c_str(), identity))
            return {key_of(identity), name_key(utf8_of(rest.lexically_normal()))};
        if (folder.empty() || folder == folder.root_path())
            return {{0, 0}, name_key(utf8_of(name.lexically_normal()))};
        rest = folder.filename() / rest;
        folder = folder.parent_path();
    }
}

namespace {

// Standard input: packed as a file, or with --kind sound as a .WAV file is (zibvox's rules
// where they take it, converted by its content otherwise), as it has no name to tell by.
Job standard_input_job(const ZibOptions& options) {
    Job job;
    job.input = STANDARD_INPUT_NAME;
    job.standard_input = true;
    job.kind = options.command != Command::pack    ? JobKind::packed
               : options.kind == KindChoice::sound ? JobKind::sound
                                                   : JobKind::file;
    if (options.command == Command::pack || options.command == Command::unpack) {
        job.output = STANDARD_OUTPUT_NAME;
        job.standard_output = true;
    }
    return job;
}

// Each packing job's entry in the earlier manifest, found by its output.
void link_previous_entries(const ZibOptions& options, JobList& list) {
    if (list.previous.empty()) return;
    std::map<std::string, int> by_output;
    for (std::size_t i = 0; i < list.previous.size(); ++i)
        by_output.emplace(list.previous[i].output, static_cast<int>(i));
    for (Job& job : list.jobs) {
        if (job.output.empty() || job.standard_output) continue;
        auto found = by_output.find(manifest_path_of(options, job.output));
        if (found != by_output.end()) job.previous = found->second;
    }
}

} // namespace

JobKind kind_by_name(std::string_view name) {
    std::string extension = upper_case(extension_of(name));
    if (extension == "WAV" || extension == "SND" || extension == "SFR" || extension == "SOU")
        return JobKind::sound;
    // A sound format's name is a sound even where this build cannot convert it, so that the job
    // says so rather than packing it as a file.
    if (!extension.empty() && (is_convertible_extension(extension) || sound_format_name(extension)))
        return JobKind::convert;
    return JobKind::file;
}

bool sound_format_name(std::string_view extension) {
    static constexpr std::string_view names[] = {"FLAC", "OGG",  "OGA",  "OPUS", "MP3", "MP2",
                                                 "AIF",  "AIFF", "AIFC", "AU",   "W64", "RF64"};
    std::string upper = upper_case(extension);
    return std::find(std::begin(names), std::end(names), upper) != std::end(names);
}

bool carries_sound_signature(const unsigned char* head, std::size_t size) {
    auto at = [&](std::size_t offset, std::string_view text) {
        return size >= offset + text.size() &&
               std::memcmp(head + offset, text.data(), text.size()) == 0;
    };
    return at(0, "fLaC") || at(0, "OggS") || at(0, "ID3") || at(0, ".snd") ||
           (at(0, "RIFF") && at(8, "WAVE")) || (at(0, "RF64") && at(8, "WAVE")) ||
           (at(0, "FORM") && (at(8, "AIFF") || at(8, "AIFC")));
}

fs::path manifest_folder_of(const std::string& manifest) {
    fs::path folder = fs::absolute(path_of(manifest)).lexically_normal().parent_path();
    std::error_code error;
    fs::path real = fs::weakly_canonical(folder, error);
    return error ? folder : real;
}

// From where the manifest really lies, which a reader joins to the manifest's folder as named:
// the system resolves that folder's links the same way, and then follows the path down, through
// any link on the way.
std::string manifest_path_of(const ZibOptions& options, const std::string& output) {
    fs::path folder = options.manifest_folder.empty() ? manifest_folder_of(options.manifest)
                                                      : path_of(options.manifest_folder);
    fs::path path = fs::absolute(path_of(output)).lexically_normal();
    fs::path relative = path.lexically_relative(folder);
    // With '/' between the parts on every system, so that a manifest made on Windows serves on
    // Linux too.
    return relative.empty() ? generic_utf8_of(path) : generic_utf8_of(relative);
}

std::string path_of_manifest_entry(const ZibOptions& options, const ManifestEntry& entry) {
    if (entry.output[0] == '/') return entry.output;
    return joined(utf8_of(path_of(options.manifest).parent_path()), entry.output);
}

JobList list_jobs(const ZibOptions& options) {
    JobList list;
    read_previous_manifest(options, list);
    // The manifest that unpack and test read is an input too: nothing restored replaces it.
    FileIdentity manifest{};
    if (options.command != Command::pack && !options.manifest.empty() &&
        identity_of_name(options.manifest.c_str(), manifest))
        list.inputs.insert(key_of(manifest));
    for (const Found& input : inputs_of(options, list)) {
        if (input.path == STANDARD_INPUT && input.skip.empty() && input.entry < 0) {
            list.jobs.push_back(standard_input_job(options));
            continue;
        }
        Job job;
        job.input = input.path;
        job.relative = input.relative;
        job.entry = input.entry;
        FileInfo info;
        // What a walk skips is not looked at: a hidden folder is skipped, not refused.
        job.refusal = !input.refusal.empty() || !input.skip.empty()
                          ? input.refusal
                          : input_refusal(options, job.input, info);
        job.skip = input.skip;
        if (job.refusal.empty() && job.skip.empty()) {
            job.size = static_cast<uint64_t>(info.size);
            FileIdentity identity{};
            if (identity_of_name(job.input.c_str(), identity)) list.inputs.insert(key_of(identity));
            job.kind =
                options.command == Command::pack ? pack_kind(options, job.input) : JobKind::packed;
            job.output = output_of(options, input);
            if (input.entry >= 0 && !job.output.empty() &&
                !restores_inside(options, input, job.output))
                job.refusal = "the manifest restores it outside its folder, as " + job.output;
            if (options.to_stdout) {
                job.output = STANDARD_OUTPUT_NAME;
                job.standard_output = true;
            }
        }
        list.jobs.push_back(job);
    }

    // Outputs that an input is, or that an earlier job writes, are refused now, whatever the
    // order the jobs run in.
    std::map<OutputKey, std::string>& writers = list.outputs;
    for (Job& job : list.jobs) {
        if (!job.refusal.empty() || job.output.empty() || job.standard_output) continue;
        FileIdentity identity{};
        if (identity_of_name(job.output.c_str(), identity) && list.inputs.count(key_of(identity))) {
            FileIdentity own{};
            bool itself = identity_of_name(job.input.c_str(), own) &&
                          own.device == identity.device && own.node == identity.node;
            // A name ending in Z is its own output: most likely a packed file given to pack.
            job.refusal = itself ? "names ending in Z are packed outputs, and this one would be "
                                   "packed over itself; nothing written (-o DIR packs it below "
                                   "DIR)"
                                 : job.output + " is an input; nothing written";
            continue;
        }
        auto [place, fresh] = writers.emplace(output_key(job.output), job.input);
        if (!fresh) job.refusal = job.output + " is also the output of " + place->second;
    }
    link_previous_entries(options, list);
    return list;
}

} // namespace zib
