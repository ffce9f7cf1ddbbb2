// The jobs themselves, over the library: inputs read, outputs written through a temporary file
// renamed into place, and every refusal and fault worded for the console.
#include "work.h"

#include "build_step.h"
#include "checksum.h"
#include "output_file.h"
#include "platform.h"
#include "run_support.h"
#include "sound_jobs.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <stdexcept>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace zib {

namespace {

// A file of this size or more packed while no job waits borrows up to FILE_MOST_THREADS idle
// threads of -j (the library gains nothing from more).
constexpr uint64_t THREADED_MIN_SIZE = 256 * 1024;
constexpr unsigned FILE_MOST_THREADS = 6;

std::string system_error(const char* what) {
    return std::string(what) + ": " + std::strerror(errno ? errno : EIO);
}

// Opens a regular file for reading without waiting on a FIFO, or the copy of standard input
// from its start; -1 with `problem` set otherwise.
int open_input(const Job& job, const RunContext& context, struct stat& info, std::string& problem) {
    int fd = job.standard_input ? duplicate_descriptor(context.standard_input)
                                : open_for_reading(job.input.c_str());
    if (fd < 0 || (job.standard_input && !rewind_descriptor(fd))) {
        problem = system_error("cannot open");
        close_descriptor(fd);
        return -1;
    }
    if (!look_at_descriptor(fd, info) || !S_ISREG(info.st_mode)) {
        close_descriptor(fd);
        problem = "not a regular file";
        return -1;
    }
    if (info.st_size > MAX_PACKABLE_SIZE) {
        close_descriptor(fd);
        problem = "too large (2 GiB or more)";
        return -1;
    }
    return fd;
}

FileStream open_input_stream(const Job& job, const RunContext& context, struct stat& info,
                             std::string& problem) {
    int fd = open_input(job, context, info, problem);
    if (fd < 0) return nullptr;
    FileStream file(read_stream_on(fd));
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
    if (got > static_cast<std::size_t>(MAX_PACKABLE_SIZE)) {
        problem = "too large (2 GiB or more)";
        return false;
    }
    return true;
}

bool newer(const struct stat& output, const struct stat& input) {
    return modified_time(output) > modified_time(input);
}

enum class Plan { write, skip, refuse };

// Settles what becomes of the output before anything is written, and whether the rename may
// replace a file.
Plan plan_output(const Job& job, const struct stat& input, const RunContext& context,
                 OutputTarget& target, bool& replace, std::string& problem) {
    const ZibOptions& options = context.options;
    if (job.standard_output) return Plan::write;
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
    // With a manifest, -u decides by content before this (up_to_date_by_manifest): what reaches
    // here is out of date. Without one, by the files' times.
    if (options.update && options.manifest.empty() && newer(target.existing, input))
        return Plan::skip;
    replace = options.force || options.update;
    if (replace) return Plan::write;
    problem = job.output + " already exists; not overwritten (use -f)";
    return Plan::refuse;
}

// plan_output for packing: true to write; otherwise `result` says skipped or why it failed.
bool plan_packing(const Job& job, const struct stat& input, const RunContext& context,
                  OutputTarget& target, bool& replace, JobResult& result) {
    Plan plan = plan_output(job, input, context, target, replace, result.problem);
    if (plan == Plan::skip) {
        result.verdict = Verdict::skipped;
        result.skip = job.output + " is newer";
    }
    return plan == Plan::write;
}

// Where a job writes: a file, whole or not at all, or standard output through an unnamed
// temporary file that is copied out once complete (a packed file's header is written last, over
// its start, which a pipe cannot take; and a failed job sends nothing).
struct JobOutput {
    OutputFile file;
    FileStream spool; // standard output's
};

std::FILE* output_stream(JobOutput& output) {
    return output.spool ? output.spool.get() : output.file.stream.get();
}

bool open_output(JobOutput& output, const OutputTarget& target, int slot, const Job& job,
                 std::string& problem) {
    if (job.standard_output) {
        output.spool.reset(unnamed_temporary_stream());
        if (!output.spool) problem = system_error("cannot make a temporary file");
        return static_cast<bool>(output.spool);
    }
    output.file.slot = slot;
    if (open_output_file(output.file, target, "zib")) return true;
    problem = system_error(("cannot create " + job.output).c_str());
    return false;
}

// Copies the finished spool to standard output.
bool send_to_standard_output(std::FILE* spool, std::string& problem) {
    std::rewind(spool);
    std::FILE* out = binary_standard_output();
    char block[65536];
    std::size_t got;
    while ((got = std::fread(block, 1, sizeof block, spool)) > 0)
        if (std::fwrite(block, 1, got, out) != got) break;
    bool sent = !std::ferror(spool) && std::fflush(out) == 0 && !std::ferror(out);
    if (!sent) problem = system_error("cannot write (standard output)");
    return sent;
}

bool commit_output(JobOutput& job_output, bool replace, const Job& job, std::string& problem) {
    if (job_output.spool) {
        std::FILE* spool = job_output.spool.get();
        return std::fflush(spool) == 0 && !std::ferror(spool) &&
               send_to_standard_output(spool, problem);
    }
    OutputFile& output = job_output.file;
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
    JobOutput output;
    if (!open_output(output, target, slot, job, problem)) return false;
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), output_stream(output));
    return commit_output(output, replace, job, problem);
}

uint32_t le32(const unsigned char* bytes) {
    return bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

// Input through a stdio stream, counted into the run's progress as it is read, and summed
// when a checksum is wanted.
struct StreamReader {
    std::FILE* file;
    std::atomic<uint64_t>* done;
    uint64_t counted = 0;
    Checksum* checksum = nullptr;
};

long read_stream(void* context, void* bytes, size_t size) {
    auto& reader = *static_cast<StreamReader*>(context);
    std::size_t got = std::fread(bytes, 1, size, reader.file);
    if (got == 0 && std::ferror(reader.file)) return -1;
    reader.counted += got;
    if (reader.done) reader.done->fetch_add(got, std::memory_order_relaxed);
    if (reader.checksum) add_to_checksum(*reader.checksum, bytes, got);
    return static_cast<long>(got);
}

// Output into a stdio stream, counted, and summed when a checksum is wanted.
struct StreamWriter {
    std::FILE* file; // null: the bytes are only counted
    uint64_t written = 0;
    Checksum* checksum = nullptr;
};

int write_stream(void* context, const void* bytes, size_t size) {
    auto& writer = *static_cast<StreamWriter*>(context);
    if (writer.file && std::fwrite(bytes, 1, size, writer.file) != size) return 1;
    writer.written += size;
    if (writer.checksum) add_to_checksum(*writer.checksum, bytes, size);
    return 0;
}

// The checksum and length of a file, by its name; false with `problem` set when it cannot be
// read.
bool checksum_of_file(const std::string& path, std::string& checksum, uint64_t& size,
                      std::string& problem) {
    int fd = open_for_reading(path.c_str());
    bool read = fd >= 0 && checksum_of_descriptor(fd, checksum, size);
    if (!read) problem = system_error(("cannot read " + path).c_str());
    close_descriptor(fd);
    return read;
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
// Why a streamed unpack failed: the input's or the output's own error, else the fault found.
std::string unpack_problem(int status, const zib_fault& fault, const std::string& output) {
    if (status == ZIB_READ_FAILED) return system_error("cannot read");
    if (status == ZIB_WRITE_FAILED) return system_error(("cannot write " + output).c_str());
    return fault_words(fault);
}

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
    problem = unpack_problem(status, fault, {});
    return false;
}

int file_parse(ParseChoice parse) {
    switch (parse) {
    case ParseChoice::smallest:
        return ZIB_PARSE_SMALLEST;
    case ParseChoice::smallest_whole_ring:
        return ZIB_PARSE_SMALLEST_WHOLE_RING;
    case ParseChoice::zibfile:
        break;
    }
    return ZIB_PARSE_ZIBFILE;
}

// Packs a file as zibfile does, or with the smallest stream: the LZSS stream behind a
// placeholder, then the final header.
JobResult pack_file(const Job& job, RunContext& context, int slot, uint64_t& counted) {
    JobResult result;
    result.kind = "file";
    struct stat info {};
    FileStream input = open_input_stream(job, context, info, result.problem);
    if (!input) return result;
    OutputTarget target;
    bool replace = false;
    if (!plan_packing(job, info, context, target, replace, result)) return result;
    JobOutput output;
    if (!open_output(output, target, slot, job, result.problem)) return result;
    unsigned char header[8] = {};
    std::FILE* stream = output_stream(output);
    std::fwrite(header, 1, sizeof header, stream);
    bool summed = !context.options.manifest.empty();
    Checksum input_checksum = summed ? start_checksum() : Checksum{};
    StreamReader reader{input.get(), &context.bytes_done, 0, summed ? &input_checksum : nullptr};
    StreamWriter writer{stream};
    zib_file_options options{};
    options.parse = file_parse(context.options.parse);
    // Only zibfile's parse ranks on threads of its own; the smallest parse runs on this one.
    if (options.parse == ZIB_PARSE_ZIBFILE && job.size >= THREADED_MIN_SIZE)
        options.workers = borrow_threads(context, FILE_MOST_THREADS);
    int status =
        zib_file_pack_stream_with(&options, read_stream, &reader, write_stream, &writer, header);
    return_threads(context, options.workers);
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
    std::fwrite(header, 1, sizeof header, stream);
    if (!commit_output(output, replace, job, result.problem)) return result;
    result.bytes_in = le32(header);
    result.bytes_out = le32(header + 4);
    if (summed) {
        // The packed file as it lies, its header written last: read back once it is in place.
        uint64_t size = 0;
        result.input_sha256 = finish_checksum(input_checksum);
        if (!checksum_of_file(job.output, result.output_sha256, size, result.problem))
            return result;
    }
    result.verdict = Verdict::done;
    return result;
}

// A converted sound's 8-bit samples, and whether its coded body came out larger than storing
// them, which takes one byte each behind the header: the user chose no 8-bit sound, so its
// saving and its body are worth telling.
void note_sound_body(const Bytes& packed, JobResult& result) {
    constexpr uint64_t SOUND_HEADER_SIZE = 44;
    zib_info head{};
    if (zib_inspect(packed.data(), packed.size(), &head) != ZIB_OK || head.kind != ZIB_KIND_SOUND)
        return;
    result.samples = head.unpacked_size;
    result.coded_larger =
        head.body == ZIB_BODY_CODED && packed.size() > SOUND_HEADER_SIZE + head.unpacked_size;
}

bool riff_wave(const Bytes& input) {
    return input.size() >= 12 && std::memcmp(input.data(), "RIFF", 4) == 0 &&
           std::memcmp(input.data() + 8, "WAVE", 4) == 0;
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
    int fd = open_input(job, context, info, result.problem);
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
    // Standard input has no name to tell a kind by: a RIFF WAVE file is taken as a .WAV file
    // is, anything else decoded by its content.
    bool converted = job.kind == JobKind::convert || (job.standard_input && !riff_wave(input));
    if (!converted) {
        packed.resize(zib_sound_bound(input.size()));
        std::size_t size = 0;
        zib_notice notice{};
        const char* name = job.standard_input ? "STDIN.WAV" : own_name(job.input);
        int status = zib_zibvox_pack_detailed(name, input.data(), input.size(),
                                              body_of(context.options.body), packed.data(),
                                              packed.size(), &size, &notice);
        packed.resize(size);
        result.notice = notice_text(notice);
        if (status == ZIB_WAVE_FORMAT || status == ZIB_WAVE_CHANNELS || status == ZIB_WAVE_BITS)
            converted = true;
        else if (status != ZIB_OK) {
            result.problem = zib_status_text(status);
            return result;
        }
    }
    if (converted) {
        bool not_a_sound = false;
        if (!pack_converted(input, context.options, context.opening_sounds, packed, result.problem,
                            not_a_sound)) {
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
    if (converted) note_sound_body(packed, result);
    if (!context.options.manifest.empty()) {
        result.input_sha256 = checksum_of(input.data(), input.size());
        result.output_sha256 = checksum_of(packed.data(), packed.size());
    }
    return result;
}

// unzib's line for a packed input that checks out.
std::string ok_line(const Job& job, const zib_info& info, const zib_fault& fault) {
    return job.input + ": " +
           checked_words(info.kind == ZIB_KIND_SOUND, info.body == ZIB_BODY_STORED,
                         info.sample_rate, fault.produced, fault.escapes);
}

const char* kind_word(const zib_info& info) {
    return info.kind == ZIB_KIND_SOUND ? "sound" : "file";
}

// Unpacks as it reads: the header from the input's first bytes, then the whole input streamed.
// Drains what is left of the input into its reader, so that a checksum takes in the whole.
void read_to_end(StreamReader& reader) {
    char block[65536];
    while (read_stream(&reader, block, sizeof block) > 0) {
    }
}

// With --manifest: why the packed file, or the file it unpacked to, is not what the manifest
// recorded; empty when both are.
std::string manifest_mismatch(const ManifestEntry& entry, uint64_t packed_size,
                              const std::string& packed_sha256, uint64_t unpacked_size,
                              const std::string& unpacked_sha256) {
    if (packed_size != entry.output_size)
        return "changed since it was packed: " + std::to_string(packed_size) +
               " bytes, but the manifest says " + std::to_string(entry.output_size);
    if (packed_sha256 != entry.output_sha256)
        return "changed since it was packed: its checksum differs from the manifest's";
    if (!entry.sound &&
        (unpacked_size != entry.input_size || unpacked_sha256 != entry.input_sha256))
        return "unpacks to other bytes than the original that the manifest records";
    return {};
}

const ManifestEntry* entry_of(const Job& job, const RunContext& context) {
    return job.entry >= 0 && context.manifest ? &(*context.manifest)[job.entry] : nullptr;
}

JobResult unpack_one(const Job& job, RunContext& context, int slot) {
    JobResult result;
    struct stat info {};
    FileStream input = open_input_stream(job, context, info, result.problem);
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
    JobOutput output;
    if (!open_output(output, target, slot, job, result.problem)) return result;
    bool wave = head.kind == ZIB_KIND_SOUND && !context.options.raw;
    StreamWriter writer{output_stream(output)};
    if (wave) {
        unsigned char wave_header[44];
        zib_wave_header(head.sample_rate, head.unpacked_size, wave_header);
        write_stream(&writer, wave_header, sizeof wave_header);
    }
    const ManifestEntry* entry = entry_of(job, context);
    Checksum packed_checksum = entry ? start_checksum() : Checksum{};
    Checksum unpacked_checksum = entry ? start_checksum() : Checksum{};
    StreamReader reader{input.get(), nullptr, 0, entry ? &packed_checksum : nullptr};
    writer.checksum = entry ? &unpacked_checksum : nullptr;
    zib_fault fault{};
    int status = zib_unpack_stream(read_stream, &reader, static_cast<std::size_t>(length),
                                   write_stream, &writer, &head, &fault);
    if (status != ZIB_OK) {
        result.problem = unpack_problem(status, fault, job.output);
        return result;
    }
    if (wave && (head.unpacked_size & 1)) write_stream(&writer, "", 1); // the pad byte
    if (entry) {
        read_to_end(reader);
        result.problem = manifest_mismatch(*entry, reader.counted, finish_checksum(packed_checksum),
                                           writer.written, finish_checksum(unpacked_checksum));
        if (!result.problem.empty()) return result;
    }
    if (!commit_output(output, replace, job, result.problem)) return result;
    result.verdict = Verdict::done;
    result.bytes_out = writer.written;
    result.line = job.output;
    return result;
}

JobResult test_one(const Job& job, RunContext& context) {
    JobResult result;
    struct stat info {};
    FileStream input = open_input_stream(job, context, info, result.problem);
    if (!input) return result;
    const ManifestEntry* entry = entry_of(job, context);
    Checksum packed_checksum = entry ? start_checksum() : Checksum{};
    Checksum unpacked_checksum = entry ? start_checksum() : Checksum{};
    StreamReader reader{input.get(), nullptr, 0, entry ? &packed_checksum : nullptr};
    StreamWriter discard{nullptr, 0, entry ? &unpacked_checksum : nullptr};
    zib_info head{};
    zib_fault fault{};
    int status = zib_unpack_stream(read_stream, &reader, static_cast<std::size_t>(info.st_size),
                                   write_stream, &discard, &head, &fault);
    result.bytes_in = static_cast<uint64_t>(info.st_size);
    if (status != ZIB_OK) {
        result.problem = unpack_problem(status, fault, {});
        return result;
    }
    result.line = ok_line(job, head, fault);
    if (entry) {
        read_to_end(reader);
        result.problem = manifest_mismatch(*entry, reader.counted, finish_checksum(packed_checksum),
                                           discard.written, finish_checksum(unpacked_checksum));
        if (!result.problem.empty()) return result;
        result.line += entry->sound ? "; its checksum matches the manifest"
                                    : "; its checksum and its original's match the manifest";
    }
    result.verdict = Verdict::done;
    result.kind = kind_word(head);
    result.bytes_out = discard.written;
    return result;
}

// The header and the length only: what the header says needs no more.
JobResult info_of(const Job& job, const RunContext& context) {
    JobResult result;
    struct stat info {};
    FileStream input = open_input_stream(job, context, info, result.problem);
    if (!input) return result;
    if (!read_packed_header(input.get(), static_cast<uint64_t>(info.st_size), result.info,
                            result.problem))
        return result;
    result.verdict = Verdict::done;
    result.kind = kind_word(result.info);
    result.bytes_in = static_cast<uint64_t>(info.st_size);
    return result;
}

JobResult pack_one(const Job& job, RunContext& context, int slot, uint64_t& counted) {
    if (job.kind == JobKind::file) return pack_file(job, context, slot, counted);
    JobResult result = pack_sound(job, context, slot);
    if (!result.not_a_sound) return result;
    // Under --kind auto an extension alone does not make a sound: what the decoder does not
    // take by its content is packed as a file.
    result = pack_file(job, context, slot, counted);
    result.note = "not a sound that can be decoded; packed as a file";
    return result;
}

// What the manifest records of a packed or an up-to-date output: an output skipped by -u is
// recorded as it lies, so that the manifest of a run with -u lists the whole tree.
void note_for_manifest(const Job& job, JobResult& result) {
    if (result.verdict == Verdict::done) {
        result.sound = std::string_view(result.kind) != "file";
        result.input_size = result.bytes_in;
        result.output_size = result.bytes_out;
    } else if (result.verdict == Verdict::skipped && job.skip.empty()) {
        result.sound = looks_like_packed_sound(job.output);
        if (!checksum_of_file(job.input, result.input_sha256, result.input_size, result.problem) ||
            !checksum_of_file(job.output, result.output_sha256, result.output_size, result.problem))
            result.verdict = Verdict::failed;
        return;
    } else {
        return;
    }
    if (result.input_sha256.empty() || result.output_sha256.empty()) {
        result.verdict = Verdict::failed;
        if (result.problem.empty()) result.problem = "out of memory for its checksum";
    }
}

JobResult job_result(const Job& job, RunContext& context, int slot, uint64_t& counted) {
    if (context.options.command == Command::unpack) return unpack_one(job, context, slot);
    if (context.options.command == Command::test) return test_one(job, context);
    if (context.options.command == Command::info) return info_of(job, context);
    JobResult result;
    if (context.options.update && context.previous && job.previous >= 0 &&
        up_to_date_by_manifest(job, (*context.previous)[job.previous], context.options, result))
        return result;
    result = pack_one(job, context, slot, counted);
    if (!context.options.manifest.empty()) note_for_manifest(job, result);
    return result;
}

} // namespace

void add_to_manifest(std::vector<ManifestEntry>& entries, const Job& job, const JobResult& result,
                     const ZibOptions& options) {
    if (result.verdict == Verdict::failed || result.output_sha256.empty()) return;
    ManifestEntry entry{job.relative,         manifest_path_of(options, job.output),
                        result.sound,         result.input_size,
                        result.output_size,   result.input_sha256,
                        result.output_sha256, {},
                        {},                   {},
                        0};
    set_entry_options(entry, options);
    entries.push_back(entry);
}

bool write_manifest(const ZibOptions& options, const std::vector<ManifestEntry>& entries,
                    std::string& problem) {
    OutputTarget target;
    if (!find_output_target(target, options.manifest.c_str())) {
        problem = "name too long";
        return false;
    }
    if (target.place != OutputPlace::new_file && target.place != OutputPlace::regular_file) {
        problem = "not a regular file; the manifest is not written";
        return false;
    }
    OutputFile output;
    if (!open_output_file(output, target, "zib")) {
        problem = system_error("cannot create");
        return false;
    }
    std::string text = manifest_text(entries, ZIB_VERSION);
    std::fwrite(text.data(), 1, text.size(), output.stream.get());
    if (commit_output_file(output, true)) return true;
    problem = system_error("cannot write");
    return false;
}

FileStream spool_standard_input(std::vector<Job>& jobs) {
    auto reads =
        std::find_if(jobs.begin(), jobs.end(), [](const Job& job) { return job.standard_input; });
    if (reads == jobs.end()) return nullptr;
    FileStream spool(unnamed_temporary_stream());
    if (!spool) {
        reads->refusal = system_error("cannot make a temporary file");
        return nullptr;
    }
    char block[65536];
    for (;;) {
        ssize_t got = ::read(binary_standard_input(), block, sizeof block);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            reads->refusal = system_error("cannot read");
            return nullptr;
        }
        if (got == 0) break;
        if (std::fwrite(block, 1, static_cast<std::size_t>(got), spool.get()) !=
            static_cast<std::size_t>(got)) {
            reads->refusal = system_error("cannot make a temporary file");
            return nullptr;
        }
        reads->size += static_cast<uint64_t>(got);
    }
    if (std::fflush(spool.get()) != 0) {
        reads->refusal = system_error("cannot make a temporary file");
        return nullptr;
    }
    return spool;
}

JobResult do_job(const Job& job, RunContext& context, int slot) {
    JobResult result;
    uint64_t counted = 0;
    if (!job.refusal.empty()) {
        result.problem = job.refusal;
    } else if (!job.skip.empty()) {
        result.verdict = Verdict::skipped;
        result.skip = job.skip;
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
