// The jobs themselves, over the library: inputs read, outputs written through a temporary file
// renamed into place, and every refusal and fault worded for the console.
#include "work.h"

#include "output_file.h"
#include "platform.h"
#include "run_support.h"
#include "sound_jobs.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace zib {

namespace {

// Builds the text "what: reason" from errno, so call it straight after the failed call and before
// any cleanup that could change errno. A zero errno is worded as an I/O error, because a failure
// should not read as success.
std::string system_error(const char* what) {
    return std::string(what) + ": " + std::strerror(errno ? errno : EIO);
}

// Opens a regular file for reading without waiting on a FIFO; -1 with `problem` set otherwise.
int open_input(const std::string& path, struct stat& info, std::string& problem) {
    int fd = open_for_reading(path.c_str());
    if (fd < 0) {
        problem = system_error("cannot open");
        return -1;
    }
    if (!look_at_descriptor(fd, info) || !S_ISREG(info.st_mode)) {
        close_descriptor(fd);
        problem = "not a regular file";
        return -1;
    }
    if (static_cast<uint64_t>(info.st_size) >= (uint64_t{1} << 31)) {
        close_descriptor(fd);
        problem = "too large (2 GiB or more)";
        return -1;
    }
    return fd;
}

File open_input_stream(const std::string& path, struct stat& info, std::string& problem) {
    int fd = open_input(path, info, problem);
    if (fd < 0) return nullptr;
    File file(read_stream_on(fd));
    if (!file) {
        problem = system_error("cannot open");
        close_descriptor(fd);
    }
    return file;
}

// The whole input from `fd` (closed on return), read to its end, which may lie past the length
// it had when opened; the room taken first is no more than that length.
bool read_whole_input(int fd, const struct stat& info, Bytes& bytes, std::string& problem) {
    bytes.resize(static_cast<std::size_t>(info.st_size) + 1);
    std::size_t got = 0;
    for (;;) {
        if (got == bytes.size()) bytes.resize(bytes.size() * 2);
        ssize_t read = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (read < 0 && errno == EINTR) continue;
        if (read < 0) {
            problem = system_error("cannot read");
            close_descriptor(fd);
            return false;
        }
        if (read == 0) break;
        got += static_cast<std::size_t>(read);
    }
    close_descriptor(fd);
    bytes.resize(got);
    if (got >= (std::size_t{1} << 31)) {
        problem = "too large (2 GiB or more)";
        return false;
    }
    return true;
}

bool newer(const struct stat& output, const struct stat& input) {
    return modified_time(output) > modified_time(input);
}

// `refuse` comes with `problem` set. `skip` means that the output is already newer than the input,
// and it leaves `problem` alone.
enum class Plan { write, skip, refuse };

// Settles what becomes of the output before anything is written, and whether the rename may
// replace a file.
Plan plan_output(const Job& job, const struct stat& input, const RunContext& context,
                 OutputTarget& target, bool& replace, std::string& problem) {
    const ZibOptions& options = context.options;
    std::filesystem::path folder = std::filesystem::path(job.output).parent_path();
    std::error_code error;
    if (!options.output_folder.empty() && !folder.empty())
        std::filesystem::create_directories(folder, error);
    if (error) {
        problem = "cannot make the folder " + folder.string() + ": " + error.message();
        return Plan::refuse;
    }
    if (!find_output_target(target, job.output.c_str())) {
        problem = job.output + ": name too long";
        return Plan::refuse;
    }
    replace = options.force;
    switch (target.place) {
    case OutputPlace::new_file:
        return Plan::write;
    case OutputPlace::folder:
        problem = job.output + " is a folder; nothing written";
        return Plan::refuse;
    case OutputPlace::dangling_link:
        problem = job.output + " is a symbolic link that leads nowhere; nothing written";
        return Plan::refuse;
    case OutputPlace::stream:
    case OutputPlace::unsupported:
        problem = job.output + " is not a regular file; nothing written";
        return Plan::refuse;
    case OutputPlace::regular_file:
        break;
    }
    FileIdentity identity{};
    if (identity_of_name(target.path, identity) &&
        context.inputs.count({identity.device, identity.node})) {
        problem = job.output + " is an input; nothing written";
        return Plan::refuse;
    }
    if (options.update && newer(target.existing, input)) return Plan::skip;
    replace = options.force || options.update;
    if (replace) return Plan::write;
    problem = job.output + " already exists; not overwritten (use -f)";
    return Plan::refuse;
}

// plan_output for packing: true to write; otherwise `result` says skipped or why it failed.
bool plan_packing(const Job& job, const struct stat& input, const RunContext& context,
                  OutputTarget& target, bool& replace, JobResult& result) {
    // A refusal needs no verdict here, since a JobResult starts out as failed and plan_output has
    // already put the reason in `result.problem`.
    Plan plan = plan_output(job, input, context, target, replace, result.problem);
    if (plan == Plan::skip) result.verdict = Verdict::skipped;
    return plan == Plan::write;
}

// Workers run at the same time and each passes its own slot, so the slot must be in `output`
// before the temporary file is opened.
bool open_output(OutputFile& output, const OutputTarget& target, int slot, const Job& job,
                 std::string& problem) {
    output.slot = slot;
    if (open_output_file(output, target, "zib")) return true;
    problem = system_error(("cannot create " + job.output).c_str());
    return false;
}

bool commit_output(OutputFile& output, bool replace, const Job& job, std::string& problem) {
    if (commit_output_file(output, replace)) return true;
    if (output.replaced_path[0])
        problem = std::string(output.replaced_path) + " was replaced by another file; " +
                  job.output + " not written";
    else if (errno == EEXIST)
        problem = job.output + " already exists; not overwritten (use -f)";
    else
        problem = system_error(("cannot write " + job.output).c_str());
    return false;
}

// Writes `bytes` as the whole output.
bool write_output(const Job& job, const OutputTarget& target, bool replace, int slot,
                  const Bytes& bytes, std::string& problem) {
    OutputFile output;
    if (!open_output(output, target, slot, job, problem)) return false;
    // An empty vector may have a null data pointer, so fwrite is not called for it. The commit
    // still follows.
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), output.stream.get());
    return commit_output(output, replace, job, problem);
}

// Reads four bytes, lowest first, whatever the machine's own byte order: 01 02 00 00 gives 1 + 2 *
// 256 = 513. The top byte is widened to unsigned before its shift, as 0x80 or more would otherwise
// reach the sign bit of an int.
uint32_t le32(const unsigned char* bytes) {
    return bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

// Input through a stdio stream, counted into the run's progress as it is read.
struct StreamReader {
    std::FILE* file;
    // May be null, and then nothing is added to the run's progress while reading.
    std::atomic<uint64_t>* done;
    uint64_t counted = 0;
};

// The read callback handed to the library: a count of bytes, 0 at the end, -1 on an error. If an
// error follows some bytes, those bytes are delivered first and the next call that gets none
// reports it.
long read_stream(void* context, void* bytes, size_t size) {
    auto& reader = *static_cast<StreamReader*>(context);
    std::size_t got = std::fread(bytes, 1, size, reader.file);
    if (got == 0 && std::ferror(reader.file)) return -1;
    reader.counted += got;
    // Relaxed order is enough because the total is a plain tally, and no other data is published
    // through it.
    if (reader.done) reader.done->fetch_add(got, std::memory_order_relaxed);
    return static_cast<long>(got);
}

// Output into a stdio stream, counted.
struct StreamWriter {
    std::FILE* file; // null: the bytes are only counted
    uint64_t written = 0;
};

// The write callback: 0 for success, 1 for a short write. `written` rises just by full writes, so
// it is the output's length once the job succeeds, or the unpacked length when there is no file.
int write_stream(void* context, const void* bytes, size_t size) {
    auto& writer = *static_cast<StreamWriter*>(context);
    if (writer.file && std::fwrite(bytes, 1, size, writer.file) != size) return 1;
    writer.written += size;
    return 0;
}

std::string fault_words(const zib_fault& fault) {
    char text[256];
    zib_fault_text(&fault, text, sizeof text);
    return text;
}

// The first bytes of a packed input, then a failed read: the header, which with the input's
// length tells what the input holds, is read from what comes first.
constexpr std::size_t HEAD_BUDGET = 64 * 1024;

long read_head(void* context, void* bytes, size_t size) {
    auto& reader = *static_cast<StreamReader*>(context);
    if (reader.counted >= HEAD_BUDGET) return -1;
    return read_stream(context, bytes, std::min(size, HEAD_BUDGET - reader.counted));
}

// What the header of the packed input `input` (of `length` bytes) says, read from its first
// bytes alone, the stream left at its start. When the header is not right, `problem` holds the
// fault that a check of the whole input finds.
bool read_packed_header(std::FILE* input, uint64_t length, zib_info& head, std::string& problem) {
    StreamReader first{input, nullptr};
    StreamWriter discard{nullptr};
    zib_fault fault{};
    head = zib_info{};
    zib_unpack_stream(read_head, &first, static_cast<std::size_t>(length), write_stream, &discard,
                      &head, &fault);
    std::rewind(input);
    bool negative = head.kind == ZIB_KIND_FILE && static_cast<int32_t>(head.unpacked_size) < 0;
    if (head.kind != 0 && !negative) return true;
    std::clearerr(input);
    StreamReader whole{input, nullptr};
    int status = zib_unpack_stream(read_stream, &whole, static_cast<std::size_t>(length),
                                   write_stream, &discard, nullptr, &fault);
    problem = status == ZIB_READ_FAILED ? system_error("cannot read") : fault_words(fault);
    return false;
}

// Packs a file as zibfile does: the LZSS stream behind a placeholder, then the final header.
JobResult pack_file(const Job& job, RunContext& context, int slot, uint64_t& counted) {
    JobResult result;
    result.kind = "file";
    struct stat info {};
    File input = open_input_stream(job.input, info, result.problem);
    if (!input) return result;
    OutputTarget target;
    bool replace = false;
    if (!plan_packing(job, info, context, target, replace, result)) return result;
    OutputFile output;
    if (!open_output(output, target, slot, job, result.problem)) return result;
    // The final header is known only after the whole input has been packed, so eight zero bytes
    // hold its place at the front of the file.
    unsigned char header[8] = {};
    std::FILE* stream = output.stream.get();
    std::fwrite(header, 1, sizeof header, stream);
    StreamReader reader{input.get(), &context.bytes_done};
    StreamWriter writer{stream};
    int status = zib_file_pack_stream(read_stream, &reader, write_stream, &writer, header);
    // Passed on before the status is looked at, so that do_job knows how much progress was already
    // counted even when packing failed.
    counted = reader.counted;
    if (status != ZIB_OK) {
        if (status == ZIB_READ_FAILED)
            result.problem = system_error("cannot read");
        else if (status == ZIB_WRITE_FAILED)
            result.problem = system_error(("cannot write " + job.output).c_str());
        else if (status == ZIB_TOO_LARGE)
            result.problem = "too large (2 GiB or more)";
        else
            result.problem = zib_status_text(status);
        return result;
    }
    std::fflush(stream);
    std::rewind(stream);
    // The header has the same eight bytes as the placeholder, so it overwrites that exactly and
    // the packed data behind it does not move. This has to happen before the commit.
    std::fwrite(header, 1, sizeof header, stream);
    if (!commit_output(output, replace, job, result.problem)) return result;
    result.verdict = Verdict::done;
    // The sizes reported are the two 32-bit words of the finished header, the input's first and
    // the output's second.
    result.bytes_in = le32(header);
    result.bytes_out = le32(header + 4);
    return result;
}

int zibvox_flags(BodyChoice body) {
    switch (body) {
    case BodyChoice::stored:
        return ZIB_ZIBVOX_N;
    case BodyChoice::smaller:
        return ZIB_ZIBVOX_M;
    // The coded body is what zibvox does with no flag, so it falls through to 0.
    case BodyChoice::coded:
        break;
    }
    return 0;
}

// The file's own name, without its folders: zibvox's rules tell a sound's kind from it.
const char* own_name(const std::string& path) {
    return path.c_str() + folder_part_length(path.c_str());
}

// Packs a sound: by zibvox's rules where they take it, converted otherwise. Whether the output
// is written is settled before the input is read.
JobResult pack_sound(const Job& job, RunContext& context, int slot) {
    JobResult result;
    result.kind = job.kind == JobKind::convert ? "converted sound" : "sound";
    struct stat info {};
    int fd = open_input(job.input, info, result.problem);
    if (fd < 0) return result;
    OutputTarget target;
    bool replace = false;
    if (!plan_packing(job, info, context, target, replace, result)) {
        close_descriptor(fd);
        return result;
    }
    Bytes input;
    if (!read_whole_input(fd, info, input, result.problem)) return result;
    Bytes packed;
    bool converted = job.kind == JobKind::convert;
    if (!converted) {
        packed.resize(zib_sound_bound(input.size()));
        std::size_t size = 0;
        int status = zib_zibvox_pack(own_name(job.input), input.data(), input.size(),
                                     zibvox_flags(context.options.body), packed.data(),
                                     packed.size(), &size);
        packed.resize(size);
        if (status == ZIB_WAVE_FORMAT || status == ZIB_WAVE_CHANNELS || status == ZIB_WAVE_BITS)
            converted = true;
        else if (status != ZIB_OK) {
            result.problem = zib_status_text(status);
            return result;
        }
    }
    if (converted) {
        bool not_a_sound = false;
        if (!pack_converted(input, context.options, packed, result.problem, not_a_sound)) {
            result.not_a_sound = not_a_sound && job.kind == JobKind::convert &&
                                 context.options.kind == KindChoice::automatic;
            return result;
        }
        result.kind = "converted sound";
    } else if (context.options.rate) {
        if (!repack_at_rate(packed, context.options, converted, result.problem)) return result;
        if (converted) result.kind = "converted sound";
    }
    if (!write_output(job, target, replace, slot, packed, result.problem)) return result;
    result.verdict = Verdict::done;
    result.bytes_in = input.size();
    result.bytes_out = packed.size();
    return result;
}

// unzib's line for a packed input that checks out.
std::string ok_line(const Job& job, const zib_info& info, const zib_fault& fault) {
    // The produced and escape counts are taken from the fault record, which the unpacking call
    // fills in on success as well.
    return job.input + ": " +
           checked_words(info.kind == ZIB_KIND_SOUND, info.body == ZIB_BODY_STORED,
                         info.sample_rate, fault.produced, fault.escapes);
}

const char* kind_word(const zib_info& info) {
    return info.kind == ZIB_KIND_SOUND ? "sound" : "file";
}

// Unpacks as it reads: the header from the input's first bytes, then the whole input streamed.
JobResult unpack_one(const Job& job, RunContext& context, int slot) {
    JobResult result;
    struct stat info {};
    File input = open_input_stream(job.input, info, result.problem);
    if (!input) return result;
    uint64_t length = static_cast<uint64_t>(info.st_size);
    result.bytes_in = length;
    zib_info head{};
    if (!read_packed_header(input.get(), length, head, result.problem)) return result;
    result.kind = kind_word(head);
    OutputTarget target;
    bool replace = false;
    if (plan_output(job, info, context, target, replace, result.problem) != Plan::write)
        return result;
    OutputFile output;
    if (!open_output(output, target, slot, job, result.problem)) return result;
    bool wave = head.kind == ZIB_KIND_SOUND && !context.options.raw;
    StreamWriter writer{output.stream.get()};
    if (wave) {
        unsigned char wave_header[44];
        zib_wave_header(head.sample_rate, head.unpacked_size, wave_header);
        write_stream(&writer, wave_header, sizeof wave_header);
    }
    StreamReader reader{input.get(), nullptr};
    zib_fault fault{};
    int status = zib_unpack_stream(read_stream, &reader, static_cast<std::size_t>(length),
                                   write_stream, &writer, &head, &fault);
    if (status != ZIB_OK) {
        result.problem = status == ZIB_WRITE_FAILED
                             ? system_error(("cannot write " + job.output).c_str())
                         : status == ZIB_READ_FAILED ? system_error("cannot read")
                                                     : fault_words(fault);
        return result;
    }
    if (wave && (head.unpacked_size & 1)) write_stream(&writer, "", 1); // the pad byte
    if (!commit_output(output, replace, job, result.problem)) return result;
    result.verdict = Verdict::done;
    result.bytes_out = writer.written;
    result.line = job.output;
    return result;
}

// Unpacks the whole input with a writer that has no file, so the data is decoded and counted but
// not kept. The input is streamed from disk, and its size is added to the progress by do_job at
// the end.
JobResult test_one(const Job& job, RunContext&) {
    JobResult result;
    struct stat info {};
    File input = open_input_stream(job.input, info, result.problem);
    if (!input) return result;
    StreamReader reader{input.get(), nullptr};
    StreamWriter discard{nullptr};
    zib_info head{};
    zib_fault fault{};
    int status = zib_unpack_stream(read_stream, &reader, static_cast<std::size_t>(info.st_size),
                                   write_stream, &discard, &head, &fault);
    result.bytes_in = static_cast<uint64_t>(info.st_size);
    if (status != ZIB_OK) {
        result.problem =
            status == ZIB_READ_FAILED ? system_error("cannot read") : fault_words(fault);
        return result;
    }
    result.verdict = Verdict::done;
    result.kind = kind_word(head);
    result.bytes_out = discard.written;
    result.line = ok_line(job, head, fault);
    return result;
}

// The header and the length only: what the header says needs no more.
JobResult info_of(const Job& job) {
    JobResult result;
    struct stat info {};
    File input = open_input_stream(job.input, info, result.problem);
    if (!input) return result;
    if (!read_packed_header(input.get(), static_cast<uint64_t>(info.st_size), result.info,
                            result.problem))
        return result;
    result.verdict = Verdict::done;
    result.kind = kind_word(result.info);
    result.bytes_in = static_cast<uint64_t>(info.st_size);
    return result;
}

JobResult job_result(const Job& job, RunContext& context, int slot, uint64_t& counted) {
    if (context.options.command == Command::unpack) return unpack_one(job, context, slot);
    if (context.options.command == Command::test) return test_one(job, context);
    if (context.options.command == Command::info) return info_of(job);
    if (job.kind == JobKind::file) return pack_file(job, context, slot, counted);
    JobResult result = pack_sound(job, context, slot);
    if (!result.not_a_sound) return result;
    // Under --kind auto an extension alone does not make a sound: what the decoder does not
    // take by its content is packed as a file.
    result = pack_file(job, context, slot, counted);
    result.note = "not a sound that can be decoded; packed as a file";
    return result;
}

} // namespace

JobResult do_job(const Job& job, RunContext& context, int slot) {
    JobResult result;
    uint64_t counted = 0;
    if (!job.refusal.empty()) {
        result.problem = job.refusal;
    } else {
        // Memory that cannot be had fails this job alone; its temporary file goes as the
        // stack unwinds.
        try {
            result = job_result(job, context, slot, counted);
        } catch (const std::bad_alloc&) {
            result = JobResult{};
            result.problem = "out of memory";
        } catch (const std::length_error&) {
            result = JobResult{};
            result.problem = "out of memory";
        }
    }
    if (job.size > counted) context.bytes_done.fetch_add(job.size - counted);
    return result;
}

} // namespace zib
