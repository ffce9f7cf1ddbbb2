// unzib: unpacks and checks packed sounds and packed files.
#include "command_line.h"
#include "output_file.h"
#include "packed_reader.h"
#include "platform.h"
#include "run_support.h"
#include "stdio_bytes.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace zib {

namespace {

constexpr int STATUS_OK = 0;
constexpr int STATUS_FAILED = 1;
constexpr int STATUS_USAGE = 2;

struct UnzibRun {
    UnzibOptions options;
    FileStream packed;
    int64_t packed_length = 0;
    PackedHead head;
    char output_name[PATH_BUFFER_SIZE] = {};
    bool to_standard_output = false;
    OutputTarget target;
    OutputFile output;
    UnpackState state;
};

// "unzib: NAME: what is wrong" on standard error.
void complain(const char* name, const char* format, ...) __attribute__((format(printf, 2, 3)));
void complain(const char* name, const char* format, ...) {
    std::fprintf(stderr, "unzib: %s: ", name);
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fputc('\n', stderr);
}

int usage_error(const char* complaint) {
    std::fprintf(stderr, "unzib: %s\n%sTry 'unzib --help' for more information.\n", complaint,
                 UNZIB_USAGE);
    return STATUS_USAGE;
}

// Opens a regular file for reading without waiting on a FIFO, and learns its length.
bool open_packed(UnzibRun& run) {
    const char* name = run.options.packed_name;
    int fd = open_for_reading(name);
    if (fd < 0) {
        complain(name, "cannot open: %s", std::strerror(errno));
        return false;
    }
    if (!length_of(fd, run.packed_length)) {
        close_descriptor(fd);
        complain(name, "not a regular file");
        return false;
    }
    run.packed.reset(read_stream_on(fd));
    if (!run.packed) {
        close_descriptor(fd);
        complain(name, "cannot open: %s", std::strerror(errno));
        return false;
    }
    return true;
}

// Whether the file at `path` is a packed sound or a packed file that checks out whole: an
// output that unzib never replaces, as it is most likely the next of many packed names.
bool packed_file_checks_out(const char* path) {
    int fd = open_for_reading(path);
    if (fd < 0) return false;
    int64_t length = 0;
    FileStream stream;
    if (length_of(fd, length)) stream.reset(read_stream_on(fd));
    if (!stream) {
        close_descriptor(fd);
        return false;
    }
    auto state = std::make_unique<UnpackState>(); // only when an output exists
    ByteSource source = stdio_source(stream.get());
    PackedHead head;
    if (read_packed_head(*state, source, length, head).problem != Problem::none) return false;
    ByteSink nowhere{};
    ReaderOutcome outcome = head.kind == PackedKind::sound
                                ? unpack_sound(*state, head, SoundOutput::raw, nowhere)
                                : unpack_file(*state, head, nowhere);
    return outcome.problem == Problem::none;
}

// The folder that holds `path`, as the message names it.
std::string folder_of(const char* path) {
    std::size_t length = folder_part_length(path);
    if (length == 0) return ".";
    if (length == 1) return std::string(path, 1);
    // Without the slash that ends it, unless it is a drive's "X:".
    char last = path[length - 1];
    return std::string(path, last == ':' ? length : length - 1);
}

// What is wrong with an output that is neither a file, a character device nor a FIFO.
const char* unwritable_kind(FileKind kind) {
    if (kind == FileKind::block_device) return "is a block device";
    if (kind == FileKind::socket) return "is a socket";
    return "is neither a file, a character device nor a FIFO";
}

// A status for an output that is refused as it stands, or -1 to go on. A device or a FIFO is
// written into as a shell redirection would, without -f.
int refuse_output(const UnzibRun& run) {
    const OutputTarget& target = run.target;
    switch (target.place) {
    case OutputPlace::folder:
        complain(run.output_name, "is a folder; nothing written");
        return STATUS_FAILED;
    case OutputPlace::dangling_link:
        complain(run.output_name, "is a symbolic link that leads nowhere; nothing written");
        return STATUS_FAILED;
    case OutputPlace::unsupported:
        complain(run.output_name, "%s; nothing written", unwritable_kind(target.existing.kind));
        return STATUS_FAILED;
    case OutputPlace::regular_file:
        if (packed_file_checks_out(target.path)) {
            complain(run.output_name,
                     "is a packed file that checks out; not replaced (unzib unpacks one packed "
                     "file: for many, use zib unpack)");
            return STATUS_FAILED;
        }
        if (!run.options.force) {
            complain(run.output_name, "already exists; not overwritten (use -f)");
            return STATUS_FAILED;
        }
        // A read-only file is kept even with -f, as zibfile and zibvox keep it.
        if (may_write(target.path)) return -1;
        complain(run.output_name, "is read-only; not replaced");
        return STATUS_FAILED;
    case OutputPlace::new_file:
    case OutputPlace::stream:
        break;
    }
    return -1;
}

// Settles where the output goes; a status to end with, or -1 to go on.
int choose_output(UnzibRun& run) {
    const UnzibOptions& options = run.options;
    if (options.test_only) return -1;
    if (options.output_name && std::strcmp(options.output_name, "-") == 0) {
        run.to_standard_output = true;
        return -1;
    }
    if (options.output_name) {
        if (std::strlen(options.output_name) >= sizeof run.output_name) {
            complain(options.output_name, "name too long");
            return STATUS_FAILED;
        }
        std::strcpy(run.output_name, options.output_name);
    } else if (run.head.kind == PackedKind::file) {
        char complaint[PATH_BUFFER_SIZE + 100];
        std::snprintf(complaint, sizeof complaint,
                      "%s: a packed file does not record its name: give OUTPUT, or -t",
                      options.packed_name);
        return usage_error(complaint);
    } else if (!replace_extension(run.output_name, sizeof run.output_name, options.packed_name,
                                  ".WAV")) {
        complain(options.packed_name, "name too long");
        return STATUS_FAILED;
    }
    if (names_same_file(options.packed_name, run.output_name)) {
        complain(run.output_name, "is the packed file itself; nothing written");
        return STATUS_FAILED;
    }
    if (!find_output_target(run.target, run.output_name)) {
        complain(run.output_name, "name too long");
        return STATUS_FAILED;
    }
    return refuse_output(run);
}

ReaderOutcome decode(UnzibRun& run, ByteSink& out) {
    if (run.head.kind == PackedKind::sound)
        return unpack_sound(run.state, run.head,
                            run.options.raw ? SoundOutput::raw : SoundOutput::wave, out);
    return unpack_file(run.state, run.head, out);
}

// What "ok" proves, said beside it on standard error once the line itself got out: the formats
// carry no checksum, so bytes changed within their rules pass (146 and more of 200 single-bit
// flips do).
constexpr const char* WHAT_OK_PROVES =
    "unzib: ok: every rule of the format holds; the format carries no checksum, so changed bytes "
    "can pass (zib pack --manifest records checksums, zib test --manifest checks them)\n";

int print_test_line(const UnzibRun& run, const ReaderOutcome& outcome) {
    bool sound = run.head.kind == PackedKind::sound;
    std::string words =
        checked_words(sound, sound && run.head.sound.stored_raw == 1,
                      sound ? run.head.sound.sample_rate : 0, outcome.produced, outcome.escapes);
    std::printf("%s: %s\n", run.options.packed_name, words.c_str());
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        complain("(standard output)", "cannot write: %s", std::strerror(errno ? errno : EIO));
        return STATUS_FAILED;
    }
    std::fputs(WHAT_OK_PROVES, stderr);
    return STATUS_OK;
}

// Reports a fault of the packed file (or of writing the output) and gives the status.
int report_problem(const UnzibRun& run, const ReaderOutcome& outcome) {
    if (outcome.problem == Problem::write_failed) {
        complain(run.to_standard_output ? "(standard output)" : run.output_name, "cannot write: %s",
                 std::strerror(errno ? errno : EIO));
        return STATUS_FAILED;
    }
    char text[200];
    describe_problem(outcome, text, sizeof text);
    complain(run.options.packed_name, "%s", text);
    return STATUS_FAILED;
}

void finish_standard_output(ReaderOutcome& outcome) {
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) outcome.problem = Problem::write_failed;
}

int unpack(UnzibRun& run) {
    if (!open_packed(run)) return STATUS_FAILED;
    ByteSource packed = stdio_source(run.packed.get());
    ReaderOutcome outcome = read_packed_head(run.state, packed, run.packed_length, run.head);
    if (outcome.problem != Problem::none) return report_problem(run, outcome);
    int status = choose_output(run);
    if (status >= 0) return status;

    if (run.options.test_only || run.to_standard_output) {
        // -t: a sink without a write, which checks and keeps nothing.
        ByteSink out = run.to_standard_output ? stdio_sink(binary_standard_output()) : ByteSink{};
        outcome = decode(run, out);
        if (run.to_standard_output) finish_standard_output(outcome);
        if (outcome.problem != Problem::none) return report_problem(run, outcome);
        return run.options.test_only ? print_test_line(run, outcome) : STATUS_OK;
    }
    if (!open_output_file(run.output, run.target, "unzib", InPlace::when_folder_refuses)) {
        if (run.output.folder_refused)
            complain(run.output_name, "cannot create a file in the folder %s: %s",
                     folder_of(run.target.path).c_str(), std::strerror(errno));
        else
            complain(run.output_name, "cannot create: %s", std::strerror(errno));
        return STATUS_FAILED;
    }
    // The reader hands over whole 64 KiB blocks: stdio's own buffer would only copy part of each
    // and split it into two writes.
    std::setvbuf(run.output.stream.get(), nullptr, _IONBF, 0);
    ByteSink out = stdio_sink(run.output.stream.get());
    outcome = decode(run, out);
    if (outcome.problem != Problem::none) {
        int error = errno;
        discard_output_file(run.output);
        errno = error;
        return report_problem(run, outcome);
    }
    if (!commit_output_file(run.output, run.options.force, AfterCommit::hold_interrupts)) {
        if (run.output.replaced_path[0])
            complain(run.output.replaced_path, "was replaced by another file; %s not written",
                     run.output_name);
        else if (errno == EEXIST)
            complain(run.output_name, "already exists; not overwritten (use -f)");
        else
            complain(run.output_name, "cannot write: %s", std::strerror(errno));
        return STATUS_FAILED;
    }
    return STATUS_OK;
}

int run_command_line(int argc, char** argv) {
    UnzibRun run{};
    char complaint[PATH_BUFFER_SIZE + 100];
    switch (parse_command_line(argc, argv, run.options, complaint, sizeof complaint)) {
    case CommandLine::help:
        std::printf("%s\n%s", UNZIB_USAGE, UNZIB_HELP);
        return STATUS_OK;
    case CommandLine::version:
        std::printf("unzib %s\n", ZIB_VERSION);
        return STATUS_OK;
    case CommandLine::wrong:
        return usage_error(complaint);
    case CommandLine::run:
        break;
    }
    return unpack(run);
}

// A line that did not reach standard output or standard error makes the run a failure, as in
// the GNU tools; a failure already reported needs no second line.
int check_console(int status) {
    int error = close_written_stream(stdout);
    if (error && status == STATUS_OK) {
        complain("(standard output)", "cannot write: %s", std::strerror(error));
        status = STATUS_FAILED;
    }
    if (std::fflush(stderr) != 0 || std::ferror(stderr)) status = STATUS_FAILED;
    return status;
}

} // namespace

} // namespace zib

int main(int argc, char** argv) {
    zib::use_utf8_console();
    zib::ExpandedArguments arguments;
    zib::expand_wildcards(argc, argv, zib::OptionArguments::dash, arguments);
    zib::remove_output_on_interrupt(zib::InterruptEnd::by_signal);
    return zib::check_console(zib::run_command_line(argc, argv));
}
