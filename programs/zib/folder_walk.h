// Walking a folder given with -r: its files in path order, what a walk leaves out and why, and
// what cannot be read there.
#pragma once

#include "platform.h"

#include <string>
#include <vector>

namespace zib {

// `name` below `folder`, with one '/' between them.
std::string joined(const std::string& folder, const std::string& name);

// One name that the command line gave or a walk found, with what the run makes of it.
struct Found {
    std::string path;     // as opened and shown
    std::string relative; // below the folder given with -r, or the base name
    std::string refusal;  // a folder that cannot be read
    std::string skip;     // why a walk leaves it out, for -v
    int entry = -1;       // its entry in the manifest
};

// The regular files below `folder` (hidden names, names ending in 'Z' when packing and all other
// names when reading, -o DIR and the run's manifest each found and counted as skipped), and what
// could not be read there, in path order; `folders` gets every folder read, for the depfile.
void walk_folder(const std::string& folder, const FileIdentity* output_folder,
                 const FileIdentity* manifest, bool packing, std::vector<Found>& found,
                 std::vector<std::string>& folders);

} // namespace zib
