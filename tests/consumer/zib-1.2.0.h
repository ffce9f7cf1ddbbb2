/* libzib 1.2.0's zib.h as that release installed it, for the test of the programs built against it. */
/* libzib: the packed sound files and packed files of Tessivane modules, made and read in memory
   or through the caller's callbacks, byte for byte as zibvox, zibfile and unzib make and read
   them.

   Every function is reentrant: the library holds no global or static state, never prints,
   exits or reads the environment, and touches no memory outside the buffers it is given (and
   the working memory it allocates and frees within a call). Sizes are in bytes unless said. */
#ifndef ZIB_H
#define ZIB_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define ZIB_API __attribute__((visibility("default")))
#else
#define ZIB_API
#endif

#define ZIB_VERSION_MAJOR 1
#define ZIB_VERSION_MINOR 2
#define ZIB_VERSION_PATCH 0

/* "1.2.0": the version of the library that is loaded. */
ZIB_API const char *zib_version_string(void);

/* Statuses. ZIB_OK is 0 and every other status is non-zero; the numbers never change. */
enum {
    ZIB_OK = 0,
    ZIB_BAD_ARGUMENT = 1,     /* a null pointer where one is needed, a rate or body out of range */
    ZIB_OUTPUT_TOO_SMALL = 2, /* the output did not fit: *_size tells the size needed, when known */
    ZIB_TOO_LARGE = 3,        /* an input or a count of 2 GiB (2^31) or more */
    ZIB_NOT_PACKED = 4,       /* neither a packed sound nor a packed file */
    ZIB_NO_MEMORY = 5,        /* the working memory of the call could not be had */
    ZIB_READ_FAILED = 6,      /* a read callback reported an error */
    ZIB_WRITE_FAILED = 7,     /* a write callback reported an error */
    ZIB_INPUT_SHORT = 8,      /* a read callback ended before the samples it was to give */

    /* Faults of a packed file or sound, each one unzib tells apart. */
    ZIB_PACKED_SIZE_MISMATCH = 20, /* a packed file's header gives another length than its own */
    ZIB_NEGATIVE_SIZE = 21,        /* a packed file's unpacked size is below 0 */
    ZIB_STREAM_SHORT = 22,         /* the LZSS stream ends before its unpacked size */
    ZIB_PAIR_PAST_END = 23,        /* the last pair reaches beyond the unpacked size */
    ZIB_PAIR_BEFORE_INPUT = 24,    /* a pair reads a ring position that holds no byte yet */
    ZIB_FLAG_BITS_SET = 25,        /* flag bits of missing items are not 0 */
    ZIB_TRAILING_BYTES = 26,       /* bytes behind the last item of the LZSS stream */
    ZIB_BODY_SHORT = 27,           /* a sound body ends before its sample count */
    ZIB_BODY_LONG = 28,            /* bytes behind the last sample of a sound body */
    ZIB_LAST_HALF_NOT_ZERO = 29,   /* the unused half of a coded body's last byte is not 0 */

    /* Inputs that zibvox refuses: a .WAV file of a format it cannot pack. */
    ZIB_WAVE_FORMAT = 40,   /* its format tag is not PCM (1) */
    ZIB_WAVE_CHANNELS = 41, /* it has more than one channel */
    ZIB_WAVE_BITS = 42      /* its samples are not 8 bits */
};

/* One line of English for a status, without a line end; never NULL, also for unknown codes. */
ZIB_API const char *zib_status_text(int status);

enum { ZIB_KIND_FILE = 1, ZIB_KIND_SOUND = 2 };
enum { ZIB_BODY_CODED = 0, ZIB_BODY_STORED = 1, ZIB_BODY_SMALLER = 2 };

/* ---- Packed files: an 8-byte header, then an LZSS stream ---- */

/* The largest packed file that an input of `input_size` bytes can give, header included. */
ZIB_API size_t zib_file_bound(size_t input_size);

/* Packs `input` into `packed`, exactly as zibfile packs a file holding those bytes.
   Returns ZIB_OK with *packed_size set; ZIB_OUTPUT_TOO_SMALL, with *packed_size the size
   needed, when `capacity` is less; ZIB_TOO_LARGE for an input of 2 GiB or more;
   ZIB_BAD_ARGUMENT for a null pointer (input may be null when input_size is 0);
   ZIB_NO_MEMORY. */
ZIB_API int zib_file_pack(const void *input, size_t input_size, void *packed, size_t capacity,
                          size_t *packed_size);

/* ---- Packed sounds: a 44-byte header, then the samples coded or stored ---- */

/* The largest packed sound of `sample_count` samples, header included. */
ZIB_API size_t zib_sound_bound(size_t sample_count);

/* Packs unsigned 8-bit mono samples at `sample_rate` (1 to 65535 Hz) as zibvox packs them:
   body ZIB_BODY_CODED (as zibvox without options), ZIB_BODY_STORED (as with -n), or
   ZIB_BODY_SMALLER (the smaller of the two; coded when they are the same size).
   Returns ZIB_OK with *packed_size set; ZIB_OUTPUT_TOO_SMALL with *packed_size the size
   needed; ZIB_BAD_ARGUMENT for a rate or body out of range or a null pointer; ZIB_TOO_LARGE
   for 2^31 samples or more; ZIB_NO_MEMORY. */
ZIB_API int zib_sound_pack(const unsigned char *samples, size_t sample_count,
                           unsigned sample_rate, int body, void *packed, size_t capacity,
                           size_t *packed_size);

/* zibvox's options, for zib_zibvox_pack. */
enum { ZIB_ZIBVOX_N = 1, ZIB_ZIBVOX_M = 2 };

/* What zibvox writes for an input file with this name and these bytes: its kind (.SFR, .SND,
   .WAV or headerless) is told from `name` upper-cased, as zibvox tells it from a command-line
   name, and every rule of zibvox's applies; flags ZIB_ZIBVOX_N and ZIB_ZIBVOX_M act as -n and
   -m (-m wins). zib_sound_bound(input_size) is always enough room.
   Returns ZIB_OK with *packed_size set; ZIB_WAVE_FORMAT, ZIB_WAVE_CHANNELS or ZIB_WAVE_BITS
   for a .WAV file that zibvox refuses; ZIB_OUTPUT_TOO_SMALL with *packed_size the size needed;
   ZIB_TOO_LARGE for an input of 2 GiB or more; ZIB_BAD_ARGUMENT; ZIB_NO_MEMORY. */
ZIB_API int zib_zibvox_pack(const char *name, const void *input, size_t input_size, int flags,
                            void *packed, size_t capacity, size_t *packed_size);

/* Turns `count` mono samples of full scale -1.0 to 1.0 (decoded or resampled elsewhere) into
   unsigned 8-bit samples for zib_sound_pack: 0.0 gives 128, each sample gets triangular dither
   of up to one step either way from a generator that starts from the same seed at every call,
   is rounded to the nearest step and clipped at 0 and 255 (a NaN counts as 0.0). The same
   samples always give the same bytes, on every machine. Returns ZIB_OK, or ZIB_BAD_ARGUMENT
   for a null pointer when count is not 0. (Since 1.2.) */
ZIB_API int zib_samples_from_float(const float *input, size_t count, unsigned char *samples);

/* ---- Reading both formats ---- */

typedef struct zib_info {
    int kind;               /* ZIB_KIND_FILE or ZIB_KIND_SOUND */
    uint32_t packed_size;   /* bytes of the whole packed file or sound, header included */
    uint32_t unpacked_size; /* bytes of a packed file; samples of a packed sound */
    unsigned sample_rate;   /* a sound's rate; 0 for a file */
    int body;               /* a sound's ZIB_BODY_CODED or ZIB_BODY_STORED; 0 for a file */
} zib_info;

/* Tells what `packed` holds from its header alone, as unzib tells it (a packed sound first).
   Returns ZIB_OK with *info filled; ZIB_NOT_PACKED; ZIB_PACKED_SIZE_MISMATCH; ZIB_BAD_ARGUMENT. */
ZIB_API int zib_inspect(const void *packed, size_t packed_size, zib_info *info);

/* Unpacks `packed` into `output`: a packed file's bytes, a packed sound's samples. Every rule
   that `unzib -t` checks is checked, with the same verdict. Returns ZIB_OK with *output_size
   set; ZIB_OUTPUT_TOO_SMALL with *output_size the size needed (the call may be repeated with a
   larger buffer); a fault's status (ZIB_NOT_PACKED, ZIB_PACKED_SIZE_MISMATCH to
   ZIB_LAST_HALF_NOT_ZERO); ZIB_BAD_ARGUMENT; ZIB_NO_MEMORY. On any status but ZIB_OK the
   output's content is unspecified, and nothing is ever written beyond `capacity`. */
ZIB_API int zib_unpack(const void *packed, size_t packed_size, void *output, size_t capacity,
                       size_t *output_size);

/* Where a fault was found, in the reader's own figures. */
typedef struct zib_fault {
    int status;         /* the status returned */
    long long produced; /* bytes or samples given back before the fault */
    long long expected; /* bytes or samples the header promises */
    long long detail;   /* the fault's own figure: a ring position, a count, a flag byte */
    long long escapes;  /* escapes met in a coded sound body */
} zib_fault;

/* zib_unpack, telling in *fault (which may be null) where a fault was found. */
ZIB_API int zib_unpack_detailed(const void *packed, size_t packed_size, void *output,
                                size_t capacity, size_t *output_size, zib_fault *fault);

/* The fault in unzib's words ("the stream ends after 10 of 11 bytes"), without a line end, into
   `text` of `size` bytes (cut to fit, always terminated when size > 0). Returns the length of
   the whole text. */
ZIB_API size_t zib_fault_text(const zib_fault *fault, char *text, size_t size);

/* The 44-byte RIFF WAVE header that unzib writes in front of an unpacked sound's samples: 8-bit
   mono PCM, `sample_count` samples at `sample_rate` (0 to 65535 Hz, as a packed sound's header
   holds it). When the count is odd, a pad byte 0 belongs behind the samples, and the header's
   RIFF size counts it. Returns ZIB_OK; ZIB_BAD_ARGUMENT for a rate above 65535 or a null
   `header`; ZIB_TOO_LARGE for 2^31 samples or more. (Since 1.2.) */
ZIB_API int zib_wave_header(unsigned sample_rate, size_t sample_count, unsigned char header[44]);

/* ---- Streaming: input and output through the caller's callbacks, in pieces of any size, with
   working memory fixed whatever the length, giving the very bytes of the calls above ---- */

/* Reads up to `size` bytes into `bytes`: returns the count read, 0 only at the end of the
   input, -1 on an error. */
typedef long (*zib_read_fn)(void *context, void *bytes, size_t size);
/* Takes all `size` bytes: returns 0, or non-zero on an error. */
typedef int (*zib_write_fn)(void *context, const void *bytes, size_t size);

/* Packs everything `read` gives. `write` receives the LZSS stream only: the 8-byte header that
   goes in front of it holds sizes known only at the end, and is put into `header` when the call
   returns ZIB_OK. Returns ZIB_OK; ZIB_READ_FAILED; ZIB_WRITE_FAILED; ZIB_TOO_LARGE when the
   input or the packed file reaches 2 GiB; ZIB_BAD_ARGUMENT; ZIB_NO_MEMORY. */
ZIB_API int zib_file_pack_stream(zib_read_fn read, void *read_context, zib_write_fn write,
                                 void *write_context, unsigned char header[8]);

/* Packs `sample_count` samples that `read` gives, header first, into `write`: body
   ZIB_BODY_CODED or ZIB_BODY_STORED (ZIB_BODY_SMALLER needs the whole sound: use
   zib_sound_pack). Returns ZIB_OK; ZIB_INPUT_SHORT when `read` ends before sample_count
   samples; ZIB_READ_FAILED; ZIB_WRITE_FAILED; ZIB_BAD_ARGUMENT; ZIB_TOO_LARGE; ZIB_NO_MEMORY. */
ZIB_API int zib_sound_pack_stream(zib_read_fn read, void *read_context, size_t sample_count,
                                  unsigned sample_rate, int body, zib_write_fn write,
                                  void *write_context);

/* Unpacks the `packed_size` bytes that `read` gives (the whole packed file or sound, whose
   length the formats need) into `write`, checking as zib_unpack does; *info (may be null) is
   filled from the header, *fault (may be null) as by zib_unpack_detailed. Returns as
   zib_unpack_detailed, and ZIB_READ_FAILED or ZIB_WRITE_FAILED. */
ZIB_API int zib_unpack_stream(zib_read_fn read, void *read_context, size_t packed_size,
                              zib_write_fn write, void *write_context, zib_info *info,
                              zib_fault *fault);

#ifdef __cplusplus
}
#endif

#endif /* ZIB_H */
