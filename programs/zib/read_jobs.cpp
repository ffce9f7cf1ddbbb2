// Read jobs: a packed input streamed through the library's reader, its header learned first.
#include "read_jobs.h"

#include "job_io.h"
#include "run_support.h"

#include <cstdint>
#include <string>

namespace zib {

namespace {

std::string fault_words(const zib_fault& fault) {
    char text[256];
    zib_fault_text(&fault, text, sizeof text);
    return text;
}

// Why a streamed unpack failed: the input's or the output's own error, else the fault found.
std::string unpack_problem(int status, const zib_fault& fault, const std::string& output) {
    if (status == ZIB_READ_FAILED) return system_error("cannot read");
    if (status == ZIB_WRITE_FAILED) return system_error(("cannot write " + output).c_str());
    return fault_words(fault);
}

// What the header of the packed input `input` (of `length` bytes) says, told from its first bytes
// and its length alone, the stream left at its start. When the header is not right, `problem`
// holds the fault in the words of an unpack.
bool read_packed_header(std::FILE* input, uint64_t length, zib_info& head, std::string& problem) {
    unsigned char bytes[ZIB_HEAD_SIZE];
    std::size_t got = std::fread(bytes, 1, sizeof bytes, input);
    bool failed = std::ferror(input) != 0;
    if (failed) problem = system_error("cannot read");
    std::rewind(input);
    if (failed) return false;
    // A file that ends before its length is told as the bytes it has.
    uint64_t whole = got < sizeof bytes && got < length ? got : length;
    zib_fault fault{};
    head = zib_info{};
    if (zib_inspect_head(bytes, got, whole, &head, &fault) == ZIB_OK) return true;
    problem = fault_words(fault);
    return false;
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
    return job.entry >= 0 && context.manifest
               ? &(*context.manifest)[static_cast<std::size_t>(job.entry)]
               : nullptr;
}

} // namespace

// Unpacks as it reads: the header from the input's first bytes, then the whole input streamed.
JobResult unpack_job(const Job& job, RunContext& context, int slot) {
    JobResult result;
    FileInfo info;
    FileStream input = open_input_stream(job, context, info, result.problem);
    if (!input) return result;
    uint64_t length = static_cast<uint64_t>(info.size);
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
    result.read.line = job.output;
    return result;
}

JobResult test_job(const Job& job, RunContext& context) {
    JobResult result;
    FileInfo info;
    FileStream input = open_input_stream(job, context, info, result.problem);
    if (!input) return result;
    const ManifestEntry* entry = entry_of(job, context);
    Checksum packed_checksum = entry ? start_checksum() : Checksum{};
    Checksum unpacked_checksum = entry ? start_checksum() : Checksum{};
    StreamReader reader{input.get(), nullptr, 0, entry ? &packed_checksum : nullptr};
    StreamWriter discard{nullptr, 0, entry ? &unpacked_checksum : nullptr};
    zib_info head{};
    zib_fault fault{};
    int status = zib_unpack_stream(read_stream, &reader, static_cast<std::size_t>(info.size),
                                   write_stream, &discard, &head, &fault);
    result.bytes_in = static_cast<uint64_t>(info.size);
    if (status != ZIB_OK) {
        result.problem = unpack_problem(status, fault, {});
        return result;
    }
    result.read.line = ok_line(job, head, fault);
    if (entry) {
        read_to_end(reader);
        result.problem = manifest_mismatch(*entry, reader.counted, finish_checksum(packed_checksum),
                                           discard.written, finish_checksum(unpacked_checksum));
        if (!result.problem.empty()) return result;
        result.read.line += entry->sound ? "; its checksum matches the manifest"
                                         : "; its checksum and its original's match the manifest";
    }
    result.verdict = Verdict::done;
    result.kind = kind_word(head);
    result.bytes_out = discard.written;
    return result;
}

JobResult info_job(const Job& job, const RunContext& context) {
    JobResult result;
    FileInfo info;
    FileStream input = open_input_stream(job, context, info, result.problem);
    if (!input) return result;
    if (!read_packed_header(input.get(), static_cast<uint64_t>(info.size), result.read.info,
                            result.problem))
        return result;
    result.verdict = Verdict::done;
    result.kind = kind_word(result.read.info);
    result.bytes_in = static_cast<uint64_t>(info.size);
    return result;
}

} // namespace zib
