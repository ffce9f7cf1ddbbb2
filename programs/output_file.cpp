// Outputs renamed into place when complete, written directly into devices and FIFOs, and removed
// when a signal interrupts the run.
#include "output_file.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

namespace zib {

namespace {

// The temporary files to remove when a signal ends the run, one slot per thread that writes an
// output. A signal handler reaches nothing but process-wide storage, so this is the programs' one
// piece of it. A slot's name is written while the slot is idle and the signals are held in the
// writing thread. The handler may run in any other thread, even while a file is being created:
// it first says that the run is ending, so that no file is created after it looks, then waits for
// creations under way and removes every file in the table.
// The states and the names lie apart and start as zeros, so that the names take memory only
// when a slot is used.
enum SlotState : int { SLOT_IDLE, SLOT_CREATING, SLOT_WRITTEN };
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler reads the states");
constinit std::atomic<int> slot_states[OUTPUT_SLOTS]{};
constinit char slot_paths[OUTPUT_SLOTS][PATH_MAX]{};
constinit std::atomic<bool> run_ending{false};

constexpr int INTERRUPTS[] = {SIGINT, SIGTERM, SIGHUP};

void on_interrupt(int) {
    run_ending.store(true);
    for (int slot = 0; slot < OUTPUT_SLOTS; ++slot) {
        int state;
        while ((state = slot_states[slot].load()) == SLOT_CREATING) {
        }
        if (state == SLOT_WRITTEN) ::unlink(slot_paths[slot]);
    }
    ::_exit(1);
}

// Puts `path` in the slot before the file is made; false when a signal is ending the run.
bool begin_creating(int slot, const char* path) {
    slot_states[slot].store(SLOT_IDLE);
    std::strcpy(slot_paths[slot], path);
    slot_states[slot].store(SLOT_CREATING);
    if (!run_ending.load()) return true;
    slot_states[slot].store(SLOT_IDLE);
    return false;
}

void end_creating(int slot, bool created) {
    slot_states[slot].store(created ? SLOT_WRITTEN : SLOT_IDLE);
}

void disarm_slot(int slot) {
    slot_states[slot].store(SLOT_IDLE);
}

sigset_t interrupt_set() {
    sigset_t set;
    sigemptyset(&set);
    for (int signal : INTERRUPTS)
        sigaddset(&set, signal);
    return set;
}

// Holds the interrupts in this thread while a temporary file and its name change together.
struct HeldInterrupts {
    sigset_t previous;
    HeldInterrupts() {
        sigset_t set = interrupt_set();
        ::pthread_sigmask(SIG_BLOCK, &set, &previous);
    }
    ~HeldInterrupts() { ::pthread_sigmask(SIG_SETMASK, &previous, nullptr); }
    HeldInterrupts(const HeldInterrupts&) = delete;
    HeldInterrupts& operator=(const HeldInterrupts&) = delete;
};

// The folder part of `name`, with its closing slash (0 for a name in the current folder).
std::size_t folder_length(const char* name) {
    const char* slash = std::strrchr(name, '/');
    return slash ? static_cast<std::size_t>(slash - name + 1) : 0;
}

OutputPlace place_of(mode_t mode) {
    if (S_ISREG(mode)) return OutputPlace::regular_file;
    if (S_ISCHR(mode) || S_ISFIFO(mode)) return OutputPlace::stream;
    if (S_ISDIR(mode)) return OutputPlace::folder;
    return OutputPlace::unsupported;
}

// Six letters and digits for a temporary name: random, or made of the process and the attempt
// when no randomness is to be had; O_EXCL guards against a clash either way.
void random_tail(char* tail, int attempt) {
    constexpr char LETTERS[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    unsigned char noise[6] = {};
    if (::getrandom(noise, sizeof noise, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof noise)) {
        unsigned long seed =
            static_cast<unsigned long>(::getpid()) * 100 + static_cast<unsigned>(attempt);
        for (unsigned char& byte : noise) {
            byte = static_cast<unsigned char>(seed % 62);
            seed /= 62;
        }
    }
    for (std::size_t i = 0; i < sizeof noise; ++i)
        tail[i] = LETTERS[noise[i] % (sizeof LETTERS - 1)];
    tail[sizeof noise] = '\0';
}

// Creates ".PREFIX-XXXXXX" beside `target`, as a new file is created, so that the umask and the
// folder's default permissions apply, with its name in `slot` of the interrupt table from before
// it exists: a signal that another thread takes meanwhile finds it. The descriptor, or -1 with
// errno set; the caller holds the interrupts.
int create_temporary(char (&path)[PATH_MAX], const char* target, const char* prefix, int slot) {
    std::size_t folder = folder_length(target);
    for (int attempt = 0; attempt < 100; ++attempt) {
        char tail[7];
        random_tail(tail, attempt);
        int written = std::snprintf(path, sizeof path, "%.*s.%s-%s", static_cast<int>(folder),
                                    target, prefix, tail);
        if (written < 0 || static_cast<std::size_t>(written) >= sizeof path) {
            errno = ENAMETOOLONG;
            break;
        }
        if (!begin_creating(slot, path)) {
            errno = EINTR;
            return -1;
        }
        int fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        int error = errno;
        end_creating(slot, fd >= 0);
        if (fd >= 0) return fd;
        errno = error;
        if (error != EEXIST) return -1;
    }
    return -1;
}

// A replaced file's permission bits stay; run as root, also its owner and group (first, as a
// change of owner clears the set-user-ID bits).
void keep_permissions(int fd, const struct stat& replaced) {
    if (::geteuid() == 0) static_cast<void>(::fchown(fd, replaced.st_uid, replaced.st_gid) == 0);
    ::fchmod(fd, replaced.st_mode & 07777);
}

bool rename_without_replacing(const char* from, const char* to) {
    if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    // A file system without the atomic form: look first.
    struct stat info {};
    if (::lstat(to, &info) == 0) {
        errno = EEXIST;
        return false;
    }
    return std::rename(from, to) == 0;
}

// Removes the temporary file and forgets its name; the caller holds the interrupts.
void remove_temporary(OutputFile& output) {
    if (output.temporary_path[0]) ::unlink(output.temporary_path);
    output.temporary_path[0] = '\0';
    disarm_slot(output.slot);
}

} // namespace

bool find_output_target(OutputTarget& target, const char* name) {
    target = OutputTarget{};
    if (std::strlen(name) >= sizeof target.path) {
        errno = ENAMETOOLONG;
        return false;
    }
    std::strcpy(target.path, name);
    struct stat link {};
    if (::lstat(name, &link) != 0) return true; // a folder on the way that fails shows on creation
    if (S_ISLNK(link.st_mode)) {
        char resolved[PATH_MAX];
        if (!::realpath(name, resolved) || ::stat(resolved, &target.existing) != 0) {
            target.place = OutputPlace::dangling_link;
            return true;
        }
        std::strcpy(target.path, resolved);
    } else {
        target.existing = link;
    }
    target.place = place_of(target.existing.st_mode);
    return true;
}

OutputFile::~OutputFile() {
    discard_output_file(*this);
}

bool open_output_file(OutputFile& output, const OutputTarget& target, const char* prefix) {
    discard_output_file(output);
    if (output.slot < 0 || output.slot >= OUTPUT_SLOTS) {
        errno = EINVAL;
        return false;
    }
    std::strcpy(output.final_path, target.path);
    switch (target.place) {
    case OutputPlace::stream:
        output.stream = open_file(target.path, "wb");
        return static_cast<bool>(output.stream);
    case OutputPlace::folder:
        errno = EISDIR;
        return false;
    case OutputPlace::dangling_link:
        errno = ENOENT;
        return false;
    case OutputPlace::unsupported:
        errno = EINVAL;
        return false;
    case OutputPlace::new_file:
    case OutputPlace::regular_file:
        break;
    }
    int fd = -1;
    {
        HeldInterrupts held;
        fd = create_temporary(output.temporary_path, target.path, prefix, output.slot);
        if (fd < 0) {
            output.temporary_path[0] = '\0';
            return false;
        }
    }
    if (target.place == OutputPlace::regular_file) keep_permissions(fd, target.existing);
    output.stream.reset(::fdopen(fd, "wb"));
    if (!output.stream) {
        int error = errno;
        ::close(fd);
        discard_output_file(output);
        errno = error;
        return false;
    }
    return true;
}

const char* written_path(const OutputFile& output) {
    return output.temporary_path[0] ? output.temporary_path : output.final_path;
}

bool commit_output_file(OutputFile& output, bool replace) {
    if (output.stream) {
        errno = 0;
        if (!close_written(output.stream)) {
            int error = errno ? errno : EIO;
            discard_output_file(output);
            errno = error;
            return false;
        }
    }
    if (!output.temporary_path[0]) return true;
    HeldInterrupts held;
    bool renamed = replace ? std::rename(output.temporary_path, output.final_path) == 0
                           : rename_without_replacing(output.temporary_path, output.final_path);
    int error = errno;
    if (renamed) {
        output.temporary_path[0] = '\0';
        disarm_slot(output.slot);
    } else {
        remove_temporary(output);
    }
    errno = error;
    return renamed;
}

void discard_output_file(OutputFile& output) {
    output.stream.reset();
    if (!output.temporary_path[0]) return;
    HeldInterrupts held;
    remove_temporary(output);
}

void remove_output_on_interrupt() {
    struct sigaction action {};
    action.sa_handler = on_interrupt;
    action.sa_mask = interrupt_set(); // one handler at a time
    for (int signal : INTERRUPTS) {
        struct sigaction previous {};
        if (::sigaction(signal, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN)
            continue;
        ::sigaction(signal, &action, nullptr);
    }
}

} // namespace zib
