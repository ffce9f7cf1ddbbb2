// Temporary output files renamed into place.
#include "output_file.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The folder part of `name`, with its closing slash ("" for a name in the current folder).
std::size_t folder_length(const char* name) {
    const char* slash = std::strrchr(name, '/');
    // The added 1 keeps the slash: "out/a.zib" gives 4, so the first 4 characters are "out/".
    return slash ? static_cast<std::size_t>(slash - name + 1) : 0;
}

mode_t new_file_mode() {
    // The mask can only be read by setting it, so it goes to 0 for a moment and is put back at
    // once. With mask 022 the result is 0644; mkstemp alone would leave the file at 0600.
    mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

bool rename_without_replacing(const char* from, const char* to) {
    if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return true;
    // Only these two errors mean that the flag is not supported. Others, such as EEXIST, are the
    // final answer and stay in errno for the caller.
    if (errno != EINVAL && errno != ENOSYS) return false;
    // A file system without the atomic form: look first.
    struct stat info {};
    // lstat does not follow links, so a symbolic link that leads nowhere still counts as a taken
    // name.
    if (::lstat(to, &info) == 0) {
        errno = EEXIST;
        return false;
    }
    return std::rename(from, to) == 0;
}

} // namespace

bool open_pending_output(PendingOutput& output, const char* name) {
    std::size_t folder = folder_length(name);
    // Same folder as the target, because rename cannot move a file across file systems:
    // "out/a.wav" gives "out/.unzib-XXXXXX".
    int written = std::snprintf(output.temporary_name, sizeof output.temporary_name,
                                "%.*s.unzib-XXXXXX", static_cast<int>(folder), name);
    if (written < 0 || static_cast<std::size_t>(written) >= sizeof output.temporary_name ||
        std::strlen(name) >= sizeof output.final_name) {
        // An empty temporary_name means that there is nothing to remove, which
        // discard_pending_output relies on.
        output.temporary_name[0] = '\0';
        errno = ENAMETOOLONG;
        return false;
    }
    std::strcpy(output.final_name, name);
    int fd = ::mkstemp(output.temporary_name);
    if (fd < 0) {
        output.temporary_name[0] = '\0';
        return false;
    }
    ::fchmod(fd, new_file_mode());
    output.file.reset(::fdopen(fd, "wb"));
    if (!output.file) {
        // Closing and removing may change errno, so the cause is kept across them. No stream took
        // over fd, so it is closed here.
        int error = errno;
        ::close(fd);
        discard_pending_output(output);
        errno = error;
        return false;
    }
    return true;
}

bool commit_pending_output(PendingOutput& output, bool replace) {
    // Closed before the rename, so that a failure to write the last buffered bytes still leaves
    // the old file in place.
    if (!close_written(output.file)) {
        int error = errno ? errno : EIO;
        discard_pending_output(output);
        errno = error;
        return false;
    }
    bool renamed = replace ? std::rename(output.temporary_name, output.final_name) == 0
                           : rename_without_replacing(output.temporary_name, output.final_name);
    if (!renamed) {
        int error = errno;
        discard_pending_output(output);
        errno = error;
        return false;
    }
    // The file now bears its final name; clearing this keeps a later discard from removing
    // anything.
    output.temporary_name[0] = '\0';
    return true;
}

void discard_pending_output(PendingOutput& output) {
    output.file.reset();
    if (output.temporary_name[0]) std::remove(output.temporary_name);
    output.temporary_name[0] = '\0';
}

bool replace_extension(char* target, std::size_t size, const char* name, const char* extension) {
    const char* base = name + folder_length(name);
    const char* dot = std::strrchr(base, '.');
    // The dot is sought behind the last slash only, and a leading dot starts a name, not an
    // extension. With ".WAV", "a.b/c" becomes "a.b/c.WAV" and ".x" becomes ".x.WAV".
    std::size_t keep =
        dot && dot != base ? static_cast<std::size_t>(dot - name) : std::strlen(name);
    int written = std::snprintf(target, size, "%.*s%s", static_cast<int>(keep), name, extension);
    return written >= 0 && static_cast<std::size_t>(written) < size;
}
