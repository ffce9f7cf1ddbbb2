// The numbers and struct layouts of zib.h that the worker uses, in one place: the page test
// checks each against zib.h and against the layout that emscripten compiles.
export const ZIB = {
  ZIB_OK: 0,
  ZIB_OUTPUT_TOO_SMALL: 2,
  ZIB_WAVE_FORMAT: 40,
  ZIB_WAVE_CHANNELS: 41,
  ZIB_WAVE_BITS: 42,
  ZIB_KIND_SOUND: 2,
  ZIB_BODY_CODED: 0,
  ZIB_BODY_STORED: 1,
  ZIB_BODY_SMALLER: 4,
  ZIB_PARSE_ZIBFILE: 0,
  ZIB_PARSE_SMALLEST: 1,
  ZIB_PARSE_SMALLEST_WHOLE_RING: 2,
};

// Byte offsets of the fields the worker reads, and each struct's size.
export const LAYOUT = {
  zib_info: {size: 20, kind: 0, packed_size: 4, unpacked_size: 8, sample_rate: 12, body: 16},
  zib_fault: {size: 40},
  zib_file_options: {size: 32, parse: 0},
  zib_notice: {size: 24},
  size_t: {size: 4},
};

// The headers that zib_wave_header and zib_file_pack_stream write.
export const WAVE_HEADER_SIZE = 44;
export const FILE_HEADER_SIZE = 8;
