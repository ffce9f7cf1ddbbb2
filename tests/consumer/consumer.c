/* A C99 program against the installed libzib: a buffer packed as zibfile packs
   it and unpacked again, a packed file cut short and refused, the loaded
   library's version against the header's, and a text for every status. Prints
   "libzib VERSION: ..." and returns 0 when all of it holds. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <zib.h>

/* Exercises the library through its public header only: first the version, then the status texts,
   then a pack and unpack in memory. A failed check prints a line to stderr and adds to faults, and
   later checks mostly still run, so one run can show several faults. In round_trip the packed
   bytes feed zib_inspect and both zib_unpack calls, so a failed allocation or pack ends it early.
   main turns the count into the exit status. */
#define TEXT(x) #x
/* The step through TEXT is needed: arguments are expanded before they reach #x, so a macro defined
   as 1 gives "1" and not its own name. The adjacent literals then join, 1, 2 and 3 giving "1.2.3". */
#define VERSION_TEXT(major, minor, patch) TEXT(major) "." TEXT(minor) "." TEXT(patch)

enum { INPUT_SIZE = 20000 };

static int faults = 0;

static void fault(const char* what) {
    fprintf(stderr, "consumer: %s\n", what);
    ++faults;
}

static void status_fault(const char* call, int status) {
    fprintf(stderr, "consumer: %s: %s (status %d)\n", call, zib_status_text(status), status);
    ++faults;
}

/* Text that repeats, so that the coder finds pairs, with a little noise, so
   that it also writes literals: some 20 KB, past the end of the coder's
   4096-byte ring. */
static void fill(unsigned char* bytes, size_t size) {
    static const char* const words[] = {"module ", "sound ", "ring ", "packed ", "loader ", "\n"};
    unsigned long seed = 7;
    size_t at = 0;
    while (at < size) {
        const char* word;
        /* The mask keeps 31 bits, so the sequence is the same whether unsigned long has 32 or 64
           bits. From seed 7 the first step gives 1282168116; shifted right by 16 that is 19564,
           and modulo 6 it picks word 4, "loader ". */
        seed = (seed * 1103515245ul + 12345ul) & 0x7ffffffful;
        word = words[(seed >> 16) % 6];
        /* The bound is tested for each character, so the last word may be cut and exactly size
           bytes are written. */
        while (*word != '\0' && at < size)
            bytes[at++] = (unsigned char)*word++;
        /* About one word in fifty is followed by a noise byte. */
        if ((seed >> 8) % 50 == 0 && at < size) bytes[at++] = (unsigned char)(seed >> 3);
    }
}

/* Packs INPUT_SIZE bytes, reads them back and compares; a packed file one byte
   short is refused. The packed size goes to *packed_out. */
static void round_trip(size_t* packed_out) {
    size_t capacity = zib_file_bound(INPUT_SIZE), packed_size = 0, unpacked_size = 0;
    unsigned char *input = malloc(INPUT_SIZE), *back = malloc(INPUT_SIZE);
    unsigned char* packed = malloc(capacity);
    zib_info info;
    int status;

    *packed_out = 0;
    /* The allocations are tested together; done can free whichever succeeded, as free accepts a
       null pointer. */
    if (input == NULL || back == NULL || packed == NULL) {
        fault("out of memory");
        goto done;
    }
    fill(input, INPUT_SIZE);
    status = zib_file_pack(input, INPUT_SIZE, packed, capacity, &packed_size);
    if (status != ZIB_OK) {
        status_fault("zib_file_pack", status);
        goto done;
    }
    *packed_out = packed_size;
    if (packed_size < 8 || packed_size >= INPUT_SIZE) fault("the packed size is not that of text");

    status = zib_inspect(packed, packed_size, &info);
    if (status != ZIB_OK)
        status_fault("zib_inspect", status);
    else if (info.kind != ZIB_KIND_FILE || info.packed_size != packed_size ||
             info.unpacked_size != INPUT_SIZE)
        fault("zib_inspect: not the header of this packed file");

    status = zib_unpack(packed, packed_size, back, INPUT_SIZE, &unpacked_size);
    if (status != ZIB_OK)
        status_fault("zib_unpack", status);
    else if (unpacked_size != INPUT_SIZE || memcmp(back, input, INPUT_SIZE) != 0)
        fault("zib_unpack did not give back the bytes packed");

    /* This comes after the comparison because it reuses back and unpacked_size. */
    status = zib_unpack(packed, packed_size - 1, back, INPUT_SIZE, &unpacked_size);
    if (status == ZIB_OK) fault("zib_unpack took a packed file one byte short");

done:
    free(input);
    free(back);
    free(packed);
}

static void status_texts(void) {
    /* A status added to the library is checked only once it is listed here. */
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
    /* -1 stands for a status that the library does not know; its text is the yardstick for the
       listed ones below. */
    const char* unknown = zib_status_text(-1);
    size_t i, j;

    if (unknown == NULL || unknown[0] == '\0') fault("no text for an unknown status");
    for (i = 0; i < count; ++i) {
        const char* text = zib_status_text(statuses[i]);
        if (text == NULL || text[0] == '\0' || strchr(text, '\n') != NULL) {
            fprintf(stderr, "consumer: status %d: no text of one line\n", statuses[i]);
            ++faults;
            /* Without a usable text the comparisons below have nothing to work on. */
            continue;
        }
        if (unknown != NULL && strcmp(text, unknown) == 0) {
            fprintf(stderr, "consumer: status %d reads as an unknown one\n", statuses[i]);
            ++faults;
        }
        /* Comparing with earlier entries only takes each pair once: 231 pairs for these 22
           statuses. */
        for (j = 0; j < i; ++j)
            if (strcmp(text, zib_status_text(statuses[j])) == 0) {
                fprintf(stderr, "consumer: statuses %d and %d read the same\n", statuses[j],
                        statuses[i]);
                ++faults;
            }
    }
}

int main(void) {
    const char* version = zib_version_string();
    size_t packed_size;

    if (version == NULL ||
        strcmp(version, VERSION_TEXT(ZIB_VERSION_MAJOR, ZIB_VERSION_MINOR, ZIB_VERSION_PATCH)))
        fault("the library's version is not the header's");
    status_texts();
    round_trip(&packed_size);
    /* Printed even after faults; the size reads 0 when packing failed, since round_trip clears it
       first. */
    printf("libzib %s: %d bytes packed into %lu and back\n", version != NULL ? version : "(none)",
           INPUT_SIZE, (unsigned long)packed_size);
    /* The comparison gives 0 or 1; a raw count could be cut to its low 8 bits by the system, and
       256 faults would then pass as success. */
    return faults != 0;
}
