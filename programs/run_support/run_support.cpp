// Run helpers shared by the programs: names, the prompt, measuring, and opening and closing files
// with their messages.
#include "run_support.h"

#include "messages.h"
#include "output_file.h"
#include "platform.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

namespace zib {

// Supplies the small steps that a run is built from: names, the prompt, measuring, and opening and
// closing files. Lower helpers hand back a plain result, and the functions ending in _or_say wrap
// them, print one line on failure and answer false. An output goes through open_output_or_say, is
// written, passes finish_or_say, which flushes it but leaves it open, and ends in commit_or_say.
// Helpers that close a FileStream take the stream out of it first, so that it is closed once.
void print_message(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
    std::fflush(stdout);
}

bool copy_name(NameBuffer& target, const char* source) {
    std::size_t length = std::strlen(source);
    // A name of 99 characters passes, as its copy with the zero fills the 100 bytes exactly; one
    // of 100 is refused.
    if (length > NAME_MAX_LENGTH) {
        target[0] = '\0';
        return false;
    }
    std::memcpy(target, source, length + 1);
    return true;
}

void upper_case_name(NameBuffer& name) {
    for (char* c = name; *c; ++c)
        if (*c >= 'a' && *c <= 'z') *c = static_cast<char>(*c - 'a' + 'A');
}

// The rule itself, on a name of `length` characters.
static void put_z_last(char* name, std::size_t length) {
    // SOUND.VOC becomes SOUND.VOZ. Without the check, length - 1 would wrap round for an empty
    // name and the write would land outside it.
    if (length > 0) name[length - 1] = 'Z';
}

void derive_output_name(NameBuffer& output_name, const NameBuffer& input_name) {
    std::memcpy(output_name, input_name, NAME_BUFFER_SIZE);
    put_z_last(output_name, std::strlen(output_name));
}

std::string derived_output_name(std::string_view input_name) {
    std::string output_name(input_name);
    put_z_last(output_name.data(), output_name.size());
    return output_name;
}

std::string checked_words(bool sound, bool stored, unsigned sample_rate, long long count,
                          long long escapes) {
    // The longest line, with every number at its widest, takes 98 characters and the zero.
    char words[160];
    if (!sound)
        std::snprintf(words, sizeof words, "ok, packed file, %lld bytes", count);
    else if (stored)
        std::snprintf(words, sizeof words, "ok, packed sound, %u Hz, %lld samples, stored",
                      sample_rate, count);
    else
        std::snprintf(words, sizeof words,
                      "ok, packed sound, %u Hz, %lld samples, coded, %lld escapes", sample_rate,
                      count, escapes);
    return words;
}

bool replace_extension(char* target, std::size_t size, const char* name, const char* extension) {
    // The dot is sought after the folder part only, so that in my.dir/sound the folder's dot does
    // not count as an extension.
    const char* base = name + folder_part_length(name);
    const char* dot = std::strrchr(base, '.');
    // A dot that begins the last component belongs to the name: d/.snd with .WAV gives d/.snd.WAV,
    // while d/a.b.voc keeps its first 5 characters and gives d/a.b.WAV.
    std::size_t keep =
        dot && dot != base ? static_cast<std::size_t>(dot - name) : std::strlen(name);
    int written = std::snprintf(target, size, "%.*s%s", static_cast<int>(keep), name, extension);
    // snprintf returns the length the whole text needs, so a result equal to size was already cut
    // by one character for the zero.
    return written >= 0 && static_cast<std::size_t>(written) < size;
}

PromptAnswer ask_input_name(NameBuffer& input_name, std::FILE* console_in) {
    print_message("%s", MSG_PROMPT);
    std::string line;
    int c;
    // Reading on to the line end leaves no rest of a long line to be taken as the next answer; c
    // is an int so that EOF differs from the byte 255.
    while ((c = std::getc(console_in)) != EOF && c != '\n')
        line.push_back(static_cast<char>(c));
    input_name[0] = '\0';
    if (line.empty()) return PromptAnswer::empty;
    if (!copy_name(input_name, line.c_str())) {
        print_message(MSG_NAME_TOO_LONG, line.c_str());
        return PromptAnswer::too_long;
    }
    return PromptAnswer::name;
}

Measured measure_file(const char* name, int64_t& length) {
    length = 0;
    // Without waiting, so that a FIFO is refused instead of waiting for a writer.
    int fd = open_for_reading(name);
    if (fd < 0) return Measured::cannot_open;
    bool regular = length_of(fd, length);
    close_descriptor(fd);
    if (!regular) return Measured::cannot_open;
    // The length is already stored when the answer is too_large; measure_or_say relies on that
    // when it takes any length.
    return length > MAX_PACKABLE_SIZE ? Measured::too_large : Measured::ok;
}

bool names_same_file(const char* first_name, const char* second_name) {
    FileIdentity first, second;
    // Node numbers repeat from one device to another, so both must match. A name that cannot be
    // identified, such as a missing output, makes the answer false.
    return identity_of_name(first_name, first) && identity_of_name(second_name, second) &&
           first.device == second.device && first.node == second.node;
}

FileStream open_file(const char* name, const char* mode) {
    return FileStream(open_stream(name, mode));
}

int close_written_stream(std::FILE* stream) {
    // Saved before fflush and fclose, either of which may change errno.
    int earlier = errno; // a write that failed before this left its reason here
    int error = std::fflush(stream) == 0 ? 0 : errno;
    bool failed = error != 0 || std::ferror(stream);
    // The stream is closed even after a failed flush, and the flush's error, being the earlier
    // one, is kept.
    if (std::fclose(stream) != 0) {
        failed = true;
        if (error == 0) error = errno;
    }
    if (!failed) return 0;
    // Reached with no error when only the stream's error flag tells of a failure: a write that hit
    // ENOSPC before a good flush and close returns ENOSPC. EIO stands in when errno was 0, so that
    // a failure never returns 0.
    if (error == 0) error = earlier;
    return error ? error : EIO;
}

bool close_written(FileStream& file) {
    std::FILE* stream = file.release();
    return stream && close_written_stream(stream) == 0;
}

bool close_read(FileStream& file) {
    std::FILE* stream = file.release();
    if (!stream) return false;
    // The error flag must be read before fclose, after which the stream may not be touched.
    bool ok = !std::ferror(stream);
    std::fclose(stream);
    return ok;
}

bool measure_or_say(const char* path, const char* shown_name, const char* too_large_message,
                    int64_t& length) {
    switch (measure_file(path, length)) {
    case Measured::ok:
        return true;
    case Measured::too_large:
        if (!too_large_message) return true;
        print_message(too_large_message, shown_name);
        return false;
    case Measured::cannot_open:
        break;
    }
    print_message(MSG_CANT_GET_SIZE, shown_name);
    return false;
}

bool open_input_or_say(FileStream& input, const char* input_path, const char* input_name) {
    input = open_file(input_path, "rb");
    if (input) return true;
    print_message(MSG_CANT_OPEN_INPUT, input_name);
    return false;
}

// An output that a packer may write: not a folder, a link to nothing, a block device or a
// socket, and, when it exists, writable by whoever runs the packer.
static bool output_allowed(const OutputTarget& target) {
    switch (target.place) {
    case OutputPlace::new_file:
    case OutputPlace::stream:
        return true;
    case OutputPlace::regular_file:
        // Renaming over a file needs permission on its folder, not on the file, so without this
        // check a read-only output could be replaced.
        return may_write(target.path);
    case OutputPlace::folder:
    case OutputPlace::dangling_link:
    case OutputPlace::unsupported:
        break;
    }
    return false;
}

bool open_output_or_say(OutputFile& output, const char* output_path, const char* output_name,
                        const char* prefix) {
    OutputTarget target;
    // The order matters: the target is filled in, then judged, and only then is anything created
    // or emptied.
    if (find_output_target(target, output_path) && output_allowed(target) &&
        open_output_file(output, target, prefix, InPlace::when_folder_refuses))
        return true;
    print_message(MSG_CANT_OPEN_OUTPUT, output_name);
    return false;
}

namespace {

// The line for a failed read first, else for a failed write; true when both went well.
bool read_and_written_or_say(bool read_ok, const char* input_name, bool written_ok,
                             const char* output_name) {
    if (!read_ok) {
        print_message(MSG_CANT_READ_INPUT, input_name);
        return false;
    }
    if (!written_ok) {
        print_message(MSG_CANT_WRITE_OUTPUT, output_name);
        return false;
    }
    return true;
}

} // namespace

bool finish_or_say(FileStream& input, const char* input_name, bool input_failed, OutputFile& output,
                   const char* output_name) {
    // close_read stands first so that the input is closed even when input_failed is already set.
    bool read_ok = close_read(input) && !input_failed;
    // Flushed after a failed read too, though the read's message is then the only one printed.
    bool written_ok = flush_output_file(output);
    return read_and_written_or_say(read_ok, input_name, written_ok, output_name);
}

bool commit_or_say(OutputFile& output, const char* output_name) {
    if (commit_output_file(output, true, AfterCommit::hold_interrupts)) return true;
    // Set only when the temporary name no longer led to the written file, so the message can name
    // that path.
    if (output.replaced_path[0])
        print_message(MSG_TEMPORARY_REPLACED, output.replaced_path, output_name);
    else
        print_message(MSG_CANT_WRITE_OUTPUT, output_name);
    return false;
}

} // namespace zib
