// The programs' one door to the operating system for files, signals and processes: each call
// is named for what it does, so that another system's implementation can stand beside the
// POSIX one (platform_posix.cpp) and the Windows one (platform_windows.cpp) without
// conditionals in the programs.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#if defined(_WIN32) && !defined(ESTALE)
// A temporary name that no longer leads to the file written under it.
#define ESTALE 116
#endif

namespace zib {

// Room for a path and its terminating zero: Linux's longest, and on Windows far past the 260
// characters of its plain names (longer ones are passed on in the system's long form).
constexpr std::size_t PATH_BUFFER_SIZE = 4096;

// Which file a descriptor or a name stands for.
struct FileIdentity {
    uint64_t device = 0;
    uint64_t node = 0;
};

// The kinds of file the programs tell apart. On Windows a link is a symbolic link or a junction,
// and a socket any handle that is no file on a disk, no character device and no pipe.
enum class FileKind : uint8_t {
    other,
    regular,
    folder,
    link,
    character_device,
    block_device,
    fifo,
    socket,
};

// What the system tells of a file, in the same terms on every system.
struct FileInfo {
    FileKind kind = FileKind::other;
    int64_t size = 0;         // bytes, for a regular file
    int64_t modified = 0;     // the last write, in nanoseconds since 1970, as finely as kept
    uint32_t permissions = 0; // the permission bits (07777), as POSIX sets them
    uint32_t owner = 0;       // the owning user and group, where the system has them
    uint32_t group = 0;
    FileIdentity identity; // which file it is, for a file on a disk
};

// What a name is now, without following a last symbolic link; false when there is nothing.
bool look_at_name(const char* path, FileInfo& info);
// What a name leads to, following links; false when it leads nowhere.
bool look_through_name(const char* path, FileInfo& info);
// Whether a name leads to anything, following links.
bool name_exists(const char* path);
// Calls `visit` with each name in `folder` ("." and ".." too) until it answers false; false when
// the folder cannot be listed.
bool list_folder(const char* folder, bool (*visit)(const char* name, void* context), void* context);
// A folder opened to be walked, by its own descriptor; -1 with errno set.
int open_folder(const char* path);
// The folder `name` in the open folder `folder`, not through a link at `name`; -1 with errno
// set.
int open_folder_in(int folder, const char* name);
// What `name` in the open folder is, through a last link or not; false with errno set.
bool look_in_folder(int folder, const char* name, bool through_links, FileInfo& info);
// Calls `visit` with each name in the open folder ("." and ".." too) until it answers false,
// then closes the folder; false, with errno set, when reading it failed.
bool list_open_folder(int folder, bool (*visit)(const char* name, void* context), void* context);
// What the descriptor is open on.
bool look_at_descriptor(int descriptor, FileInfo& info);

// The name with every link on its way resolved, into `resolved` of `size` bytes.
bool resolve_name(const char* path, char* resolved, std::size_t size);
// Whether the running user may write the existing file.
bool may_write(const char* path);
// Which file a name leads to, following links; false when it leads nowhere.
bool identity_of_name(const char* path, FileIdentity& identity);
// The length of the folder part of `name` with the character that ends it, 0 for a name in the
// current folder: up to the last '/', on Windows also '\' or a drive's "X:".
std::size_t folder_part_length(const char* name);

// `name` (a relative name or a path) as the system tells names apart when it looks one up: on
// Windows in one case and without the dots and spaces that end each part, as "a.txt." opens
// "A.TXT"; elsewhere `name` itself. Two names with one key are one file, or would be.
std::string name_key(const std::string& name);
// Whether a name that a folder's listing gave opens that very entry by its name; false on
// Windows for a name that ends in a dot or a space, which the system strips when it opens it.
bool opens_as_listed(const char* entry);

// Makes the folder `path` and every folder on its way that is missing; false with errno set.
bool make_folders(const char* path);

// Opens a stream with fopen's `mode` on a name of any length.
std::FILE* open_stream(const char* path, const char* mode);
// Standard output, switched to binary for data written through it.
std::FILE* binary_standard_output();
// The descriptor of standard input, switched to binary for data read through it.
int binary_standard_input();
// A stream for reading and writing on a new file in the temporary folder that has no name, or
// loses it as soon as it can: gone once closed. Null with errno set.
std::FILE* unnamed_temporary_stream();
// Sets the descriptor's file position back to the start.
bool rewind_descriptor(int descriptor);
// Which arguments a program never takes as wildcard patterns: those that begin with '-', or
// those of the leading run that begin with '-' or '/' (zibvox's options), or none.
enum class OptionArguments { dash, leading_dash_or_slash, none };
// The program's arguments with their wildcards expanded, where the system's shell leaves that
// to the program (Windows): an argument with '*' or '?' in its last part becomes the names in
// its folder that match it, sorted, without case as the system compares names; one that matches
// nothing stays as it is, for the program to say it cannot open it. Elsewhere they are as given.
// `argc` and `argv` are replaced by the expanded list, which `kept` holds.
struct ExpandedArguments {
    std::vector<std::string> texts;
    std::vector<char*> pointers;
};
void expand_wildcards(int& argc, char**& argv, OptionArguments options, ExpandedArguments& kept);

// Makes the console show and read UTF-8 names, where it has a code page of its own.
void use_utf8_console();

// Opens a file for reading without waiting for a FIFO's writer; the descriptor then reads as
// usual. -1 with errno set.
int open_for_reading(const char* path);
// The descriptor as a buffered binary stream for reading, or null (the descriptor stays open).
std::FILE* read_stream_on(int descriptor);

// Makes a new file that was not there (never through a link), with the permissions a new file
// gets; the descriptor, or -1 with errno set (EEXIST when the name is taken).
int create_new_file(const char* path);
// Opens an existing regular file for writing, emptied, without following a link at its name;
// -1 with errno set.
int open_existing_emptied(const char* path);
// The descriptor as a buffered binary stream for writing, or null (the descriptor stays open).
std::FILE* write_stream_on(int descriptor);
// Reads at most `size` bytes from the descriptor: the count read, 0 at the end, -1 with errno
// set (EINTR when a signal came first).
int64_t read_descriptor(int descriptor, void* bytes, std::size_t size);
// Whether the descriptor is open on a terminal (a console on Windows).
bool is_terminal(int descriptor);
// The descriptor under a stream.
int descriptor_of(std::FILE* stream);
// A second descriptor for the same open file, or -1.
int duplicate_descriptor(int descriptor);
void close_descriptor(int descriptor);

// A descriptor and the duty to close it: closed when its owner goes, handed on by moving, never
// copied (`release` gives it up to a call that closes it itself). -1 holds none.
struct Descriptor {
    int fd = -1;

    Descriptor() = default;
    explicit Descriptor(int descriptor) : fd(descriptor) {}
    Descriptor(Descriptor&& other) noexcept : fd(std::exchange(other.fd, -1)) {}
    Descriptor& operator=(Descriptor&& other) noexcept {
        if (this != &other) {
            close_descriptor(fd);
            fd = std::exchange(other.fd, -1);
        }
        return *this;
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() { close_descriptor(fd); }

    explicit operator bool() const { return fd >= 0; }
    int release() { return std::exchange(fd, -1); }
};

bool identity_of(int descriptor, FileIdentity& identity);
// Whether `path` itself (not what a link there leads to) is the regular file `identity`.
bool name_is_file(const char* path, const FileIdentity& identity);
// The length of the regular file open on the descriptor; false for anything else.
bool length_of(int descriptor, int64_t& length);
// Cuts the file open on the descriptor to nothing.
bool empty_file(int descriptor);
// Gives the file the permission bits of `model` and, when the run has the right, its owner and
// group.
void take_permissions(int descriptor, const FileInfo& model);

bool rename_replacing(const char* from, const char* to);
// EEXIST when `to` is taken.
bool rename_not_replacing(const char* from, const char* to);
// Removes a name; safe to call from a signal handler.
void remove_name(const char* path);

// Six bytes of randomness, or false when none is to be had now.
bool random_bytes(unsigned char* bytes, std::size_t count);
// A number of this process, for names that must differ from those of other processes.
unsigned long process_number();

// A set of signals held in the calling thread.
struct HeldSignals {
    alignas(8) unsigned char saved[128]; // the mask before, as the system keeps it
};
// Holds every interrupt in the calling thread until `release_signals`.
void hold_interrupts(HeldSignals& held);
void release_signals(const HeldSignals& held);

// Calls `handler` for every interrupt that was not ignored when the program started (nohup and
// background jobs ignore some), with the others held while it runs.
void catch_interrupts(void (*handler)(int));
// Writes that cannot go anywhere (a closed pipe, a file-size limit) fail with an error instead of
// ending the process.
void make_failed_writes_errors();
// Ends the process as `signal` would have ended it had it not been caught, from a handler: the
// shell sees the signal. No core file is written for a run that has already cleaned up.
[[noreturn]] void end_by_signal(int signal);
// Ends the process at once with `status`, from a handler.
[[noreturn]] void end_now(int status);

} // namespace zib
