// Pack jobs: files through the library's streamed packer, sounds whole in memory.
#include "pack_jobs.h"

#include "job_io.h"
#include "sound_convert.h"
#include "sound_jobs.h"

#include <cstring>
#include <string>
#include <utility>

namespace zib {

namespace {

// A file of this size or more packed while no job waits borrows up to FILE_MOST_THREADS idle
// threads of -j (the library gains nothing from more).
constexpr uint64_t THREADED_MIN_SIZE = 256 * 1024;
constexpr unsigned FILE_MOST_THREADS = 6;

// plan_output for packing: true to write; otherwise `result` says skipped or why it failed.
bool plan_packing(const Job& job, const FileInfo& input, const RunContext& context,
                  OutputTarget& target, bool& replace, JobResult& result) {
    Plan plan = plan_output(job, input, context, target, replace, result.problem);
    if (plan == Plan::skip) {
        result.verdict = Verdict::skipped;
        result.skip = job.output + " is newer";
    }
    return plan == Plan::write;
}

uint32_t le32(const unsigned char* bytes) {
    return uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 |
           uint32_t{bytes[3]} << 24;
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
    FileInfo info;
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
        result.pack.input_sha256 = finish_checksum(input_checksum);
        if (!checksum_of_file(job.output, result.pack.output_sha256, size, result.problem))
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
    result.pack.samples = head.unpacked_size;
    result.pack.rate = head.sample_rate;
    result.pack.coded_larger =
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
    FileInfo info;
    Descriptor fd = open_input(job, context, info, result.problem);
    if (!fd) return result;
    OutputTarget target;
    bool replace = false;
    if (!plan_packing(job, info, context, target, replace, result)) return result;
    Bytes input;
    if (!read_whole_input(std::move(fd), info, input, result.problem)) return result;
    // zibvox takes a .WAV file that is not RIFF WAVE for headerless samples; zib, which packs
    // whole trees, takes it for a broken sound.
    if (!job.standard_input && job.kind == JobKind::sound &&
        upper_case(extension_of(job.input)) == "WAV" && !riff_wave(input)) {
        result.problem = "not a RIFF WAVE file; nothing written (to pack headerless 8-bit "
                         "samples, name them .SOU)";
        return result;
    }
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
        result.pack.notice = notice_text(notice);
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
            // A sound format's name or signature makes a broken sound, which fails; a name that
            // other assets share falls back to a file.
            std::string extension(extension_of(job.input));
            result.pack.not_a_sound = not_a_sound && job.kind == JobKind::convert &&
                                      context.options.kind == KindChoice::automatic &&
                                      !sound_format_name(extension) && !job.by_signature;
            if (not_a_sound && sound_format_name(extension) &&
                !is_convertible_extension(extension))
                result.problem = "this build of zib cannot convert ." + extension +
                                 " sounds (its libsndfile lacks the format); nothing written";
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
        result.pack.input_sha256 = checksum_of(input.data(), input.size());
        result.pack.output_sha256 = checksum_of(packed.data(), packed.size());
    }
    return result;
}

// Whether a file that its name makes a file carries a sound format's signature, which makes it a
// sound under --kind auto.
bool signed_as_sound(const Job& job, const RunContext& context) {
    if (job.standard_input || context.options.kind != KindChoice::automatic) return false;
    Descriptor fd(open_for_reading(job.input.c_str()));
    if (!fd) return false; // the job itself says why it cannot be opened
    // Only a regular file is looked into: what is read from anything else is gone for the job.
    int64_t length = 0;
    if (!length_of(fd.fd, length)) return false;
    FileStream stream(read_stream_on(fd.fd));
    if (!stream) return false;
    fd.release(); // the stream's now
    unsigned char head[12];
    std::size_t got = std::fread(head, 1, sizeof head, stream.get());
    return carries_sound_signature(head, got);
}

} // namespace

JobResult pack_job(const Job& job, RunContext& context, int slot, uint64_t& counted) {
    if (job.kind == JobKind::file && signed_as_sound(job, context)) {
        Job sound = job;
        sound.kind = JobKind::convert;
        sound.by_signature = true;
        return pack_sound(sound, context, slot);
    }
    if (job.kind == JobKind::file) return pack_file(job, context, slot, counted);
    JobResult result = pack_sound(job, context, slot);
    if (!result.pack.not_a_sound) return result;
    // Under --kind auto an extension alone does not make a sound: what the decoder does not
    // take by its content is packed as a file.
    result = pack_file(job, context, slot, counted);
    result.note = "not a sound that can be decoded; packed as a file";
    return result;
}

} // namespace zib
