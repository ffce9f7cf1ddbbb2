/* Packs a buffer as zibfile would, reads the packed file's header, and unpacks it again. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <zib.h>

/* Each step runs only if the one before gave ZIB_OK, so the sizes are read only once they have
   been set, and one exit handles every failure. */
int main(void) {
    /* sizeof counts the closing zero too, so it is packed and compared with the text. */
    const char text[] = "Packed for the module loader, packed again and again and again.";
    size_t capacity = zib_file_bound(sizeof text), packed_size, unpacked_size;
    unsigned char *packed = malloc(capacity);
    char back[sizeof text];
    zib_info info;
    int status = zib_file_pack(text, sizeof text, packed, capacity, &packed_size);
    if (status == ZIB_OK) status = zib_inspect(packed, packed_size, &info);
    if (status == ZIB_OK)
        status = zib_unpack(packed, packed_size, back, sizeof back, &unpacked_size);
    if (status != ZIB_OK) {
        fprintf(stderr, "zib: %s\n", zib_status_text(status));
        free(packed);
        return 1;
    }
    printf("libzib %s: %zu bytes packed into %zu, %u unpacked, %s\n", zib_version_string(),
           sizeof text, packed_size, (unsigned)info.unpacked_size,
           memcmp(back, text, sizeof text) == 0 ? "the same" : "DIFFERENT");
    free(packed);
    /* The exit code is 0 only when the bytes came back unchanged. */
    return memcmp(back, text, sizeof text) != 0;
}
