// The list of jobs of a run: every input named or found below a folder, in a fixed order, with its
// kind and its output's name, and what the list alone shows is wrong with it.
#pragma once

#include "command_line.h"
#include "manifest.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zib {

enum class JobKind {
    file,    // packed as zibfile packs it
    sound,   // packed by zibvox's rules
    convert, // decoded and converted, then packed as a sound
    packed,  // read: unpack, test or info
};

struct Job {
    std::string input;    // as it is opened and shown
    std::string relative; // below the folder given with -r, or its own name: the manifest's
    std::string output;   // the final output name; empty for test and info
    JobKind kind = JobKind::file;
    uint64_t size = 0;            // the input's length when listed, for the progress line
    std::string refusal;          // non-empty: the job fails with this, unstarted
    std::string skip;             // non-empty: a walk left it out for this reason, counted skipped
    bool standard_input = false;  // the input is standard input ("-")
    bool standard_output = false; // the output goes to standard output (-c)
    int entry = -1;               // unpack and test --manifest: its entry in the manifest
    int previous = -1;            // pack --manifest: its output's entry in the earlier manifest
    bool by_signature = false;    // a sound by its content's signature, not by its name
};

// The inputs by identity (device and inode), so that no output replaces one of them.
using Identities = std::set<std::pair<uint64_t, uint64_t>>;

// Which file an output is, whatever its spelling: the identity (device, inode) of the nearest
// folder on its way that exists, where its links end, and the rest of its name below that.
using OutputKey = std::pair<std::pair<uint64_t, uint64_t>, std::string>;
OutputKey output_key(const std::string& output);

struct JobList {
    std::vector<Job> jobs;
    Identities inputs;
    std::map<OutputKey, std::string> outputs; // the outputs written, each with its input
    std::vector<ManifestEntry> manifest;      // unpack and test --manifest: what it lists
    std::string manifest_problem;        // why the manifest could not be read; no jobs then
    std::vector<ManifestEntry> previous; // pack --manifest: what the earlier run's lists
    std::vector<std::string> folders;    // the folders that walks read, in the order read
};

// Whether a packed input holds a packed sound, from its first 44 bytes: a packed sound is told
// by its header alone, a packed file by its length too.
bool looks_like_packed_sound(const std::string& path);

// ASCII letters in upper case, as names' extensions are compared.
std::string upper_case(std::string_view text);
// The extension of the last component, without its dot; empty when there is none.
std::string_view extension_of(std::string_view name);

// The kind of a file to pack under --kind auto, by its extension in any case.
JobKind kind_by_name(std::string_view name);
// Whether an extension (any case) names a sound format and nothing else (FLAC, Ogg, Opus, MP3,
// AIFF, AU and the like): such a file that does not decode is a broken sound, never a data file.
// Names that other assets share (.mat, .iff, .voc, .caf, ...) are not among them.
bool sound_format_name(std::string_view extension);
// Whether the first bytes of a file carry the signature of a sound format that zib converts.
bool carries_sound_signature(const unsigned char* head, std::size_t size);

// Lists the jobs of the paths: a folder's files with -r (sorted by path; hidden names left out,
// and names ending in 'Z' skipped when packing, all others when unpacking or testing), the output
// name of each (zibfile's rule for packing, unzib's for unpacking), and a refusal for an output
// that is an input or that an earlier job writes. With --manifest, unpack and test take the packed
// files that the manifest lists, relative to its folder, and unpack restores their original names
// below -o DIR (beside each packed file without it).
JobList list_jobs(const ZibOptions& options);

// The folder where the manifest really lies: absolute, with every link on its way resolved (of
// a folder not yet made too); found once for a run.
std::filesystem::path manifest_folder_of(const std::string& manifest);

// An output's path as the manifest names it: relative to where the manifest really lies (its
// folder's links resolved), '/' between the parts on every system.
std::string manifest_path_of(const ZibOptions& options, const std::string& output);

// Where a manifest entry's packed file lies, as zib opens it.
std::string path_of_manifest_entry(const ZibOptions& options, const ManifestEntry& entry);

} // namespace zib
