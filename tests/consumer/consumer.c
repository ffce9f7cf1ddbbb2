/* A C99 program against the installed libzib: the loaded library's version against the header's,
   and a text for every status. Prints "libzib VERSION" and returns 0 when all of it holds. */
#include <stdio.h>
#include <string.h>
#include <zib.h>

#define TEXT(x) #x
#define VERSION_TEXT(major, minor, patch) TEXT(major) "." TEXT(minor) "." TEXT(patch)

static int faults = 0;

static void fault(const char* what) {
    fprintf(stderr, "consumer: %s\n", what);
    ++faults;
}

int main(void) {
    static const int statuses[] = {ZIB_OK,
                                   ZIB_BAD_ARGUMENT,
                                   ZIB_OUTPUT_TOO_SMALL,
                                   ZIB_TOO_LARGE,
                                   ZIB_NOT_PACKED,
                                   ZIB_NO_MEMORY,
                                   ZIB_READ_FAILED,
                                   ZIB_WRITE_FAILED,
                                   ZIB_INPUT_SHORT,
                                   ZIB_PACKED_SIZE_MISMATCH,
                                   ZIB_NEGATIVE_SIZE,
                                   ZIB_STREAM_SHORT,
                                   ZIB_PAIR_PAST_END,
                                   ZIB_PAIR_BEFORE_INPUT,
                                   ZIB_FLAG_BITS_SET,
                                   ZIB_TRAILING_BYTES,
                                   ZIB_BODY_SHORT,
                                   ZIB_BODY_LONG,
                                   ZIB_LAST_HALF_NOT_ZERO,
                                   ZIB_WAVE_FORMAT,
                                   ZIB_WAVE_CHANNELS,
                                   ZIB_WAVE_BITS};
    const size_t count = sizeof statuses / sizeof statuses[0];
    const char* version = zib_version_string();
    const char* unknown = zib_status_text(-1);
    size_t i, j;

    if (version == NULL ||
        strcmp(version, VERSION_TEXT(ZIB_VERSION_MAJOR, ZIB_VERSION_MINOR, ZIB_VERSION_PATCH)))
        fault("the library's version is not the header's");
    if (unknown == NULL || unknown[0] == '\0') fault("no text for an unknown status");
    for (i = 0; i < count; ++i) {
        const char* text = zib_status_text(statuses[i]);
        if (text == NULL || text[0] == '\0' || strchr(text, '\n') != NULL) {
            fprintf(stderr, "consumer: status %d: no text of one line\n", statuses[i]);
            ++faults;
            continue;
        }
        if (unknown != NULL && strcmp(text, unknown) == 0) {
            fprintf(stderr, "consumer: status %d reads as an unknown one\n", statuses[i]);
            ++faults;
        }
        for (j = 0; j < i; ++j)
            if (strcmp(text, zib_status_text(statuses[j])) == 0) {
                fprintf(stderr, "consumer: statuses %d and %d read the same\n", statuses[j],
                        statuses[i]);
                ++faults;
            }
    }
    printf("libzib %s\n", version != NULL ? version : "(none)");
    return faults != 0;
}
