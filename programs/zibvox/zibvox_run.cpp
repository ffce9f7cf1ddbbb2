// The zibvox run: banner, options, names, measuring, the streams, the packing pass, the stored
// fallback of -m and the size report.
#include "zibvox_run.h"

#include "messages.h"
#include "name_case.h"
#include "sound_header.h"
#include "sound_notices.h"
#include "stdio_bytes.h"
#include "zibvox_messages.h"

namespace zib {

constexpr int STATUS_OK = 0;
constexpr int STATUS_FAILED = 1;

static void print_usage() {
    for (const char* line : USAGE_LINES)
        print_message("%s", line);
}

static bool is_option(const char* argument) {
    return argument[0] == '-' || argument[0] == '/';
}

// Scans the leading options; returns the index of the first name argument, or 0 after the help.
static int scan_options(ZibvoxRun& run, int argc, char** argv) {
    int index = 1;
    for (; index < argc && is_option(argv[index]); ++index) {
        switch (argv[index][1]) { // only the second character counts
        case '?':
        case 'h':
        case 'H':
            print_usage();
            return 0;
        case 'n':
        case 'N':
            run.pack.no_compression = 1;
            break;
        case 'm':
        case 'M':
            run.pack.max_compression = 1;
            break;
        default:
            break;
        }
    }
    return index;
}

static bool take_name(NameBuffer& name, const char* argument) {
    if (copy_name(name, argument)) return true;
    print_message(MSG_NAME_TOO_LONG, argument);
    return false;
}

// Takes the names from the arguments or the prompt and finds the files they stand for.
static bool take_names(ZibvoxRun& run, int argc, char** argv, int first_name,
                       std::FILE* console_in) {
    const char* typed = nullptr;
    if (first_name >= argc) {
        if (ask_input_name(run.input_name, console_in) != PromptAnswer::name) return false;
        typed = run.input_name;
    } else {
        typed = argv[first_name];
        if (!take_name(run.input_name, typed)) return false;
        upper_case_name(run.input_name);
        if (first_name + 1 < argc && !take_name(run.output_name, argv[first_name + 1]))
            return false;
    }
    if (first_name + 1 >= argc) derive_output_name(run.output_name, run.input_name);
    find_input_name(run.input_path, typed);
    find_output_name(run.output_path, run.output_name);
    return true;
}

static bool measure_input(ZibvoxRun& run) {
    return measure_or_say(run.input_path, run.input_name, MSG_INPUT_TOO_LARGE, run.input_size);
}

// Opens the input and starts reading it from its first byte.
static bool open_input(ZibvoxRun& run) {
    if (!open_input_or_say(run.input_stream, run.input_path, run.input_name)) return false;
    start_reader(run.input, stdio_source(run.input_stream.get()));
    return true;
}

static bool open_streams(ZibvoxRun& run) {
    return open_input(run) &&
           open_output_or_say(run.output, run.output_path, run.output_name, "zibvox");
}

// Closes both streams; a failed read or write, or an input that shrank under the coder, ends
// the run with one line.
static bool close_streams(ZibvoxRun& run) {
    if (!finish_or_say(run.input_stream, run.input_name, run.pack.input_failed, run.output,
                       run.output_name))
        return false;
    if (run.pack.output_failed) { // the stream's checked flush finds it first
        print_message(MSG_CANT_WRITE_OUTPUT, run.output_name);
        return false;
    }
    if (!run.pack.input_short) return true;
    print_message(MSG_INPUT_SHRANK, run.input_name);
    return false;
}

// The header, with what the header writer has to say printed right behind it.
static uint16_t write_header(ZibvoxRun& run) {
    ByteSink output = stdio_sink(run.output.stream.get());
    SoundNotices notices{};
    uint16_t status = write_sound_header(run.pack, run.input, output, run.input_name,
                                         static_cast<int32_t>(run.input_size), notices);
    print_sound_notices(notices);
    return status;
}

static int32_t code_body(ZibvoxRun& run) {
    ByteSink output = stdio_sink(run.output.stream.get());
    return delta_encode(run.pack, run.input, output);
}

static void copy_body(ZibvoxRun& run) {
    ByteSink output = stdio_sink(run.output.stream.get());
    copy_samples(run.pack, run.input, output);
}

// Measured on the stream that wrote it. A coded body can outgrow 2 GiB; its length is still
// known and reported in full.
static bool measure_output(ZibvoxRun& run) {
    if (output_file_length(run.output, run.output_size)) return true;
    print_message(MSG_CANT_GET_SIZE, run.output_name);
    return false;
}

// Replaces a coded file that came out larger than its input by a stored one, reading the input
// again from its start and writing the output anew on the same stream.
static bool store_instead(ZibvoxRun& run) {
    if (!open_input(run)) return false;
    if (!restart_output_file(run.output)) {
        print_message(MSG_CANT_WRITE_OUTPUT, run.output_name);
        return false;
    }
    run.pack.no_compression = 1;
    write_header(run); // the same input took the same path in the first pass
    copy_body(run);
    if (!close_streams(run)) return false;
    run.pack.coded_kept = 0;
    return true;
}

// Puts the finished packed sound file in place of any earlier one.
static bool commit_output(ZibvoxRun& run) {
    return commit_or_say(run.output, run.output_name);
}

int64_t saved_percentage(int64_t input_size, int64_t output_size) {
    if (input_size == 0) return 0;
    return 100 + (output_size * -100) / input_size;
}

static void print_size_report(const ZibvoxRun& run) {
    print_message(MSG_SIZE_IN, static_cast<long long>(run.input_size));
    print_message(MSG_SIZE_OUT, static_cast<long long>(run.output_size));
    print_message(MSG_SAVED,
                  static_cast<long long>(saved_percentage(run.input_size, run.output_size)));
}

static int pack_sound(ZibvoxRun& run) {
    if (!measure_input(run)) return STATUS_FAILED;
    // Opening the output would empty the input before it is read.
    if (names_same_file(run.input_path, run.output_path)) {
        print_message(MSG_OUTPUT_IS_INPUT, run.output_name);
        return STATUS_FAILED;
    }
    if (!open_streams(run)) return STATUS_FAILED;
    print_message(MSG_ZIBING, run.input_name, run.output_name);
    if (run.pack.max_compression) run.pack.no_compression = 0;
    if (write_header(run) != 0) return STATUS_FAILED;

    if (run.pack.no_compression) {
        copy_body(run);
    } else {
        int32_t escapes = code_body(run);
        print_message(MSG_CLEAR_CODES, static_cast<long long>(escapes));
    }
    if (!close_streams(run) || !measure_output(run)) return STATUS_FAILED;

    if (run.pack.max_compression && run.output_size > run.input_size && !store_instead(run))
        return STATUS_FAILED;
    if (!commit_output(run)) return STATUS_FAILED;
    if (run.pack.coded_kept) print_size_report(run);
    return STATUS_OK;
}

int run_zibvox(int argc, char** argv, std::FILE* console_in) {
    ZibvoxRun run{};
    print_message("%s", MSG_BANNER);
    int first_name = scan_options(run, argc, argv);
    if (first_name == 0) return STATUS_FAILED;
    if (!take_names(run, argc, argv, first_name, console_in)) return STATUS_FAILED;
    return pack_sound(run);
}

} // namespace zib
