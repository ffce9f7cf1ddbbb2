// zib: packs whole folders of module assets, files and sounds of any format, on every core; and
// unpacks, checks and describes packed ones, many at once.
#include "build_step.h"
#include "command_line.h"
#include "console.h"
#include "input_spool.h"
#include "job_list.h"
#include "manifest_file.h"
#include "output_file.h"
#include "utf8_path.h"
#include "worker_pool.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <stdexcept>

namespace zib {

namespace {

constexpr int STATUS_OK = 0;
constexpr int STATUS_FAILED = 1;

// `output_said` is set when a job has said that standard output could not be written.
int run(const ZibOptions& options, bool& output_said) {
    JobList list = list_jobs(options);
    if (options.list) return print_listing(options, list);
    bool records = options.command == Command::pack && !options.manifest.empty();
    if (records) list.manifest_problem = manifest_refusal(options, list);
    RunContext context{options, list.inputs, -1, &list.manifest};
    context.previous = &list.previous;
    ConsoleState console = start_console(options, list.jobs, context.bytes_done);
    if (!list.manifest_problem.empty()) {
        show_problem(console, options.manifest, list.manifest_problem);
        return STATUS_FAILED;
    }
    FileStream standard_input = spool_standard_input(list.jobs);
    if (standard_input) context.standard_input = descriptor_of(standard_input.get());
    std::vector<ManifestEntry> made;
    show_progress(console, 0);
    run_jobs(
        list.jobs, context, options.jobs,
        [&](const Job& job, const JobResult& result) {
            show_result(console, job, result);
            output_said = output_said || result.standard_output_failed;
            if (records) add_to_manifest(made, job, result, options);
        },
        [&](std::size_t files_done) { show_progress(console, files_done); });
    std::string problem;
    if (records) settle_stale_outputs(options, list, console, made);
    if (records && !write_manifest(options, made, problem))
        show_problem(console, options.manifest, problem);
    // Written last, so that it is no older than what it names as its target.
    if (!options.depfile.empty() && !write_run_depfile(options, list, problem))
        show_problem(console, options.depfile, problem);
    finish_console(console);
    return console.failed || console.run_failed ? STATUS_FAILED : STATUS_OK;
}

// A line that did not reach standard output makes the run a failure, said once: not again when
// a job has said it.
int check_console(int status, bool output_said = false) {
    if (int error = close_written_stream(stdout)) {
        if (!output_said)
            std::fprintf(stderr, "zib: (standard output): cannot write: %s\n",
                         std::strerror(error));
        status = STATUS_FAILED;
    }
    return status;
}

} // namespace

} // namespace zib

int main(int argc, char** argv) {
    zib::use_utf8_console();
    zib::ExpandedArguments arguments;
    zib::expand_wildcards(argc, argv, zib::OptionArguments::dash, arguments);
    zib::remove_output_on_interrupt(zib::InterruptEnd::by_signal);
    // Memory that cannot be had outside a job (a job's own fails that job alone) ends the run
    // with one line, as any other failure of the run's own.
    try {
        zib::ZibOptions options;
        int status = zib::parse_command_line(argc, argv, options);
        if (status >= 0) return zib::check_console(status); // the help or the version must show
        if (!options.manifest.empty())
            options.manifest_folder = zib::utf8_of(zib::manifest_folder_of(options.manifest));
        bool output_said = false;
        int ran = zib::run(options, output_said);
        return zib::check_console(ran, output_said);
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    std::fflush(stdout);
    std::fputs("zib: out of memory\n", stderr);
    return zib::STATUS_FAILED;
}
