// zibfile: packs one file into a packed file, the 8-byte header followed by the LZSS stream.
#include "lzss_coder.h"
#include "lzss_format.h"
#include "messages.h"
#include "output_file.h"
#include "run_support.h"
#include "stdio_bytes.h"
#include "zibfile_console.h"

#include <cstdio>

namespace zib {

namespace {

enum Status { STATUS_OK = 0, STATUS_FAILED = 1 };

struct ZibfileRun {
    NameBuffer input_name;
    NameBuffer output_name;
    int32_t unpacked_size;
    int32_t packed_size;
    FileStream input_stream;
    OutputFile output; // renamed into place once its header is final
    LzssState coder;
};

bool take_input_name(ZibfileRun& run, int argc, char** argv) {
    if (argc >= 2) {
        if (copy_name(run.input_name, argv[1])) return true;
        print_message(MSG_NAME_TOO_LONG, argv[1]);
        return false;
    }
    // The prompt has already refused an over-long answer; an empty one ends the run silently.
    return ask_input_name(run.input_name) == PromptAnswer::name;
}

bool take_output_name(ZibfileRun& run, int argc, char** argv) {
    if (argc < 3) {
        derive_output_name(run.output_name, run.input_name);
        return true;
    }
    if (copy_name(run.output_name, argv[2])) return true;
    print_message(MSG_NAME_TOO_LONG, argv[2]);
    return false;
}

bool measure_input(ZibfileRun& run) {
    int64_t length = 0;
    if (!measure_or_say(run.input_name, run.input_name, MSG_INPUT_TOO_LARGE, length)) return false;
    run.unpacked_size = static_cast<int32_t>(length);
    return true;
}

// Opening the output with "wb" would empty the input before it is read.
bool output_is_not_input(const ZibfileRun& run) {
    if (!names_same_file(run.input_name, run.output_name)) return true;
    print_message(MSG_OUTPUT_IS_INPUT, run.output_name);
    return false;
}

bool open_streams(ZibfileRun& run) {
    return open_input_or_say(run.input_stream, run.input_name, run.input_name) &&
           open_output_or_say(run.output, run.output_name, run.output_name, "zibfile");
}

void write_header(std::FILE* stream, int32_t unpacked_size, int32_t packed_size) {
    auto bytes = encode_file_header({unpacked_size, packed_size});
    std::fwrite(bytes.data(), 1, bytes.size(), stream);
}

// Codes the input onto the output behind the placeholder header, with the progress count and
// then the size report on the console.
LzssOutcome pack_stream(ZibfileRun& run) {
    ByteSource input = stdio_source(run.input_stream.get());
    ByteSink output = stdio_sink(run.output.stream.get());
    LzssOutcome outcome = lzss_encode(run.coder, input, output, console_progress(stdout));
    if (run.coder.size_in > 0) print_size_report(stdout, run.coder.size_in, run.coder.size_out);
    return outcome;
}

// A failed read or write of the coder gets the line that the checked close gives it: a read
// first. A write that failed leaves its stream's error set, so the flush finds it too.
bool close_streams(ZibfileRun& run, const LzssOutcome& outcome) {
    if (!finish_or_say(run.input_stream, run.input_name, outcome.read_failed, run.output,
                       run.output_name))
        return false;
    if (!outcome.write_failed) return true;
    print_message(MSG_CANT_WRITE_OUTPUT, run.output_name);
    return false;
}

// The header gives the bytes the coder actually read, which differ from the measured length
// when the file changed while it was packed. The packed file is measured on the stream that
// wrote it.
bool take_final_sizes(ZibfileRun& run) {
    if (run.coder.size_in > static_cast<uint64_t>(MAX_PACKABLE_SIZE)) {
        print_message(MSG_INPUT_TOO_LARGE, run.input_name);
        return false;
    }
    run.unpacked_size = static_cast<int32_t>(run.coder.size_in);
    int64_t length = 0;
    if (!output_file_length(run.output, length)) {
        print_message(MSG_CANT_GET_SIZE, run.output_name);
        return false;
    }
    if (length > MAX_PACKABLE_SIZE) {
        print_message(MSG_PACKED_TOO_LARGE, run.output_name);
        return false;
    }
    run.packed_size = static_cast<int32_t>(length);
    return true;
}

// Writes the final sizes over the placeholder, on the same stream, and puts the packed file in
// place of any earlier one.
bool rewrite_header(ZibfileRun& run) {
    if (!rewind_output_file(run.output)) {
        print_message(MSG_CANT_WRITE_OUTPUT, run.output_name);
        return false;
    }
    write_header(run.output.stream.get(), run.unpacked_size, run.packed_size);
    return commit_or_say(run.output, run.output_name);
}

Status pack(ZibfileRun& run, int argc, char** argv) {
    if (!take_input_name(run, argc, argv) || !take_output_name(run, argc, argv))
        return STATUS_FAILED;
    if (!measure_input(run) || !output_is_not_input(run) || !open_streams(run))
        return STATUS_FAILED;
    print_message(MSG_ZIBING, run.input_name, run.output_name);
    // The placeholder holds the measured length twice until the final sizes are known.
    write_header(run.output.stream.get(), run.unpacked_size, run.unpacked_size);
    LzssOutcome outcome = pack_stream(run);
    if (!close_streams(run, outcome) || !take_final_sizes(run) || !rewrite_header(run))
        return STATUS_FAILED;
    return STATUS_OK;
}

} // namespace

} // namespace zib

int main(int argc, char** argv) {
    zib::use_utf8_console();
    zib::ExpandedArguments arguments;
    zib::expand_wildcards(argc, argv, zib::OptionArguments::none, arguments);
    zib::remove_output_on_interrupt(zib::InterruptEnd::status_1);
    static zib::ZibfileRun run{}; // about 80 KB of coder state: kept off the stack
    return zib::pack(run, argc, argv);
}
