// Listing the jobs of a run: walking folders, naming outputs, refusing clashes before any work.
#include "job_list.h"

#include "output_file.h"
#include "run_support.h"
#include "sound_convert.h"

#include <zib.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace zib {

namespace fs = std::filesystem;

namespace {

std::string upper_case(std::string_view text) {
    std::string upper(text);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return upper;
}

// The extension of the last component, without its dot; empty when there is none.
std::string_view extension_of(std::string_view name) {
    std::size_t slash = name.rfind('/');
    std::string_view base = slash == std::string_view::npos ? name : name.substr(slash + 1);
    std::size_t dot = base.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return {};
    return base.substr(dot + 1);
}

std::string joined(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

std::string base_name(const std::string& path) {
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

struct Found {
    std::string path;     // as opened and shown
    std::string relative; // below the folder given with -r, or the base name
    std::string refusal;  // a folder that cannot be read
};

// A name that is its own output: every output of packing has one, so a walk leaves them out.
bool own_output_name(const std::string& name) {
    return !name.empty() && name.back() == 'Z';
}

bool same_identity(const struct stat& info, const struct stat* other) {
    return other && info.st_dev == other->st_dev && info.st_ino == other->st_ino;
}

// A walk below one folder given with -r. Folders are opened relative to the open folder that
// holds them, so that no path grows too long to be walked; every name is its own path as
// found (a link is not resolved), and what cannot be read is one refusal, the walk going on.
struct Walk {
    std::string top;                  // the folder as given
    const struct stat* output_folder; // -o DIR, not entered; may be null
    std::vector<Found>& found;
};

void refuse(Walk& walk, const std::string& relative, const std::string& what) {
    walk.found.push_back({joined(walk.top, relative), relative, what + std::strerror(errno)});
}

void walk_into(Walk& walk, int folder_fd, const std::string& relative);

// One name of a folder: a file becomes an input, a folder is walked, a link to a regular file
// is an input under its own name; a link to a folder is not entered.
void walk_entry(Walk& walk, int folder_fd, const std::string& name, const std::string& relative) {
    struct stat info {};
    if (::fstatat(folder_fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return refuse(walk, relative, "cannot open: ");
    if (S_ISLNK(info.st_mode)) {
        if (::fstatat(folder_fd, name.c_str(), &info, 0) != 0)
            return refuse(walk, relative, "a symbolic link that cannot be followed: ");
        if (!S_ISREG(info.st_mode)) return;
    } else if (S_ISDIR(info.st_mode)) {
        if (same_identity(info, walk.output_folder)) return;
        int fd = ::openat(folder_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) return refuse(walk, relative, "cannot read the folder: ");
        return walk_into(walk, fd, relative);
    } else if (!S_ISREG(info.st_mode)) {
        return;
    }
    if (!own_output_name(name)) walk.found.push_back({joined(walk.top, relative), relative, {}});
}

// Walks the open folder `folder_fd` (closed on return), `relative` below the top.
void walk_into(Walk& walk, int folder_fd, const std::string& relative) {
    DIR* folder = ::fdopendir(folder_fd);
    if (!folder) {
        refuse(walk, relative, "cannot read the folder: ");
        ::close(folder_fd);
        return;
    }
    std::vector<std::string> names;
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(folder);
        if (!entry) break;
        std::string name = entry->d_name;
        if (name[0] != '.') names.push_back(name); // hidden, and "." and ".."
    }
    if (errno != 0) refuse(walk, relative, "cannot read the folder: ");
    for (const std::string& name : names)
        walk_entry(walk, ::dirfd(folder), name, relative.empty() ? name : relative + "/" + name);
    ::closedir(folder);
}

// The regular files below `folder`, and what could not be read there, in path order.
void walk_folder(const std::string& folder, const struct stat* output_folder,
                 std::vector<Found>& found) {
    std::vector<Found> files;
    Walk walk{folder, output_folder, files};
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        found.push_back(
            {folder, folder, std::string("cannot read the folder: ") + std::strerror(errno)});
        return;
    }
    walk_into(walk, fd, "");
    std::sort(files.begin(), files.end(),
              [](const Found& a, const Found& b) { return a.path < b.path; });
    found.insert(found.end(), files.begin(), files.end());
}

JobKind pack_kind(const ZibOptions& options, const std::string& path) {
    switch (options.kind) {
    case KindChoice::sound:
        return is_convertible_extension(extension_of(path)) ? JobKind::convert : JobKind::sound;
    case KindChoice::file:
        return JobKind::file;
    case KindChoice::automatic:
        break;
    }
    return kind_by_name(path);
}

// Whether a packed input holds a packed sound, from its first 44 bytes: a packed sound is told
// by its header alone, a packed file by its length too.
bool looks_like_packed_sound(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    unsigned char head[44];
    ssize_t got = ::read(fd, head, sizeof head);
    ::close(fd);
    zib_info info{};
    return got == static_cast<ssize_t>(sizeof head) &&
           zib_inspect(head, sizeof head, &info) == ZIB_OK && info.kind == ZIB_KIND_SOUND;
}

std::string unpacked_name(const ZibOptions& options, const std::string& path, bool sound) {
    if (!sound) return path + ".unpacked";
    std::string name(path.size() + 8, '\0');
    replace_extension(name.data(), name.size(), path.c_str(), options.raw ? ".SOU" : ".WAV");
    name.resize(std::strlen(name.c_str()));
    return name;
}

// Where the output of `found` goes, beside it or below -o DIR.
std::string output_of(const ZibOptions& options, const Found& found, Job& job) {
    if (options.command == Command::test || options.command == Command::info) return {};
    std::string relative = options.output_folder.empty() ? found.path : found.relative;
    std::string name;
    if (options.command == Command::pack) {
        name = derived_output_name(relative);
    } else {
        job.packed_sound = looks_like_packed_sound(found.path);
        name = unpacked_name(options, relative, job.packed_sound);
    }
    return options.output_folder.empty() ? name : joined(options.output_folder, name);
}

// The inputs that the paths name: files as they are, folders' files with -r.
std::vector<Found> inputs_of(const ZibOptions& options) {
    struct stat output_folder {};
    bool has_output_folder = !options.output_folder.empty() &&
                             ::stat(options.output_folder.c_str(), &output_folder) == 0;
    std::vector<Found> found;
    for (const std::string& path : options.paths) {
        struct stat info {};
        if (options.recursive && ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
            walk_folder(path, has_output_folder ? &output_folder : nullptr, found);
            continue;
        }
        found.push_back({path, base_name(path), {}});
    }
    return found;
}

// What is wrong with an input before it is opened, or empty; `info` is what stat says of it.
std::string input_refusal(const ZibOptions& options, const std::string& path, struct stat& info) {
    if (::stat(path.c_str(), &info) != 0)
        return std::string("cannot open: ") + std::strerror(errno);
    if (S_ISDIR(info.st_mode))
        return options.command == Command::pack ? "is a folder (use -r to pack its files)"
                                                : "is a folder";
    if (!S_ISREG(info.st_mode)) return "not a regular file";
    return {};
}

// Which file an output is, whatever its spelling: the identity (device, inode) of the nearest
// folder on its way that exists, where its links end, and the rest of its name below that.
std::pair<std::pair<uint64_t, uint64_t>, std::string> output_identity(const std::string& output) {
    OutputTarget target;
    fs::path name =
        find_output_target(target, output.c_str()) ? fs::path(target.path) : fs::path(output);
    fs::path rest = name.filename();
    fs::path folder = name.parent_path();
    for (;;) {
        struct stat info {};
        if (::stat(folder.empty() ? "." : folder.c_str(), &info) == 0)
            return {{info.st_dev, info.st_ino}, rest.lexically_normal().string()};
        if (folder.empty() || folder == folder.root_path())
            return {{0, 0}, name.lexically_normal().string()};
        rest = folder.filename() / rest;
        folder = folder.parent_path();
    }
}

} // namespace

JobKind kind_by_name(std::string_view name) {
    std::string extension = upper_case(extension_of(name));
    if (extension == "WAV" || extension == "SND" || extension == "SFR" || extension == "SOU")
        return JobKind::sound;
    if (!extension.empty() && is_convertible_extension(extension)) return JobKind::convert;
    return JobKind::file;
}

JobList list_jobs(const ZibOptions& options) {
    JobList list;
    for (const Found& input : inputs_of(options)) {
        Job job;
        job.input = input.path;
        struct stat info {};
        job.refusal =
            input.refusal.empty() ? input_refusal(options, job.input, info) : input.refusal;
        if (job.refusal.empty()) {
            job.size = static_cast<uint64_t>(info.st_size);
            list.inputs.insert({info.st_dev, info.st_ino});
            job.kind =
                options.command == Command::pack ? pack_kind(options, job.input) : JobKind::packed;
            job.output = output_of(options, input, job);
        }
        list.jobs.push_back(job);
    }

    // Outputs that an input is, or that an earlier job writes, are refused now, whatever the
    // order the jobs run in.
    std::map<std::pair<std::pair<uint64_t, uint64_t>, std::string>, std::string> writers;
    for (Job& job : list.jobs) {
        if (!job.refusal.empty() || job.output.empty()) continue;
        struct stat info {};
        if (::stat(job.output.c_str(), &info) == 0 &&
            list.inputs.count({info.st_dev, info.st_ino})) {
            job.refusal = job.output + " is an input; nothing written";
            continue;
        }
        auto [place, fresh] = writers.emplace(output_identity(job.output), job.input);
        if (!fresh) job.refusal = job.output + " is also the output of " + place->second;
    }
    return list;
}

} // namespace zib
