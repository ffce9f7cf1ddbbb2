// Standard input spooled into an unnamed temporary file.
#include "input_spool.h"

#include "job_io.h"
#include "platform.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>

namespace zib {

// Copies standard input, block by block, into an unnamed temporary file for the first job marked
// as its reader, adding the length to that job's size. Null comes back both when no job reads it
// and when the copy fails; only the job's refusal tells the two apart.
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
        int64_t got = read_descriptor(binary_standard_input(), block, sizeof block);
        // A signal came before any byte did, so nothing is lost by reading again.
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
        // No more is kept than the formats take: a stream without end fills no disk.
        if (reads->size > static_cast<uint64_t>(MAX_PACKABLE_SIZE)) {
            reads->refusal = "too large (2 GiB or more)";
            return nullptr;
        }
    }
    // The last bytes may still lie in the stdio buffer, where a reader of the descriptor would
    // miss them.
    if (std::fflush(spool.get()) != 0) {
        reads->refusal = system_error("cannot make a temporary file");
        return nullptr;
    }
    return spool;
}

} // namespace zib
