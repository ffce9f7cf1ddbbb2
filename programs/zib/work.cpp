// A job done: the list's own verdict, or the command's job, with memory that cannot be had
// failing that job alone.
#include "work.h"

#include "build_step.h"
#include "manifest_file.h"
#include "pack_jobs.h"
#include "read_jobs.h"

#include "platform.h"

#include <cstdio>
#include <new>
#include <stdexcept>

namespace zib {

namespace {

JobResult job_result(const Job& job, RunContext& context, int slot, uint64_t& counted) {
    if (context.options.command == Command::unpack) return unpack_job(job, context, slot);
    if (context.options.command == Command::test) return test_job(job, context);
    if (context.options.command == Command::info) return info_job(job, context);
    JobResult result;
    // With -u --manifest an output is up to date by content and options, which the earlier
    // manifest records; what is not is packed again, whatever the files' times.
    if (context.options.update && context.previous && job.previous >= 0 &&
        up_to_date_by_manifest(job, (*context.previous)[static_cast<std::size_t>(job.previous)],
                               context.options, result))
        return result;
    result = pack_job(job, context, slot, counted);
    if (!context.options.manifest.empty()) note_for_manifest(job, result);
    return result;
}

} // namespace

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
    result.standard_output_failed = job.standard_output && result.verdict == Verdict::failed &&
                                    std::ferror(binary_standard_output());
    return result;
}

} // namespace zib
