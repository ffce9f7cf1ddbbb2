// The console of a run: results in input order on standard output, errors on standard error,
// and a progress line on a terminal that is cleared before any other line and at the end.
#include "console.h"

#include <cinttypes>
#include <cstdio>
#include <string>
#include <unistd.h>

namespace zib {

namespace {

// Turns the results of a run into text and keeps its totals, all held in one ConsoleState.
// start_console makes that state, show_result takes each finished job into it, show_progress
// redraws a status line on standard error, and finish_console ends the output. Names and messages
// pass through shown() or json_string() before printing, so that no byte in them can break a line
// or the JSON. REDRAW is the shortest time between two drawings of the status line.
constexpr auto REDRAW = std::chrono::milliseconds(100);

// Does nothing unless a progress line is on the screen. Since only show_progress sets `drawn`, no
// escape sequence reaches a standard error that is not a terminal.
void clear_progress(ConsoleState& console) {
    if (!console.drawn) return;
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
    console.drawn = false;
}

// The length of the well-formed UTF-8 sequence at `at`, or 0 when the byte there starts none
// (an overlong form, a surrogate, a code point past U+10FFFF, a sequence cut short).
std::size_t utf8_length(const std::string& text, std::size_t at) {
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned char lead = byte(at);
    // 0x80 to 0xBF only continue a sequence, 0xC0 and 0xC1 could only start overlong forms, and
    // from 0xF5 on the code point would pass U+10FFFF; all of these get 0.
    std::size_t length = lead < 0x80                    ? 1
                         : lead >= 0xC2 && lead <= 0xDF ? 2
                         : lead >= 0xE0 && lead <= 0xEF ? 3
                         : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                        : 0;
    if (length == 0 || at + length > text.size()) return 0;
    for (std::size_t i = 1; i < length; ++i)
        if ((byte(at + i) & 0xC0) != 0x80) return 0;
    unsigned char second = length > 1 ? byte(at + 1) : 0;
    // After these four leads the second byte has a narrower range than 0x80 to 0xBF. ED A0 80, for
    // one, has the right shape but would be the surrogate U+D800, so it is turned down.
    if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second > 0x9F) ||
        (lead == 0xF0 && second < 0x90) || (lead == 0xF4 && second > 0x8F))
        return 0;
    return length;
}

// A JSON string; a byte that is not part of well-formed UTF-8 becomes the escape of the lone
// surrogate U+DC80 to U+DCFF that carries it (as Python's "surrogateescape" reads names), so
// that the text stays one a strict reader takes and the name's bytes can still be told.
std::string json_string(const std::string& text) {
    std::string quoted = "\"";
    for (std::size_t at = 0; at < text.size();) {
        unsigned char c = static_cast<unsigned char>(text[at]);
        std::size_t length = utf8_length(text, at);
        char escape[8];
        if (length == 0) {
            std::snprintf(escape, sizeof escape, "\\udc%02x", c);
            quoted += escape;
            ++at;
            continue;
        }
        if (c == '"' || c == '\\') {
            quoted += '\\';
            quoted += static_cast<char>(c);
        } else if (c < 0x20) {
            std::snprintf(escape, sizeof escape, "\\u%04x", c);
            quoted += escape;
        } else {
            quoted.append(text, at, length);
        }
        at += length;
    }
    return quoted + "\"";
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
    // The separator goes before each object, because it is not known here whether another will
    // follow. The line is left open after the object, and finish_console closes the array.
    std::printf("%s  %s", console.json_objects == 0 ? "[\n" : ",\n", object.c_str());
    ++console.json_objects;
}

void print_verbose_line(const ZibOptions& options, const Job& job, const JobResult& result) {
    std::string input = shown(job.input);
    switch (options.command) {
    case Command::pack:
        // A note, such as that of a sound packed as a plain file, gets a line of its own before
        // the result.
        if (!result.note.empty()) std::printf("%s: %s\n", input.c_str(), result.note.c_str());
        if (result.verdict == Verdict::skipped)
            std::printf("%s: skipped, %s is newer\n", input.c_str(), shown(job.output).c_str());
        else
            std::printf("%s: %s, %" PRIu64 " bytes in, %" PRIu64 " bytes out, saved %lld%%\n",
                        input.c_str(), result.kind, result.bytes_in, result.bytes_out,
                        saved_percent(result.bytes_in, result.bytes_out));
        break;
    case Command::unpack:
        std::printf("%s: %s, %" PRIu64 " bytes in, %" PRIu64 " bytes out, %s\n", input.c_str(),
                    result.kind, result.bytes_in, result.bytes_out, shown(result.line).c_str());
        break;
    case Command::test:
        // For a test the line already begins with the input's name, so `input` is not printed
        // again.
        std::printf("%s\n", shown(result.line).c_str());
        break;
    case Command::info:
        break;
    }
}

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Called for pack, unpack and test only: finish_console returns before it for info. The saved
// percentage is that of the summed bytes, not a mean over files, so large files weigh more.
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

// Keeps a text on one line and its control bytes away from the terminal. Backslashes are doubled
// so that a real newline, shown as \n, differs from a backslash followed by n, shown as \\n. Bytes
// from 0x80 up pass unchanged, which keeps UTF-8 names readable; the loop variable must be
// unsigned, or where char is signed they would compare below 0x20.
std::string shown(const std::string& text) {
    std::string line;
    for (unsigned char c : text) {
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

// Whole percent, cut toward zero: 3000 to 1000 bytes gives 200000 / 3000 = 66. Output that grew
// gives a negative number, 100 to 150 being -50, which is why the operands are made signed before
// subtracting. An empty input gives 0 instead of dividing by zero.
long long saved_percent(uint64_t before, uint64_t after) {
    if (before == 0) return 0;
    return (static_cast<long long>(before) - static_cast<long long>(after)) * 100 /
           static_cast<long long>(before);
}

ConsoleState start_console(const ZibOptions& options, const std::vector<Job>& jobs,
                           const std::atomic<uint64_t>& bytes_done) {
    ConsoleState console{options};
    // Descriptor 2 is standard error, where the line is drawn; sending standard output to a file
    // does not turn progress off.
    console.progress = !options.quiet && options.command != Command::info && ::isatty(2);
    console.start = std::chrono::steady_clock::now();
    console.total_files = jobs.size();
    for (const Job& job : jobs)
        console.total_bytes += job.size;
    // Only the address is kept, so the counter must outlive the console. The jobs go on adding to
    // it while show_progress reads it.
    console.bytes_done = &bytes_done;
    return console;
}

void show_result(ConsoleState& console, const Job& job, const JobResult& result) {
    const ZibOptions& options = console.options;
    // Added before the verdict is looked at, so the bytes that a failed job reports also count in
    // the summary.
    console.bytes_in += result.bytes_in;
    console.bytes_out += result.bytes_out;
    if (result.verdict == Verdict::failed) {
        ++console.failed;
        clear_progress(console);
        // Results still buffered go out before the error, which keeps the two in order when both
        // streams lead to the same place.
        std::fflush(stdout);
        std::fprintf(stderr, "zib: %s: %s\n", shown(job.input).c_str(),
                     shown(result.problem).c_str());
        return;
    }
    ++(result.verdict == Verdict::skipped ? console.skipped : console.done);
    // The info command prints for every job that did not fail, verbose or not. Progress is off for
    // it, so there is no line to clear first.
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
    // Sends the result out before the next progress line is drawn on the other stream.
    std::fflush(stdout);
}

void show_progress(ConsoleState& console, std::size_t files_done) {
    if (!console.progress) return;
    auto now = std::chrono::steady_clock::now();
    // A `last_draw` still at its default value means nothing has been drawn yet, so the first call
    // draws at once. Later calls at 60 and 110 ms after it would be dropped and drawn in turn.
    bool drawn_before = console.last_draw != std::chrono::steady_clock::time_point{};
    if (drawn_before && now - console.last_draw < REDRAW) return;
    double seconds = seconds_since(console.start);
    uint64_t bytes = console.bytes_done->load();
    double rate = seconds > 0 ? bytes / seconds / 1e6 : 0;
    char left[32] = "";
    // An estimate needs some bytes done, and the total must be the larger since the subtraction is
    // unsigned. With 30 of 90 MB done in 10 s, the rate is 3 MB/s and 60 / 3 gives 20 s left.
    if (bytes > 0 && console.total_bytes > bytes)
        std::snprintf(left, sizeof left, ", %.0f s left",
                      (console.total_bytes - bytes) / 1e6 / rate);
    // The carriage return writes over the previous line, and the closing escape erases what a
    // longer one left behind. No newline is sent, so the cursor stays on the line for
    // clear_progress.
    std::fprintf(stderr, "\rzib: %zu/%zu files, %.1f/%.1f MB, %.1f MB/s%s\033[K", files_done,
                 console.total_files, bytes / 1e6, console.total_bytes / 1e6, rate, left);
    std::fflush(stderr);
    console.drawn = true;
    console.last_draw = now;
}

void finish_console(ConsoleState& console) {
    clear_progress(console);
    if (console.options.command == Command::info) {
        // With no object printed the opening bracket was never written either, so a whole empty
        // array is printed and the output remains valid JSON even when every job failed.
        if (console.options.json) std::printf(console.json_objects ? "\n]\n" : "[]\n");
        return;
    }
    if (!console.options.quiet) print_summary(console);
}

} // namespace zib
