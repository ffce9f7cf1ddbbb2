/* A program as it was written and built against libzib 1.2.0 (zib-1.2.0.h is that release's
   zib.h): it packs the sound file argv[1] as zibvox does, under the name argv[2], with the flags
   of that release: ZIB_ZIBVOX_M into argv[3], ZIB_ZIBVOX_N into argv[4]. */
#include "zib-1.2.0.h"

#include <stdio.h>
#include <stdlib.h>

static int fail(const char *what, int status) {
    fprintf(stderr, "built_against_1_2: %s: %s\n", what, zib_status_text(status));
    return 1;
}

static int put(const char *path, const void *bytes, size_t size) {
    FILE *file = fopen(path, "wb");
    int written = file && fwrite(bytes, 1, size, file) == size;
    if (file && fclose(file) != 0) written = 0;
    if (!written) perror(path);
    return written;
}

int main(int argc, char **argv) {
    static unsigned char input[1 << 20], packed[(1 << 20) + (1 << 19) + 64];
    size_t size = 0, packed_size = 0;
    FILE *file;
    int status;
    if (argc != 5) return 2;
    file = fopen(argv[1], "rb");
    if (!file) return fail(argv[1], ZIB_NOT_PACKED);
    size = fread(input, 1, sizeof input, file);
    fclose(file);

    status = zib_zibvox_pack(argv[2], input, size, ZIB_ZIBVOX_M, packed, sizeof packed,
                             &packed_size);
    if (status != ZIB_OK) return fail("ZIB_ZIBVOX_M", status);
    if (!put(argv[3], packed, packed_size)) return 1;
    status = zib_zibvox_pack(argv[2], input, size, ZIB_ZIBVOX_N, packed, sizeof packed,
                             &packed_size);
    if (status != ZIB_OK) return fail("ZIB_ZIBVOX_N", status);
    return put(argv[4], packed, packed_size) ? 0 : 1;
}
