// The calls of libzib.so.1 1.1.0 to 1.3.0 under the one version node those releases had, ZIB_1,
// so that the programs built against them still load: each forwards to the call of today's node.
// Only the shared library on ELF systems holds them (libzib.a and the DLL have no nodes).
#include "zib.h"

// NAME@ZIB_1 is the symbol `NAME_zib1`; the version script keeps `NAME_zib1` itself local.
#define ZIB_UNDER_NODE_1(name) __asm__(".symver " #name "_zib1, " #name "@ZIB_1");
// The C linkage keeps the names unmangled, so that the assembler text of ZIB_UNDER_NODE_1 can
// spell them, and the default visibility keeps them exportable in a build that hides its symbols.
#define ZIB_OLD extern "C" __attribute__((visibility("default")))

// The answer is that of the library running now, not of the release that the program was built
// against.
ZIB_OLD const char* zib_version_string_zib1() {
    return zib_version_string();
}
// The directive needs the _zib1 definition in the same translation unit, because the assembler
// ties the alias to a symbol it has there. The single @ makes ZIB_1 a non-default version: a
// program already linked against that node finds the symbol, while a fresh link binds to today's
// node.
ZIB_UNDER_NODE_1(zib_version_string)
ZIB_OLD unsigned zib_version_number_zib1() {
    return zib_version_number();
}
ZIB_UNDER_NODE_1(zib_version_number)
ZIB_OLD const char* zib_status_text_zib1(int status) {
    // Old programs have the status numbers compiled in, so a number must keep its meaning in
    // zib.h; these forwarders translate none.
    return zib_status_text(status);
}
ZIB_UNDER_NODE_1(zib_status_text)
ZIB_OLD size_t zib_file_bound_zib1(size_t input_size) {
    // For 100 input bytes this gives 100 + 13 flag bytes + 8 header bytes = 121, and SIZE_MAX when
    // the sum wraps around.
    return zib_file_bound(input_size);
}
ZIB_UNDER_NODE_1(zib_file_bound)

ZIB_OLD int zib_file_pack_zib1(const void* input, size_t input_size, void* packed, size_t capacity,
                               size_t* packed_size) {
    // Packs with value-initialised options. The packed size is stored even when the buffer proves
    // too small, so a caller can allocate and try again.
    return zib_file_pack(input, input_size, packed, capacity, packed_size);
}
ZIB_UNDER_NODE_1(zib_file_pack)

ZIB_OLD int zib_file_pack_with_zib1(const zib_file_options* options, const void* input,
                                    size_t input_size, void* packed, size_t capacity,
                                    size_t* packed_size) {
    // The options pass by pointer, unconverted, so zib_file_options must keep the layout that old
    // programs were compiled with. Null means the defaults; a parse or a non-zero reserved field
    // that the library does not know gives ZIB_BAD_ARGUMENT.
    return zib_file_pack_with(options, input, input_size, packed, capacity, packed_size);
}
ZIB_UNDER_NODE_1(zib_file_pack_with)

ZIB_OLD size_t zib_sound_bound_zib1(size_t sample_count) {
    return zib_sound_bound(sample_count);
}
ZIB_UNDER_NODE_1(zib_sound_bound)

ZIB_OLD int zib_sound_pack_zib1(const unsigned char* samples, size_t sample_count,
                                unsigned sample_rate, int body, void* packed, size_t capacity,
                                size_t* packed_size) {
    return zib_sound_pack(samples, sample_count, sample_rate, body, packed, capacity, packed_size);
}
ZIB_UNDER_NODE_1(zib_sound_pack)

ZIB_OLD int zib_zibvox_pack_zib1(const char* name, const void* input, size_t input_size, int body,
                                 void* packed, size_t capacity, size_t* packed_size) {
    return zib_zibvox_pack(name, input, input_size, body, packed, capacity, packed_size);
}
ZIB_UNDER_NODE_1(zib_zibvox_pack)

ZIB_OLD int zib_zibvox_pack_detailed_zib1(const char* name, const void* input, size_t input_size,
                                          int body, void* packed, size_t capacity,
                                          size_t* packed_size, zib_notice* notice) {
    // The notice lies in the caller's memory at the size the old header gave it, so zib_notice
    // cannot grow without a conversion here.
    return zib_zibvox_pack_detailed(name, input, input_size, body, packed, capacity, packed_size,
                                    notice);
}
ZIB_UNDER_NODE_1(zib_zibvox_pack_detailed)

ZIB_OLD size_t zib_notice_text_zib1(const zib_notice* notice, char* text, size_t size) {
    return zib_notice_text(notice, text, size);
}
ZIB_UNDER_NODE_1(zib_notice_text)

ZIB_OLD int zib_samples_from_float_zib1(const float* input, size_t count, unsigned char* samples) {
    return zib_samples_from_float(input, count, samples);
}
ZIB_UNDER_NODE_1(zib_samples_from_float)

ZIB_OLD int zib_inspect_zib1(const void* packed, size_t packed_size, zib_info* info) {
    // The same holds for zib_info: the library assigns the whole struct, and a longer one would
    // overwrite what follows it in an old program.
    return zib_inspect(packed, packed_size, info);
}
ZIB_UNDER_NODE_1(zib_inspect)

ZIB_OLD int zib_unpack_zib1(const void* packed, size_t packed_size, void* output, size_t capacity,
                            size_t* output_size) {
    return zib_unpack(packed, packed_size, output, capacity, output_size);
}
ZIB_UNDER_NODE_1(zib_unpack)

ZIB_OLD int zib_unpack_detailed_zib1(const void* packed, size_t packed_size, void* output,
                                     size_t capacity, size_t* output_size, zib_fault* fault) {
    // zib_fault is also filled in place, so its field order and size are part of what ZIB_1
    // promises. Null is accepted when the caller wants the status alone.
    return zib_unpack_detailed(packed, packed_size, output, capacity, output_size, fault);
}
ZIB_UNDER_NODE_1(zib_unpack_detailed)

ZIB_OLD size_t zib_fault_text_zib1(const zib_fault* fault, char* text, size_t size) {
    return zib_fault_text(fault, text, size);
}
ZIB_UNDER_NODE_1(zib_fault_text)

ZIB_OLD int zib_wave_header_zib1(unsigned sample_rate, size_t sample_count,
                                 unsigned char header[44]) {
    // The array parameter is a plain pointer to C, so its 44 bytes are the caller's duty and are
    // not checked.
    return zib_wave_header(sample_rate, sample_count, header);
}
ZIB_UNDER_NODE_1(zib_wave_header)

ZIB_OLD int zib_file_pack_stream_zib1(zib_read_fn read, void* read_context, zib_write_fn write,
                                      void* write_context, unsigned char header[8]) {
    // The header comes back apart from the stream because its two sizes are known only once the
    // last byte is coded; the caller puts it in front of what the write callback received.
    return zib_file_pack_stream(read, read_context, write, write_context, header);
}
ZIB_UNDER_NODE_1(zib_file_pack_stream)

ZIB_OLD int zib_file_pack_stream_with_zib1(const zib_file_options* options, zib_read_fn read,
                                           void* read_context, zib_write_fn write,
                                           void* write_context, unsigned char header[8]) {
    return zib_file_pack_stream_with(options, read, read_context, write, write_context, header);
}
ZIB_UNDER_NODE_1(zib_file_pack_stream_with)

ZIB_OLD int zib_sound_pack_stream_zib1(zib_read_fn read, void* read_context, size_t sample_count,
                                       unsigned sample_rate, int body, zib_write_fn write,
                                       void* write_context) {
    return zib_sound_pack_stream(read, read_context, sample_count, sample_rate, body, write,
                                 write_context);
}
ZIB_UNDER_NODE_1(zib_sound_pack_stream)

ZIB_OLD int zib_unpack_stream_zib1(zib_read_fn read, void* read_context, size_t packed_size,
                                   zib_write_fn write, void* write_context, zib_info* info,
                                   zib_fault* fault) {
    // The callback types cross this border too: their parameters and the meaning of their results
    // must stay as old programs compiled them.
    return zib_unpack_stream(read, read_context, packed_size, write, write_context, info, fault);
}
ZIB_UNDER_NODE_1(zib_unpack_stream)
