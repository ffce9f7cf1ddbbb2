// A job's input and output: opening, reading whole, planning, writing and committing.
#include "job_io.h"
#include "utf8_path.h"

#include <cerrno>
#include <cstring>
#include <iterator>

namespace zib {

namespace {

// Takes a job from its input to a committed output. An input is opened and checked as a
// descriptor, then read whole or turned into a stream; the output is planned first, and the target
// and `replace` that the plan settles are handed on to opening and committing. Output goes into a
// file or, for standard output, a spool, and whether the spool is set decides the path from then
// on. The stream callbacks at the end count and sum bytes as they pass.
bool newer(const FileInfo& output, const FileInfo& input) {
    return output.modified > input.modified;
}

// The first folder on the way from -o DIR to `output` that is a symbolic link, or empty: a tree
// below -o is written into as it lies, never through a link to somewhere else (an existing one
// is not followed, as rsync replaces such a link rather than writing through it).
std::string link_below(const std::string& top, const std::string& output) {
    namespace fs = std::filesystem;
    fs::path folder = path_of(top).lexically_normal();
    fs::path below = path_of(output).lexically_normal().lexically_relative(folder);
    // No relative path, or one that climbs out with "..", means the output does not lie below
    // `top`, so there is nothing to check.
    if (below.empty() || *below.begin() == "..") return {};
    // Stops before the last part, the file's own name, which plan_output judges by its target.
    // With -o out and out/a/b, only out/a is looked at: `out` itself may be a link, as the user
    // named it.
    for (auto part = below.begin(); std::next(part) != below.end(); ++part) {
        folder /= *part;
        FileInfo info;
        // A part that does not exist yet can have no link below it.
        if (!look_at_name(utf8_of(folder).c_str(), info)) return {};
        if (info.kind == FileKind::link) return utf8_of(folder);
    }
    return {};
}

// Copies the finished spool to standard output.
bool send_to_standard_output(std::FILE* spool, std::string& problem) {
    // The spool stands at its end after writing, so without this nothing would be read back.
    std::rewind(spool);
    std::FILE* out = binary_standard_output();
    char block[65536];
    std::size_t got;
    while ((got = std::fread(block, 1, sizeof block, spool)) > 0)
        if (std::fwrite(block, 1, got, out) != got) break;
    // The loop ends alike at the spool's end and on a failure of either stream; the error flags
    // tell which. The flush brings out a write error that buffering has held back.
    bool sent = !std::ferror(spool) && std::fflush(out) == 0 && !std::ferror(out);
    if (!sent) problem = system_error("cannot write (standard output)");
    return sent;
}

} // namespace

// Reads errno when called, so it must come straight after the call that failed, before another can
// change it.
std::string system_error(const char* what) {
    return std::string(what) + ": " + std::strerror(errno ? errno : EIO);
}

Descriptor open_input(const Job& job, const RunContext& context, FileInfo& info,
                      std::string& problem) {
    // The job gets its own duplicate to close, which leaves the run's copy open for further reads.
    // A duplicate shares its position with the original, hence the rewind below.
    Descriptor fd(job.standard_input ? duplicate_descriptor(context.standard_input)
                                     : open_for_reading(job.input.c_str()));
    if (!fd || (job.standard_input && !rewind_descriptor(fd.fd))) {
        problem = system_error("cannot open");
        return {};
    }
    // Asks the open descriptor rather than the name, so the file checked is the one read even if
    // the name is given to another meanwhile.
    if (!look_at_descriptor(fd.fd, info) || info.kind != FileKind::regular) {
        problem = "not a regular file";
        return {};
    }
    if (info.size > MAX_PACKABLE_SIZE) {
        problem = "too large (2 GiB or more)";
        return {};
    }
    return fd;
}

FileStream open_input_stream(const Job& job, const RunContext& context, FileInfo& info,
                             std::string& problem) {
    Descriptor fd = open_input(job, context, info, problem);
    if (!fd) return nullptr;
    FileStream file(read_stream_on(fd.fd));
    if (!file) {
        problem = system_error("cannot open");
        return file;
    }
    // Released only once the stream exists: before that an early return must still close the
    // descriptor, and after it a second close could hit a reused number.
    fd.release(); // the stream's now
    return file;
}

bool read_whole_input(Descriptor fd, const FileInfo& info, Bytes& bytes, std::string& problem) {
    // The spare byte lets the end be seen without growing: for 10 bytes the room is 11, the first
    // read may take 10 and the next asks for 1 and gets 0. It also keeps the room above zero for
    // an empty file, where doubling would stay at zero.
    bytes.resize(static_cast<std::size_t>(info.size) + 1);
    std::size_t got = 0;
    for (;;) {
        if (got == bytes.size()) bytes.resize(bytes.size() * 2);
        int64_t read = read_descriptor(fd.fd, bytes.data() + got, bytes.size() - got);
        if (read < 0 && errno == EINTR) continue;
        if (read < 0) {
            problem = system_error("cannot read");
            return false;
        }
        if (read == 0) break;
        got += static_cast<std::size_t>(read);
    }
    bytes.resize(got);
    // open_input checked the size at opening; the file may have grown since.
    if (got > static_cast<std::size_t>(MAX_PACKABLE_SIZE)) {
        problem = "too large (2 GiB or more)";
        return false;
    }
    return true;
}

Plan plan_output(const Job& job, const FileInfo& input, const RunContext& context,
                 OutputTarget& target, bool& replace, std::string& problem) {
    const ZibOptions& options = context.options;
    if (job.standard_output) return Plan::write;
    if (!options.output_folder.empty()) {
        // Must come before make_folders, which could otherwise make folders through the link.
        std::string link = link_below(options.output_folder, job.output);
        if (!link.empty()) {
            problem = link + " is a symbolic link; not followed, nothing written";
            return Plan::refuse;
        }
    }
    std::string folder = utf8_of(path_of(job.output).parent_path());
    if (!options.output_folder.empty() && !folder.empty() && !make_folders(folder.c_str())) {
        problem = system_error(("cannot make the folder " + folder).c_str());
        return Plan::refuse;
    }
    if (!find_output_target(target, job.output.c_str())) {
        problem = job.output + ": name too long";
        return Plan::refuse;
    }
    // For a new file -u gives no right to replace: should another file turn up under the name
    // before the commit, only -f lets it be overwritten.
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
    // Compared by device and node, so an input reached by another spelling or a hard link is found
    // too, and -f does not override it.
    if (identity_of_name(target.path, identity) &&
        context.inputs.count({identity.device, identity.node})) {
        problem = job.output + " is an input; nothing written";
        return Plan::refuse;
    }
    // With a manifest, -u decided by content before this (up_to_date_by_manifest): what reaches
    // here is out of date. Without one, by the files' times.
    if (options.update && options.manifest.empty() && newer(target.existing, input))
        return Plan::skip;
    // Under -u without a manifest, an output that gets here is no newer than its input. Equal
    // times count as out of date, so it is written again without needing -f.
    replace = options.force || options.update;
    // A read-only file is kept whatever the options, as zibfile and zibvox keep it.
    if (replace && !may_write(target.path)) {
        problem = job.output + " is read-only; not replaced";
        return Plan::refuse;
    }
    if (replace) return Plan::write;
    problem = job.output + " already exists; not overwritten (use -f)";
    return Plan::refuse;
}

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

bool commit_output(JobOutput& job_output, bool replace, const Job& job, std::string& problem) {
    if (job_output.spool) {
        std::FILE* spool = job_output.spool.get();
        // The error flag is read before the spool is sent, because rewinding clears it and an
        // earlier failed write would go unnoticed.
        return std::fflush(spool) == 0 && !std::ferror(spool) &&
               send_to_standard_output(spool, problem);
    }
    OutputFile& output = job_output.file;
    // With `replace` false, EEXIST here means that a file has appeared since plan_output found the
    // name free.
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

bool write_output(const Job& job, const OutputTarget& target, bool replace, int slot,
                  const Bytes& bytes, std::string& problem) {
    JobOutput output;
    if (!open_output(output, target, slot, job, problem)) return false;
    // Empty `bytes` skip the write but are still committed, giving an empty output.
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), output_stream(output));
    return commit_output(output, replace, job, problem);
}

long read_stream(void* context, void* bytes, size_t size) {
    auto& reader = *static_cast<StreamReader*>(context);
    std::size_t got = std::fread(bytes, 1, size, reader.file);
    // A read that fails partway still hands over what it got; -1 is returned only when a read
    // brings nothing and the error flag is set, while a plain 0 is the end.
    if (got == 0 && std::ferror(reader.file)) return -1;
    reader.counted += got;
    // Relaxed order is enough for a running total that guards no other data.
    if (reader.done) reader.done->fetch_add(got, std::memory_order_relaxed);
    if (reader.checksum) add_to_checksum(*reader.checksum, bytes, got);
    return static_cast<long>(got);
}

int write_stream(void* context, const void* bytes, size_t size) {
    auto& writer = *static_cast<StreamWriter*>(context);
    // A short write returns 1 before counting, so `written` and the checksum leave out the whole
    // block.
    if (writer.file && std::fwrite(bytes, 1, size, writer.file) != size) return 1;
    writer.written += size;
    if (writer.checksum) add_to_checksum(*writer.checksum, bytes, size);
    return 0;
}

bool checksum_of_file(const std::string& path, std::string& checksum, uint64_t& size,
                      std::string& problem) {
    Descriptor fd(open_for_reading(path.c_str()));
    // A failed open stops here, so errno still holds its reason for the message.
    bool read = fd && checksum_of_descriptor(fd.fd, checksum, size);
    if (!read) problem = system_error(("cannot read " + path).c_str());
    return read;
}

} // namespace zib
