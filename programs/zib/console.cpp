// The console of a run: info lines and JSON on standard output; errors, warnings, the lines of
// -v, the summary and a progress line (on a terminal, cleared before any other line and at the
// end) on standard error, so that standard output carries only data.
#include "console.h"

#include "json.h"
#include "platform.h"

#include <cinttypes>
#include <cstdio>
#include <string>
#include <string_view>

namespace zib {

namespace {

constexpr auto REDRAW = std::chrono::milliseconds(100);

void clear_progress(ConsoleState& console) {
    if (!console.drawn) return;
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
    console.drawn = false;
}

const char* body_word(const zib_info& info) {
    return info.body == ZIB_BODY_STORED ? "stored" : "coded";
}

void print_info_line(const Job& job, const zib_info& info) {
    std::string name = shown(job.input);
    long long saved = saved_percent(info.unpacked_size, info.packed_size);
    if (info.kind == ZIB_KIND_SOUND)
        std::printf("%s: sound, packed %" PRIu32 ", unpacked %" PRIu32
                    ", %u Hz, %s, saved %lld%%\n",
                    name.c_str(), info.packed_size, info.unpacked_size, info.sample_rate,
                    body_word(info), saved);
    else
        std::printf("%s: file, packed %" PRIu32 ", unpacked %" PRIu32 ", saved %lld%%\n",
                    name.c_str(), info.packed_size, info.unpacked_size, saved);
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

// A converted sound's saving against the 8-bit sound it became, beside the one against what
// was given (a 16-bit stereo file, say), which says little of how well it packed.
std::string against_8_bit(const JobResult& result) {
    if (std::string_view(result.kind) != "converted sound") return {};
    return "; against its 8-bit sound (" + std::to_string(result.pack.samples) + " bytes), saved " +
           std::to_string(saved_percent(result.pack.samples, result.bytes_out)) + "%";
}

// The lines of -v, on standard error as gzip's, so that standard output carries only data.
void print_verbose_line(const ZibOptions& options, const Job& job, const JobResult& result) {
    std::string input = shown(job.input);
    if (!result.note.empty()) std::fprintf(stderr, "%s: %s\n", input.c_str(), result.note.c_str());
    if (result.verdict == Verdict::skipped) {
        std::fprintf(stderr, "%s: skipped, %s\n", input.c_str(), shown(result.skip).c_str());
        return;
    }
    switch (options.command) {
    case Command::pack:
        std::fprintf(
            stderr, "%s: %s, %" PRIu64 " bytes in, %" PRIu64 " bytes out, saved %lld%%%s\n",
            input.c_str(), result.kind, result.bytes_in, result.bytes_out,
            saved_percent(result.bytes_in, result.bytes_out), against_8_bit(result).c_str());
        break;
    case Command::unpack:
        std::fprintf(stderr, "%s: %s, %" PRIu64 " bytes in, %" PRIu64 " bytes out, %s\n",
                     input.c_str(), result.kind, result.bytes_in, result.bytes_out,
                     shown(result.read.line).c_str());
        break;
    case Command::test:
        std::fprintf(stderr, "%s\n", shown(result.read.line).c_str());
        break;
    case Command::info:
        break;
    }
}

// A converted sound that came out larger than the file it came from: a compressed source (Ogg,
// MP3, FLAC) at its own rate takes more than it did as 4-bit differences, and only a lower rate
// makes it smaller.
bool grew_from_source(const JobResult& result) {
    return std::string_view(result.kind) == "converted sound" && result.bytes_out > result.bytes_in;
}

// Warnings worth knowing whether or not -v was given: a sound whose coded body came out larger
// than its samples stored would be (--body smaller would have kept the smaller), and a converted
// sound larger than its source (--rate makes it smaller).
void print_warnings(const ConsoleState& console, const Job& job, const JobResult& result) {
    if (console.options.quiet) return;
    std::string name = shown(job.input);
    if (result.pack.coded_larger)
        std::fprintf(stderr,
                     "zib: %s: warning: the coded body came out larger than storing the samples "
                     "(%" PRIu64 " bytes against %" PRIu64 "); --body smaller keeps the smaller\n",
                     name.c_str(), result.bytes_out, result.pack.samples + 44);
    if (grew_from_source(result) && result.pack.rate > 1)
        std::fprintf(stderr,
                     "zib: %s: warning: the packed sound came out larger than its source "
                     "(%" PRIu64 " bytes against %" PRIu64 ") at %u Hz; a lower rate makes it "
                     "smaller (--rate %u halves it)\n",
                     name.c_str(), result.bytes_out, result.bytes_in, result.pack.rate,
                     result.pack.rate / 2);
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
        // What "ok" proves: without the manifest's checksums, only that each file is
        // well-formed and unpacks whole, as the formats carry none.
        const char* proof = console.options.manifest.empty()
                                ? " (well-formed; no checksums without --manifest)"
                                : " (checksums match the manifest)";
        std::fprintf(stderr,
                     "zib: %zu %s%s, %zu skipped, %zu failed; %" PRIu64 " bytes checked; %.2f s\n",
                     console.done, done_word, console.done ? proof : "", console.skipped,
                     console.failed, console.bytes_in, seconds);
    } else if (console.options.command == Command::unpack) {
        std::fprintf(stderr,
                     "zib: %zu %s, %zu skipped, %zu failed; %" PRIu64 " bytes in, %" PRIu64
                     " bytes out; %.2f s\n",
                     console.done, done_word, console.skipped, console.failed, console.bytes_in,
                     console.bytes_out, seconds);
    } else {
        std::fprintf(stderr,
                     "zib: %zu %s, %zu skipped, %zu failed; %" PRIu64 " bytes in, %" PRIu64
                     " bytes out, saved %lld%%; %.2f s\n",
                     console.done, done_word, console.skipped, console.failed, console.bytes_in,
                     console.bytes_out, saved_percent(console.bytes_in, console.bytes_out),
                     seconds);
    }
}

} // namespace

std::string shown(const std::string& text) {
    std::string line;
    for (char character : text) {
        auto c = static_cast<unsigned char>(character);
        if (c == '\\') {
            line += "\\\\";
        } else if (c == '\n') {
            line += "\\n";
        } else if (c == '\r') {
            line += "\\r";
        } else if (c == '\t') {
            line += "\\t";
        } else if (c < 0x20 || c == 0x7F) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02x", c);
            line += escape;
        } else {
            line += static_cast<char>(c);
        }
    }
    return line;
}

long long saved_percent(uint64_t before, uint64_t after) {
    if (before == 0) return 0;
    // after * 100 / before rounds down, as the sizes are unsigned.
    return 100 - static_cast<long long>(after * 100 / before);
}

ConsoleState start_console(const ZibOptions& options, const std::vector<Job>& jobs,
                           const std::atomic<uint64_t>& bytes_done) {
    ConsoleState console{options};
    console.terminal = is_terminal(2);
    console.progress = !options.quiet && options.command != Command::info && console.terminal;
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
        std::fprintf(stderr, "zib: %s: %s\n", shown(job.input).c_str(),
                     shown(result.problem).c_str());
        return;
    }
    ++(result.verdict == Verdict::skipped ? console.skipped : console.done);
    if (!result.pack.notice.empty() && !options.quiet) {
        clear_progress(console);
        std::fprintf(stderr, "zib: %s: %s\n", shown(job.input).c_str(), result.pack.notice.c_str());
    }
    if (options.command == Command::info && result.verdict != Verdict::skipped) {
        if (options.json)
            print_info_object(console, job, result.read.info);
        else
            print_info_line(job, result.read.info);
        return;
    }
    if (!options.verbose && !result.pack.coded_larger && !grew_from_source(result)) return;
    clear_progress(console);
    if (options.verbose) print_verbose_line(options, job, result);
    print_warnings(console, job, result);
}

void show_problem(ConsoleState& console, const std::string& name, const std::string& problem) {
    clear_progress(console);
    std::fprintf(stderr, "zib: %s: %s\n", shown(name).c_str(), shown(problem).c_str());
    console.run_failed = true;
}

void show_warning(ConsoleState& console, const std::string& name, const std::string& what) {
    if (console.options.quiet) return;
    clear_progress(console);
    std::fprintf(stderr, "zib: %s: warning: %s\n", shown(name).c_str(), shown(what).c_str());
}

void show_note(ConsoleState& console, const std::string& name, const std::string& what) {
    if (!console.options.verbose) return;
    clear_progress(console);
    std::fprintf(stderr, "zib: %s: %s\n", shown(name).c_str(), shown(what).c_str());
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
    if (console.options.quiet) return;
    // On success the summary is for a person watching: it stays out of pipelines and build logs
    // unless -v asks for it, as gzip and xz stay quiet; a run with failures always ends with it.
    bool failures = console.failed || console.run_failed;
    if (failures || console.options.verbose || console.terminal) print_summary(console);
}

} // namespace zib
