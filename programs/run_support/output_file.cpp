// Outputs renamed into place when complete, written directly into devices and FIFOs, and removed
// when a signal interrupts the run.
#include "output_file.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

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
constinit char slot_paths[OUTPUT_SLOTS][PATH_BUFFER_SIZE]{};
constinit std::atomic<bool> run_ending{false};
constinit std::atomic<int> interrupt_end{static_cast<int>(InterruptEnd::status_1)};

void on_interrupt(int signal) {
    run_ending.store(true);
    for (int slot = 0; slot < OUTPUT_SLOTS; ++slot) {
        int state;
        while ((state = slot_states[slot].load()) == SLOT_CREATING) {
        }
        if (state == SLOT_WRITTEN) remove_name(slot_paths[slot]);
    }
    if (interrupt_end.load() == static_cast<int>(InterruptEnd::by_signal)) end_by_signal(signal);
    end_now(1);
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

// Holds the interrupts in this thread while a temporary file and its name change together.
struct HeldInterrupts {
    HeldSignals held;
    bool holding = true;
    HeldInterrupts() { hold_interrupts(held); }
    ~HeldInterrupts() {
        if (holding) release_signals(held);
    }
    // Keeps them held to the program's end.
    void keep() { holding = false; }
    HeldInterrupts(const HeldInterrupts&) = delete;
    HeldInterrupts& operator=(const HeldInterrupts&) = delete;
};

OutputPlace place_of(FileKind kind) {
    switch (kind) {
    case FileKind::regular:
        return OutputPlace::regular_file;
    case FileKind::character_device:
    case FileKind::fifo:
        return OutputPlace::stream;
    case FileKind::folder:
        return OutputPlace::folder;
    default:
        return OutputPlace::unsupported;
    }
}

// Six letters and digits for a temporary name: random, or made of the process and the attempt
// when no randomness is to be had; O_EXCL guards against a clash either way.
void random_tail(char* tail, int attempt) {
    constexpr char LETTERS[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    unsigned char noise[6] = {};
    if (!random_bytes(noise, sizeof noise)) {
        unsigned long seed = process_number() * 100 + static_cast<unsigned>(attempt);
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
int create_temporary(char (&path)[PATH_BUFFER_SIZE], const char* target, const char* prefix,
                     int slot) {
    std::size_t folder = folder_part_length(target);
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
        int fd = create_new_file(path);
        int error = errno;
        end_creating(slot, fd >= 0);
        if (fd >= 0) return fd;
        errno = error;
        if (error != EEXIST) return -1;
    }
    return -1;
}

// Removes the temporary file and forgets its name; the caller holds the interrupts.
void remove_temporary(OutputFile& output) {
    if (output.temporary_path[0]) remove_name(output.temporary_path);
    output.temporary_path[0] = '\0';
    disarm_slot(output.slot);
}

// Forgets a temporary name that no longer leads to the output's file: what is there now is
// someone else's, and stays. The caller holds the interrupts.
void give_up_replaced(OutputFile& output) {
    std::strcpy(output.replaced_path, output.temporary_path);
    output.temporary_path[0] = '\0';
    disarm_slot(output.slot);
}

// Closes the descriptor and drops the output, keeping errno; always false.
bool drop_output(OutputFile& output, int fd) {
    int error = errno;
    close_descriptor(fd);
    discard_output_file(output);
    errno = error;
    return false;
}

// The stream over a descriptor just opened; false, with the descriptor closed, when it fails.
bool take_stream(OutputFile& output, int fd) {
    output.stream.reset(write_stream_on(fd));
    return output.stream ? true : drop_output(output, fd);
}

bool folder_refuses(int error) {
    return error == EACCES || error == EPERM;
}

// An existing file that the user may write, in a folder that took no temporary file, is written
// into as it is.
bool open_in_place(OutputFile& output, const OutputTarget& target) {
    int fd = open_existing_emptied(target.path);
    if (fd < 0) return false;
    output.in_place = true;
    return take_stream(output, fd);
}

} // namespace

bool find_output_target(OutputTarget& target, const char* name) {
    target = OutputTarget{};
    if (std::strlen(name) >= sizeof target.path) {
        errno = ENAMETOOLONG;
        return false;
    }
    std::strcpy(target.path, name);
    FileInfo link;
    if (!look_at_name(name, link)) return true; // a folder on the way that fails shows on creation
    if (link.kind == FileKind::link) {
        char resolved[PATH_BUFFER_SIZE];
        if (!resolve_name(name, resolved, sizeof resolved) ||
            !look_through_name(resolved, target.existing)) {
            target.place = OutputPlace::dangling_link;
            return true;
        }
        std::strcpy(target.path, resolved);
    } else {
        target.existing = link;
    }
    target.place = place_of(target.existing.kind);
    return true;
}

OutputFile::~OutputFile() {
    discard_output_file(*this);
}

bool open_output_file(OutputFile& output, const OutputTarget& target, const char* prefix,
                      InPlace in_place) {
    discard_output_file(output);
    output.in_place = false;
    output.folder_refused = false;
    output.replaced_path[0] = '\0';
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
        if (fd < 0) output.temporary_path[0] = '\0';
    }
    if (fd < 0) {
        int error = errno;
        if (!folder_refuses(error)) return false;
        if (in_place == InPlace::when_folder_refuses && target.place == OutputPlace::regular_file &&
            may_write(target.path))
            return open_in_place(output, target);
        output.folder_refused = true;
        errno = error;
        return false;
    }
    if (!identity_of(fd, output.identity)) return drop_output(output, fd);
    if (target.place == OutputPlace::regular_file) take_permissions(fd, target.existing);
    return take_stream(output, fd);
}

bool flush_output_file(OutputFile& output) {
    std::FILE* stream = output.stream.get();
    return stream && std::fflush(stream) == 0 && !std::ferror(stream);
}

bool output_file_length(OutputFile& output, int64_t& length) {
    length = 0;
    return flush_output_file(output) && length_of(descriptor_of(output.stream.get()), length);
}

bool rewind_output_file(OutputFile& output) {
    return flush_output_file(output) && std::fseek(output.stream.get(), 0, SEEK_SET) == 0;
}

bool restart_output_file(OutputFile& output) {
    return rewind_output_file(output) && empty_file(descriptor_of(output.stream.get()));
}

bool commit_output_file(OutputFile& output, bool replace, AfterCommit after) {
    output.replaced_path[0] = '\0';
    // A second descriptor keeps the written file alive, so that its identity cannot pass to
    // another file before the name is checked.
    int kept = -1;
    if (output.stream && output.temporary_path[0])
        kept = duplicate_descriptor(descriptor_of(output.stream.get()));
    if (output.stream) {
        if (int error = close_written_stream(output.stream.release())) {
            errno = error;
            return drop_output(output, kept);
        }
    }
    if (!output.temporary_path[0]) return true;
    HeldInterrupts held;
    if (!name_is_file(output.temporary_path, output.identity)) {
        close_descriptor(kept);
        give_up_replaced(output);
        errno = ESTALE;
        return false;
    }
    bool renamed = replace ? rename_replacing(output.temporary_path, output.final_path)
                           : rename_not_replacing(output.temporary_path, output.final_path);
    int error = errno;
    close_descriptor(kept);
    if (renamed) {
        output.temporary_path[0] = '\0';
        disarm_slot(output.slot);
        if (after == AfterCommit::hold_interrupts) held.keep();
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

void remove_output_on_interrupt(InterruptEnd end) {
    interrupt_end.store(static_cast<int>(end));
    make_failed_writes_errors();
    catch_interrupts(on_interrupt);
}

} // namespace zib
