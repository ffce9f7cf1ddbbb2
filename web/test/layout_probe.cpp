// The layout of zib.h's structs as emscripten compiles them, printed as JSON for the page test,
// which holds it against the offsets that the worker reads.
#include <zib.h>

#include <cstddef>
#include <cstdio>

#define FIELD(type, field) std::printf(", \"%s\": %zu", #field, offsetof(type, field))

int main() {
    std::printf("{\"zib_info\": {\"size\": %zu", sizeof(zib_info));
    FIELD(zib_info, kind);
    FIELD(zib_info, packed_size);
    FIELD(zib_info, unpacked_size);
    FIELD(zib_info, sample_rate);
    FIELD(zib_info, body);
    std::printf("}, \"zib_fault\": {\"size\": %zu", sizeof(zib_fault));
    FIELD(zib_fault, status);
    FIELD(zib_fault, produced);
    FIELD(zib_fault, expected);
    FIELD(zib_fault, detail);
    FIELD(zib_fault, escapes);
    std::printf("}, \"zib_file_options\": {\"size\": %zu", sizeof(zib_file_options));
    FIELD(zib_file_options, parse);
    std::printf("}, \"zib_notice\": {\"size\": %zu", sizeof(zib_notice));
    std::printf("}, \"size_t\": {\"size\": %zu}}\n", sizeof(size_t));
    return 0;
}
