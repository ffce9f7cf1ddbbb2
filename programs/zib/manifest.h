// The manifest of a run of zib pack: for every output, the input it came from (its path below the
// folder given, which unpack restores), the packed file's path, both sizes and both SHA-256
// checksums, with the zib version and the options that shaped each packed file's bytes, as JSON
// of one versioned schema that build scripts can read.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zib {

constexpr const char* MANIFEST_FORMAT = "zib-manifest";
// Version 2 added the zib version and each entry's options, and carries names that are not
// UTF-8 as hex beside them; version 1 is still read.
constexpr uint64_t MANIFEST_VERSION = 2;

// The most bytes a manifest may have: some 100,000 entries, more than an asset tree holds, and
// little enough that reading one takes some 300 MB at most. pack writes none larger.
constexpr uint64_t MANIFEST_MOST_BYTES = 32 * 1024 * 1024;
// The start of every manifest that zib writes.
constexpr const char* MANIFEST_START = "{\"format\": \"zib-manifest\", ";

struct ManifestEntry {
    std::string input;  // the original's path below the folder given with -r, or its own name
    std::string output; // the packed file's path, relative to the manifest's folder
    bool sound = false; // the packed file is a packed sound (else a packed file)
    uint64_t input_size = 0, output_size = 0;
    std::string input_sha256, output_sha256; // lower-case hex
    // What shaped the packed file's bytes, as version 2 records it ("" in a manifest of
    // version 1): the zib that wrote it; a file's parse (zibfile, smallest,
    // smallest_whole_ring); a sound's body (coded, stored, smaller) and rate (0: its own).
    std::string made_by;
    std::string parse;
    std::string body;
    unsigned rate = 0;
};

// The manifest's text, entries in the order given, as written by the zib of version `made_by`.
std::string manifest_text(const std::vector<ManifestEntry>& entries, const std::string& made_by);

// Reads a manifest's text into `entries`; false with `problem` saying what is wrong. An input
// path that is absolute, empty or leads out of its folder ("..") is refused, as unpack writes
// there; so is any path in a form that some system takes for something else (a backslash, a
// drive, a control byte, "-"), and an object that gives one name twice.
bool read_manifest_text(const std::string& text, std::vector<ManifestEntry>& entries,
                        std::string& problem);

// Whether `text` is a manifest that zib wrote (of any version): JSON whose "format" says so.
bool is_manifest_text(const std::string& text);

// The name that unpacking restores for an entry: the original's path where the unpacked bytes
// are what it held (a file, or a sound from a .WAV file, or with --raw from a .SOU file), else
// the original's path with ".wav" (".sou" with --raw) added, as a sound's original (a FLAC file,
// say) does not come back.
std::string restored_name(const ManifestEntry& entry, bool raw);

} // namespace zib
