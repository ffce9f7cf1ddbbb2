// Walking a folder given with -r: folders opened relative to the open folder that holds them.
#include "folder_walk.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <utility>

namespace zib {

std::string joined(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

namespace {

// A name that is its own output: every output of packing has one, so a walk leaves them out.
bool own_output_name(const std::string& name) {
    return !name.empty() && name.back() == 'Z';
}

bool same_identity(const FileIdentity& identity, const FileIdentity* other) {
    return other && identity.device == other->device && identity.node == other->node;
}

// A walk below one folder given with -r. Folders are opened relative to the open folder that
// holds them, so that no path grows too long to be walked; every name is its own path as
// found (a link is not resolved), and what cannot be read is one refusal, the walk going on.
struct Walk {
    std::string top;                   // the folder as given
    const FileIdentity* output_folder; // -o DIR, not entered; may be null
    const FileIdentity* manifest;      // pack --manifest FILE, never an input; may be null
    bool packing;                      // pack takes what is not packed, the others what is
    std::vector<Found>& found;
    std::vector<std::string>& folders; // every folder read, for the depfile
};

// Why a walk leaves out the file `name`, or empty when it takes it: packing leaves out names
// ending in 'Z', which every packed output has, and the others every other name.
std::string walk_skip(const Walk& walk, const std::string& name) {
    if (walk.packing == own_output_name(name))
        return walk.packing ? "its name ends in Z, as packed files' do"
                            : "its name does not end in Z, as packed files' do";
    return {};
}

void refuse(Walk& walk, const std::string& relative, const std::string& what) {
    walk.found.push_back(
        {joined(walk.top, relative), relative, what + std::strerror(errno), {}, -1});
}

// What a walk leaves out on purpose, counted as skipped and named with -v.
void skip(Walk& walk, const std::string& relative, const std::string& why) {
    walk.found.push_back({joined(walk.top, relative), relative, {}, why, -1});
}

void walk_into(Walk& walk, Descriptor folder, const std::string& relative);

// One name of a folder: a file becomes an input, a folder is walked, a link to a regular file
// is an input under its own name; a link to a folder is not entered.
void walk_entry(Walk& walk, int folder_fd, const std::string& name, const std::string& relative) {
    // The inputs are opened by their names later, and such a name would open another file.
    if (!opens_as_listed(name.c_str())) {
        walk.found.push_back({joined(walk.top, relative),
                              relative,
                              "its name ends in a dot or a space, which this system cannot open "
                              "by its name; left out",
                              {},
                              -1});
        return;
    }
    FileInfo info;
    if (!look_in_folder(folder_fd, name.c_str(), false, info))
        return refuse(walk, relative, "cannot open: ");
    if (info.kind == FileKind::link) {
        if (!look_in_folder(folder_fd, name.c_str(), true, info))
            return refuse(walk, relative, "a symbolic link that cannot be followed: ");
        if (info.kind != FileKind::regular) return;
    } else if (info.kind == FileKind::folder) {
        Descriptor folder(open_folder_in(folder_fd, name.c_str()));
        if (!folder) return refuse(walk, relative, "cannot read the folder: ");
        FileIdentity identity{};
        if (identity_of(folder.fd, identity) && same_identity(identity, walk.output_folder))
            return skip(walk, relative, "it is the output folder (-o)");
        return walk_into(walk, std::move(folder), relative);
    } else if (info.kind != FileKind::regular) {
        return;
    }
    if (same_identity(info.identity, walk.manifest))
        return skip(walk, relative, "it is the manifest that this run writes");
    walk.found.push_back({joined(walk.top, relative), relative, {}, walk_skip(walk, name), -1});
}

// Keeps a name of a folder but "." and "..".
bool keep_name(const char* name, void* names) {
    std::string_view word(name);
    if (word != "." && word != "..") static_cast<std::vector<std::string>*>(names)->push_back(name);
    return true;
}

// A hidden name (a dot first): a walk leaves it out, a folder with all below it, and counts it
// as skipped, so that -v tells what was not taken and why.
void skip_hidden(Walk& walk, const std::string& relative) {
    walk.found.push_back(
        {joined(walk.top, relative), relative, {}, "a hidden name, which a walk leaves out", -1});
}

// Walks the open folder `folder`, `relative` below the top.
void walk_into(Walk& walk, Descriptor folder, const std::string& relative) {
    // A second descriptor to open the names by, as the listing closes its own.
    Descriptor names_fd(duplicate_descriptor(folder.fd));
    walk.folders.push_back(relative.empty() ? walk.top : joined(walk.top, relative));
    std::vector<std::string> names;
    if (!list_open_folder(folder.release(), keep_name, &names))
        refuse(walk, relative, "cannot read the folder: ");
    if (!names_fd) return;
    for (const std::string& name : names) {
        std::string below = relative.empty() ? name : relative + "/" + name;
        if (name[0] == '.')
            skip_hidden(walk, below);
        else
            walk_entry(walk, names_fd.fd, name, below);
    }
}

} // namespace

// The regular files below `folder`, and what could not be read there, in path order.
void walk_folder(const std::string& folder, const FileIdentity* output_folder,
                 const FileIdentity* manifest, bool packing, std::vector<Found>& found,
                 std::vector<std::string>& folders) {
    std::vector<Found> files;
    Walk walk{folder, output_folder, manifest, packing, files, folders};
    Descriptor fd(open_folder(folder.c_str()));
    if (!fd) {
        found.push_back({folder,
                         folder,
                         std::string("cannot read the folder: ") + std::strerror(errno),
                         {},
                         -1});
        return;
    }
    walk_into(walk, std::move(fd), "");
    std::sort(files.begin(), files.end(),
              [](const Found& a, const Found& b) { return a.path < b.path; });
    found.insert(found.end(), files.begin(), files.end());
}

} // namespace zib
