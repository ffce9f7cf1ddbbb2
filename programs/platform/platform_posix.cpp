// The platform layer on POSIX systems (Linux first: renameat2 where the file system has it).
#include "platform.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zib {

// hold_interrupts and release_signals use the raw bytes of HeldSignals::saved as a sigset_t, so
// that platform.h need not name the type. A system whose mask is larger or more strictly aligned
// must fail here, when compiled.
static_assert(sizeof(sigset_t) <= sizeof(HeldSignals::saved), "a signal mask fits");
static_assert(alignof(sigset_t) <= 8, "a signal mask fits");

static FileKind kind_of(mode_t mode) {
    if (S_ISREG(mode)) return FileKind::regular;
    if (S_ISDIR(mode)) return FileKind::folder;
    if (S_ISLNK(mode)) return FileKind::link;
    if (S_ISCHR(mode)) return FileKind::character_device;
    if (S_ISBLK(mode)) return FileKind::block_device;
    if (S_ISFIFO(mode)) return FileKind::fifo;
    if (S_ISSOCK(mode)) return FileKind::socket;
    return FileKind::other;
}

static FileIdentity identity_in(const struct stat& status) {
    return {static_cast<uint64_t>(status.st_dev), static_cast<uint64_t>(status.st_ino)};
}

// The layer's FileInfo from what a stat call filled; true when the call succeeded.
static bool described(int call_result, const struct stat& status, FileInfo& info) {
    // A failed call leaves `info` untouched and errno as the stat call set it.
    if (call_result != 0) return false;
    info.kind = kind_of(status.st_mode);
    info.size = static_cast<int64_t>(status.st_size);
    // One number of nanoseconds: 5 seconds and 250 nanoseconds give 5000000250.
    info.modified =
        static_cast<int64_t>(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
    // The mask drops the file type that st_mode also carries: 0100644 becomes 0644.
    info.permissions = static_cast<uint32_t>(status.st_mode & 07777);
    info.owner = static_cast<uint32_t>(status.st_uid);
    info.group = static_cast<uint32_t>(status.st_gid);
    info.identity = identity_in(status);
    return true;
}

bool look_at_name(const char* path, FileInfo& info) {
    struct stat status {};
    return described(::fstatat(AT_FDCWD, path, &status, AT_SYMLINK_NOFOLLOW), status, info);
}

bool look_through_name(const char* path, FileInfo& info) {
    struct stat status {};
    return described(::stat(path, &status), status, info);
}

bool list_folder(const char* folder, bool (*visit)(const char* name, void* context),
                 void* context) {
    DIR* listing = ::opendir(folder);
    if (!listing) return false;
    while (const dirent* entry = ::readdir(listing))
        if (!visit(entry->d_name, context)) break;
    ::closedir(listing);
    return true;
}

int open_folder(const char* path) {
    return ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

int open_folder_in(int folder, const char* name) {
    // With O_NOFOLLOW a link at `name` makes the open fail, where open_folder would go through it.
    return ::openat(folder, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

bool look_in_folder(int folder, const char* name, bool through_links, FileInfo& info) {
    struct stat status {};
    return described(::fstatat(folder, name, &status, through_links ? 0 : AT_SYMLINK_NOFOLLOW),
                     status, info);
}

bool list_open_folder(int folder, bool (*visit)(const char* name, void* context), void* context) {
    // On success the listing owns `folder` and closedir closes it, so the caller must not use or
    // close the descriptor again. On failure it is still open and is closed here, with errno kept
    // across the close.
    DIR* listing = ::fdopendir(folder);
    if (!listing) {
        int error = errno;
        ::close(folder);
        errno = error;
        return false;
    }
    for (;;) {
        // readdir answers null both at the end and on an error, and only errno tells them apart.
        // It is cleared before each read because `visit` may have left a value there.
        errno = 0;
        const dirent* entry = ::readdir(listing);
        if (!entry || !visit(entry->d_name, context)) break;
    }
    int error = errno;
    ::closedir(listing);
    errno = error;
    return error == 0;
}

bool look_at_descriptor(int descriptor, FileInfo& info) {
    struct stat status {};
    return described(::fstat(descriptor, &status), status, info);
}

bool resolve_name(const char* path, char* resolved, std::size_t size) {
    char* found = ::realpath(path, nullptr);
    if (!found) return false;
    // Strictly less, to leave room for the terminating zero: a name of 10 characters needs a
    // `size` of at least 11.
    bool fits = std::strlen(found) < size;
    if (fits) std::strcpy(resolved, found);
    std::free(found);
    if (!fits) errno = ENAMETOOLONG;
    return fits;
}

bool may_write(const char* path) {
    return ::access(path, W_OK) == 0;
}

bool identity_of_name(const char* path, FileIdentity& identity) {
    FileInfo info;
    // On failure `identity` keeps its old value, so a caller must go by the answer.
    if (!look_through_name(path, info)) return false;
    identity = info.identity;
    return true;
}

std::size_t folder_part_length(const char* name) {
    const char* slash = std::strrchr(name, '/');
    // "a/b/c.txt" has its last slash at index 3 and gives 4, "/x" gives 1 and "x" gives 0.
    return slash ? static_cast<std::size_t>(slash - name + 1) : 0;
}

std::string name_key(const std::string& name) {
    return name;
}

bool opens_as_listed(const char*) {
    return true;
}

void expand_wildcards(int&, char**&, OptionArguments, ExpandedArguments&) {}

bool make_folders(const char* path) {
    std::string name = path;
    // Each folder on the way, from the first below the root to the whole name.
    for (std::size_t end = name.find_first_not_of('/'); end != std::string::npos;) {
        // For "/a//b" the rounds make "/a" and then "/a//b", as runs of slashes are skipped
        // between parts. A trailing slash adds no round, and "" or "/" has none at all, which
        // leaves the answer to the stat below.
        end = name.find('/', end);
        std::string folder = name.substr(0, end);
        // EEXIST is no failure: the folder may have been there before, or another process may have
        // just made it. A plain file in the way gives EEXIST too, and is caught by the next mkdir
        // or by the last check.
        if (mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST) return false;
        if (end != std::string::npos) end = name.find_first_not_of('/', end);
    }
    struct stat info {};
    if (stat(path, &info) != 0) return false;
    if (S_ISDIR(info.st_mode)) return true;
    errno = ENOTDIR;
    return false;
}

std::FILE* open_stream(const char* path, const char* mode) {
    return std::fopen(path, mode);
}

std::FILE* binary_standard_output() {
    return stdout;
}

int binary_standard_input() {
    return STDIN_FILENO;
}

// In $TMPDIR, else /tmp; a name of its own where the file system has no unnamed files.
std::FILE* unnamed_temporary_stream() {
    const char* folder = std::getenv("TMPDIR");
    if (!folder || !*folder) folder = "/tmp";
    // O_TMPFILE takes the folder's name and makes a file in it that has no name, so nothing is
    // left behind even if the process is killed.
    int fd = ::open(folder, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0) {
        // mkostemp writes the name it chose over the six X's, so the string must be writable. The
        // name is unlinked at once, and the file lives on until its descriptor is closed.
        std::string name = std::string(folder) + "/.zib-XXXXXX";
        fd = ::mkostemp(name.data(), O_CLOEXEC);
        if (fd >= 0) ::unlink(name.c_str());
    }
    if (fd < 0) return nullptr;
    std::FILE* stream = ::fdopen(fd, "w+b");
    if (!stream) ::close(fd);
    return stream;
}

bool rewind_descriptor(int descriptor) {
    return ::lseek(descriptor, 0, SEEK_SET) == 0;
}

void use_utf8_console() {}

int open_for_reading(const char* path) {
    int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    // O_NONBLOCK was needed only for the open, which would otherwise wait for a FIFO's writer.
    // Left on, it would make reads fail with EAGAIN when no data is there yet.
    if (fd >= 0) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

std::FILE* read_stream_on(int descriptor) {
    // Once this succeeds, fclose closes the descriptor too, so a Descriptor that owns it must be
    // released.
    return ::fdopen(descriptor, "rb");
}

int create_new_file(const char* path) {
    // O_EXCL makes the check and the creation one step, and refuses even a link that leads
    // nowhere. The mode 0666 is cut down by the process's umask.
    return ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
}

int open_existing_emptied(const char* path) {
    // O_TRUNC is left out so that nothing is emptied before fstat has shown a regular file.
    // O_NONBLOCK makes a FIFO without a reader fail at once instead of waiting.
    int fd = ::open(path, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || ::ftruncate(fd, 0) != 0) {
        // For a regular file only ftruncate can have failed, and errno is still its own. `info`
        // starts zeroed, so a failed fstat counts as not regular and gives EINVAL.
        int error = S_ISREG(info.st_mode) ? errno : EINVAL;
        ::close(fd);
        errno = error;
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

std::FILE* write_stream_on(int descriptor) {
    return ::fdopen(descriptor, "wb");
}

int64_t read_descriptor(int descriptor, void* bytes, std::size_t size) {
    return static_cast<int64_t>(::read(descriptor, bytes, size));
}

bool is_terminal(int descriptor) {
    return ::isatty(descriptor) == 1;
}

int descriptor_of(std::FILE* stream) {
    return ::fileno(stream);
}

int duplicate_descriptor(int descriptor) {
    // Both descriptors share one file position, so rewinding one moves the other. A plain dup
    // would lose the close-on-exec flag.
    return ::fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
}

void close_descriptor(int descriptor) {
    // A Descriptor that was moved from or released holds -1, and its destructor still calls this.
    if (descriptor >= 0) ::close(descriptor);
}

bool identity_of(int descriptor, FileIdentity& identity) {
    struct stat info {};
    if (::fstat(descriptor, &info) != 0) return false;
    identity = identity_in(info);
    return true;
}

bool name_is_file(const char* path, const FileIdentity& identity) {
    FileInfo info;
    // A node number is unique only within its device, so both must agree. A link to the file is of
    // kind link and answers false.
    return look_at_name(path, info) && info.kind == FileKind::regular &&
           info.identity.device == identity.device && info.identity.node == identity.node;
}

bool empty_file(int descriptor) {
    return ::ftruncate(descriptor, 0) == 0;
}

// The owner first, as a change of owner clears the set-user-ID bits.
void take_permissions(int descriptor, const FileInfo& model) {
    // Only root may normally give a file to another owner. A refusal is ignored, and the
    // permissions are set all the same.
    if (::geteuid() == 0)
        static_cast<void>(::fchown(descriptor, static_cast<uid_t>(model.owner),
                                   static_cast<gid_t>(model.group)) == 0);
    ::fchmod(descriptor, static_cast<mode_t>(model.permissions));
}

bool rename_replacing(const char* from, const char* to) {
    return std::rename(from, to) == 0;
}

bool rename_not_replacing(const char* from, const char* to) {
    if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return true;
    // These two mean that the file system or the kernel lacks the flag. Other errors, EEXIST among
    // them, are the real answer and go to the caller.
    if (errno != EINVAL && errno != ENOSYS) return false;
    // A file system without the atomic form: look first.
    FileInfo info;
    // look_at_name does not follow links, so a link that leads nowhere also counts as taken.
    if (look_at_name(to, info)) {
        errno = EEXIST;
        return false;
    }
    return rename_replacing(from, to);
}

void remove_name(const char* path) {
    ::unlink(path);
}

bool random_bytes(unsigned char* bytes, std::size_t count) {
    // GRND_NONBLOCK fails instead of waiting while the system's pool is not yet ready, and a short
    // count is a failure too.
    return ::getrandom(bytes, count, GRND_NONBLOCK) == static_cast<ssize_t>(count);
}

unsigned long process_number() {
    return static_cast<unsigned long>(::getpid());
}

// The signals that end a run early at the user's wish: Ctrl-C, Ctrl-\, a kill, a lost terminal.
constexpr int INTERRUPTS[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

static sigset_t interrupt_set() {
    sigset_t set;
    sigemptyset(&set);
    for (int signal : INTERRUPTS)
        sigaddset(&set, signal);
    return set;
}

void hold_interrupts(HeldSignals& held) {
    sigset_t set = interrupt_set();
    ::pthread_sigmask(SIG_BLOCK, &set, reinterpret_cast<sigset_t*>(held.saved));
}

// Puts the whole earlier mask back instead of unblocking the set, so holds can nest: an inner
// release leaves the outer hold in force. Releases must therefore run in the reverse order of the
// holds. A signal that came meanwhile stayed pending and is delivered once unblocked.
void release_signals(const HeldSignals& held) {
    ::pthread_sigmask(SIG_SETMASK, reinterpret_cast<const sigset_t*>(held.saved), nullptr);
}

void catch_interrupts(void (*handler)(int)) {
    // Zeroed flags leave out SA_RESTART, so a read that a signal interrupts can return EINTR to
    // the program instead of starting again.
    struct sigaction action {};
    action.sa_handler = handler;
    action.sa_mask = interrupt_set(); // one handler at a time
    for (int signal : INTERRUPTS) {
        // This first call only asks for the present disposition and changes nothing.
        struct sigaction previous {};
        if (::sigaction(signal, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN)
            continue;
        ::sigaction(signal, &action, nullptr);
    }
}

void make_failed_writes_errors() {
    struct sigaction action {};
    // With the signals ignored, the write itself fails with EPIPE or EFBIG.
    action.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &action, nullptr);
    ::sigaction(SIGXFSZ, &action, nullptr);
}

void end_by_signal(int signal) {
    // Of the INTERRUPTS, SIGQUIT alone writes a core file by default; the zeroed limit prevents
    // it.
    if (signal == SIGQUIT) {
        struct rlimit no_core {};
        ::setrlimit(RLIMIT_CORE, &no_core);
    }
    // The order matters: the default action must be back before the signal is raised, or the
    // handler would run again. The signal is blocked while its own handler runs, so without the
    // unblocking raise would only leave it pending and the process would end with status 1.
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    ::sigaction(signal, &action, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    ::raise(signal);
    ::_exit(1); // not reached: the signal ends the process
}

// _exit runs no atexit functions and flushes no streams, neither of which a signal handler may do;
// output still buffered is lost.
void end_now(int status) {
    ::_exit(status);
}

} // namespace zib
