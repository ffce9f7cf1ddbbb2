// What a run shows: the progress line on a terminal, a line a file with -v, the errors, the info
// lines or JSON, and the closing summary.
#pragma once

#include "command_line.h"
#include "job_list.h"
#include "work.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

namespace zib {

struct ConsoleState {
    const ZibOptions& options;
    bool terminal = false; // standard error is a terminal
    bool progress = false; // standard error is a terminal and -q was not given
    bool drawn = false;    // a progress line stands on standard error
    std::chrono::steady_clock::time_point start{};
    std::chrono::steady_clock::time_point last_draw{};
    std::size_t total_files = 0;
    uint64_t total_bytes = 0;
    const std::atomic<uint64_t>* bytes_done = nullptr;
    std::size_t done = 0, skipped = 0, failed = 0, json_objects = 0;
    bool run_failed = false; // a failure of the run's own, not of one file's
    uint64_t bytes_in = 0, bytes_out = 0;
};

ConsoleState start_console(const ZibOptions& options, const std::vector<Job>& jobs,
                           const std::atomic<uint64_t>& bytes_done);

// Prints what a finished job has to say, and counts it.
void show_result(ConsoleState& console, const Job& job, const JobResult& result);

// Prints a failure of the run's own (the manifest's), "zib: NAME: what is wrong".
void show_problem(ConsoleState& console, const std::string& name, const std::string& problem);

// Prints a warning of the run's own, "zib: NAME: warning: what", unless -q.
void show_warning(ConsoleState& console, const std::string& name, const std::string& what);

// Prints a line of the run's own with -v, "zib: NAME: what".
void show_note(ConsoleState& console, const std::string& name, const std::string& what);

// Redraws the progress line, at most ten times a second.
void show_progress(ConsoleState& console, std::size_t files_done);

// Removes the progress line and prints the summary (or closes the JSON array).
void finish_console(ConsoleState& console);

// A name (or a line holding names) as one console line shows it: a backslash doubled, a
// newline, carriage return or tab as \n, \r, \t, any other control byte as \xHH.
std::string shown(const std::string& text);

// "saved" in percent, as zibvox's "Saved" line figures it: 100 less the output's size as a
// whole percentage of the input's, rounded down (so a saving is rounded up, and a file that grew
// is negative); 0 when before is 0. zib -v, the summary and zib info all use it; zibfile's line
// differs on purpose (an unsigned figure, zibfile_console.h).
long long saved_percent(uint64_t before, uint64_t after);

} // namespace zib
