// The library's version and the texts of its statuses.
#include "zib.h"

// The # operator turns its argument into text without expanding it, so ZIB_STRING used directly on
// a macro would give the macro's name.
#define ZIB_STRING(x) #x
// This extra level expands the arguments before ZIB_STRING sees them: 1, 2 and 3 become "1" "."
// "2" "." "3", which the compiler joins into "1.2.3".
#define ZIB_VERSION_TEXT(major, minor, patch)                                                      \
    ZIB_STRING(major) "." ZIB_STRING(minor) "." ZIB_STRING(patch)

// The result is a string literal: it lasts for the whole run and must not be freed or changed.
const char* zib_version_string(void) {
    return ZIB_VERSION_TEXT(ZIB_VERSION_MAJOR, ZIB_VERSION_MINOR, ZIB_VERSION_PATCH);
}

unsigned zib_version_number(void) {
    return ZIB_VERSION_NUMBER;
}

// Every path returns a string literal, never null, so callers can print the result unchecked and
// keep the pointer.
const char* zib_status_text(int status) {
    switch (status) {
    case ZIB_OK:
        return "ok";
    case ZIB_BAD_ARGUMENT:
        return "bad argument";
    case ZIB_OUTPUT_TOO_SMALL:
        return "output buffer too small";
    case ZIB_TOO_LARGE:
        // The limit is spelled out in this text, so it does not follow a change of the limit in
        // the code.
        return "too large (2 GiB or more)";
    case ZIB_NOT_PACKED:
        return "not a packed file";
    case ZIB_NO_MEMORY:
        return "out of memory";
    case ZIB_READ_FAILED:
        return "cannot read the input";
    case ZIB_WRITE_FAILED:
        return "cannot write the output";
    case ZIB_INPUT_SHORT:
        return "the input ended before all its samples";
    case ZIB_PACKED_SIZE_MISMATCH:
        return "not a packed file (its packed size is not its length)";
    case ZIB_NEGATIVE_SIZE:
        return "negative unpacked size";
    case ZIB_STREAM_SHORT:
        return "the stream ends before the unpacked size";
    case ZIB_PAIR_PAST_END:
        return "the last pair runs past the unpacked size";
    case ZIB_PAIR_BEFORE_INPUT:
        return "a pair reads a ring position that holds no byte yet";
    case ZIB_FLAG_BITS_SET:
        return "flag bits of missing items are not 0";
    case ZIB_TRAILING_BYTES:
        return "bytes left behind the last item";
    case ZIB_BODY_SHORT:
        return "the sound body ends before its last sample";
    case ZIB_BODY_LONG:
        return "bytes left behind the last sample of the sound body";
    case ZIB_LAST_HALF_NOT_ZERO:
        return "the last half byte of the sound body is not 0";
    case ZIB_WAVE_FORMAT:
        return "a .WAV file whose format is not PCM";
    case ZIB_WAVE_CHANNELS:
        return "a .WAV file with more than one channel";
    case ZIB_WAVE_BITS:
        return "a .WAV file whose samples are not 8 bits";
    // Takes any int without a case above, including a newly added status until it gets its own
    // text here.
    default:
        return "unknown status";
    }
}
