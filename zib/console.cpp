// The console of a run: results in input order on standard output, errors on standard error,
// and a progress line on a terminal that is cleared before any other line and at the end.
#include "console.h"

#include <cinttypes>
#include <cstdio>
#include <string>
#include <unistd.h>

namespace zib {

namespace {

constexpr auto REDRAW = std::chrono::milliseconds(100);

void clear_progress(ConsoleState& console) {
    if (!console.drawn) return;
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
    console.drawn = false;
}

std::string json_string(const std::string& text) {
    std::string quoted = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            quoted += '\\';
            quoted += static_cast<char>(c);
        } else if (c < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", c);
            quoted += escape;
        } else {
            quoted += static_cast<char>(c);
        }
    }
    return quoted + "\"";
}

const char* body_word(const zib_info& info) {
    return info.body == ZIB_BODY_STORED ? "stored" : "coded";
}

void print_info_line(const Job& job, const zib_info& info) {
    long long saved = saved_percent(info.unpacked_size, info.packed_size);
    if (info.kind == ZIB_KIND_SOUND)
        std::printf("%s: sound, packed %" PRIu32 ", unpacked %" PRIu32
                    ", %u Hz, %s, saved %lld%%\n",
                    job.input.c_str(), info.packed_size, info.unpacked_size, info.sample_rate,
                    body_word(info), saved);
    else
        std::printf("%s: file, packed %" PRIu32 ", unpacked %" PRIu32 ", saved %lld%%\n",
                    job.input.c_str(), info.packed_size, info.unpacked_size, saved);
}

void print_info_object(ConsoleState& console, const Job& job, const zib_info& info) {
    std::string object = "{\"name\": " + json_string(job.input) + ", \"kind\": \"" +
                         (info.kind == ZIB_KIND_SOUND ? "sound" : "file") +
                         "\", \"packed_size\": " + std::to_string(info.packed_size) +
                         ", \"unpacked_size\": " + std::to_string(info.unpacked_size);
    if (info.kind == ZIB_KIND_SOUND)
        object += ", \"rate\": " + std::to_string(info.sample_rate) + ", \"body\": \"" +
                  body_word(info) + "\"";
    object +=
        ", \"saved\": " + std::to_string(saved_percent(info.unpacked_size, info.packed_size)) + "}";
    std::printf("%s  %s", console.json_objects == 0 ? "[\n" : ",\n", object.c_str());
    ++console.json_objects;
}

void print_verbose_line(const ZibOptions& options, const Job& job, const JobResult& result) {
    switch (options.command) {
    case Command::pack:
        if (result.verdict == Verdict::skipped)
            std::printf("%s: skipped, %s is newer\n", job.input.c_str(), job.output.c_str());
        else
            std::printf("%s: %s, %" PRIu64 " bytes in, %" PRIu64 " bytes out, saved %lld%%\n",
                        job.input.c_str(), result.kind, result.bytes_in, result.bytes_out,
                        saved_percent(result.bytes_in, result.bytes_out));
        break;
    case Command::unpack:
        std::printf("%s: %s, %" PRIu64 " bytes in, %" PRIu64 " bytes out, %s\n", job.input.c_str(),
                    result.kind, result.bytes_in, result.bytes_out, result.line.c_str());
        break;
    case Command::test:
        std::printf("%s\n", result.line.c_str());
        break;
    case Command::info:
        break;
    }
}

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void print_summary(const ConsoleState& console) {
    const char* done_word = console.options.command == Command::pack     ? "packed"
                            : console.options.command == Command::unpack ? "unpacked"
                                                                         : "ok";
    double seconds = seconds_since(console.start);
    if (console.options.command == Command::test) {
        std::printf("zib: %zu %s, %zu failed; %" PRIu64 " bytes checked; %.2f s\n", console.done,
                    done_word, console.failed, console.bytes_in, seconds);
    } else if (console.options.command == Command::unpack) {
        std::printf(
            "zib: %zu %s, %zu failed; %" PRIu64 " bytes in, %" PRIu64 " bytes out; %.2f s\n",
            console.done, done_word, console.failed, console.bytes_in, console.bytes_out, seconds);
    } else {
        std::printf("zib: %zu %s, %zu skipped, %zu failed; %" PRIu64 " bytes in, %" PRIu64
                    " bytes out, saved %lld%%; %.2f s\n",
                    console.done, done_word, console.skipped, console.failed, console.bytes_in,
                    console.bytes_out, saved_percent(console.bytes_in, console.bytes_out), seconds);
    }
}

} // namespace

long long saved_percent(uint64_t before, uint64_t after) {
    if (before == 0) return 0;
    return (static_cast<long long>(before) - static_cast<long long>(after)) * 100 /
           static_cast<long long>(before);
}

ConsoleState start_console(const ZibOptions& options, const std::vector<Job>& jobs,
                           const std::atomic<uint64_t>& bytes_done) {
    ConsoleState console{options};
    console.progress = !options.quiet && options.command != Command::info && ::isatty(2);
    console.start = std::chrono::steady_clock::now();
    console.total_files = jobs.size();
    for (const Job& job : jobs)
        console.total_bytes += job.size;
    console.bytes_done = &bytes_done;
    return console;
}

void show_result(ConsoleState& console, const Job& job, const JobResult& result) {
    const ZibOptions& options = console.options;
    console.bytes_in += result.bytes_in;
    console.bytes_out += result.bytes_out;
    if (result.verdict == Verdict::failed) {
        ++console.failed;
        clear_progress(console);
        std::fflush(stdout);
        std::fprintf(stderr, "zib: %s: %s\n", job.input.c_str(), result.problem.c_str());
        return;
    }
    ++(result.verdict == Verdict::skipped ? console.skipped : console.done);
    if (!result.notice.empty() && !options.quiet) {
        clear_progress(console);
        std::fflush(stdout);
        std::fprintf(stderr, "zib: %s: %s\n", job.input.c_str(), result.notice.c_str());
    }
    if (options.command == Command::info) {
        if (options.json)
            print_info_object(console, job, result.info);
        else
            print_info_line(job, result.info);
        return;
    }
    if (!options.verbose) return;
    clear_progress(console);
    print_verbose_line(options, job, result);
    std::fflush(stdout);
}

void show_progress(ConsoleState& console, std::size_t files_done) {
    if (!console.progress) return;
    auto now = std::chrono::steady_clock::now();
    bool drawn_before = console.last_draw != std::chrono::steady_clock::time_point{};
    if (drawn_before && now - console.last_draw < REDRAW) return;
    double seconds = seconds_since(console.start);
    uint64_t bytes = console.bytes_done->load();
    double megabytes = static_cast<double>(bytes) / 1e6;
    double total_megabytes = static_cast<double>(console.total_bytes) / 1e6;
    double rate = seconds > 0 ? megabytes / seconds : 0;
    char left[32] = "";
    if (bytes > 0 && console.total_bytes > bytes)
        std::snprintf(left, sizeof left, ", %.0f s left", (total_megabytes - megabytes) / rate);
    std::fprintf(stderr, "\rzib: %zu/%zu files, %.1f/%.1f MB, %.1f MB/s%s\033[K", files_done,
                 console.total_files, megabytes, total_megabytes, rate, left);
    std::fflush(stderr);
    console.drawn = true;
    console.last_draw = now;
}

void finish_console(ConsoleState& console) {
    clear_progress(console);
    if (console.options.command == Command::info) {
        if (console.options.json) std::printf(console.json_objects ? "\n]\n" : "[]\n");
        return;
    }
    if (!console.options.quiet) print_summary(console);
}

} // namespace zib
