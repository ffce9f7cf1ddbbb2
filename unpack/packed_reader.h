// The reader of both packed formats: tells a packed sound from a packed file by content,
// decodes either while checking every rule of its format, and reports the first fault found.
#pragma once

#include "block_io.h"
#include "lzss_format.h"
#include "sound_format.h"

#include <cstddef>
#include <cstdint>

namespace zib {

enum class PackedKind { none, sound, file };

// The first fault found in a packed file, or `none`.
enum class Problem {
    none,
    not_packed,           // neither format's header fits
    packed_size_mismatch, // looks like a packed file whose packed_size is not its length
    negative_size,        // unpacked_size below 0
    stream_short,         // the LZSS stream ends before unpacked_size bytes
    pair_past_end,        // the last pair reaches beyond unpacked_size
    pair_before_input,    // a pair reads a ring position that holds no byte yet
    flag_bits_set,        // flag bits of missing items are not 0
    trailing_bytes,       // bytes behind the last item of the LZSS stream
    body_short,           // the sound body ends before sample_count samples
    body_long,            // bytes behind the last sample of the sound body
    last_half_not_zero,   // the unused half of the last body byte is not 0
    read_failed,          // the packed source delivered less than its length, or an error
    write_failed,         // the output sink refused bytes
};

// What the header says, and where the reader stands.
struct PackedHead {
    PackedKind kind = PackedKind::none;
    int64_t length = 0; // bytes of the whole packed file
    PackedSoundHeader sound;
    PackedFileHeader file;
};

// How a decode ended; the counts make the message and the -t line.
struct ReaderOutcome {
    Problem problem = Problem::none;
    int64_t produced = 0; // bytes or samples given back
    int64_t expected = 0; // bytes or samples the header promises
    int64_t escapes = 0;  // escapes met in a coded sound body
    int64_t detail = 0;   // the fault's own figure: a ring position, a count of bytes, a flag byte
};

// Run state of one read: the block buffers with the source and sink they hold, value-initialised
// per run. A packed file's bytes are made in `window`: an output block behind the last RING_SIZE
// bytes before it, which are the ring that pairs read.
struct UnpackState {
    InputBlocks input;
    OutputBlocks output;
    uint8_t window[RING_SIZE + READER_BLOCK_SIZE];
};

// The kind that `head` (the first `available` bytes of a file of `length` bytes) shows: a
// packed sound has at least 44 bytes, "Vexo" at offset 8, zeros in bytes 12 to 43 and stored_raw
// 0 or 1; a packed file has at least 8 bytes and a packed_size equal to its length.
PackedKind identify_packed(const uint8_t* head, std::size_t available, int64_t length);

// Reads the header of the packed source `in`, `length` bytes long, and leaves the reader at the
// first byte behind it; `state` keeps a copy of `in` for the decode that follows, so only its
// context must last until then. Bytes behind `length` are never asked for.
// Problems: not_packed, packed_size_mismatch, read_failed.
ReaderOutcome read_packed_head(UnpackState& state, ByteSource& in, int64_t length,
                               PackedHead& head);

// The same header from the first `available` bytes of a packed file of `length` bytes in memory,
// with no state: all it needs are the header's bytes (44 are enough for either format).
// Problems: not_packed, packed_size_mismatch.
ReaderOutcome decode_packed_head(const uint8_t* bytes, std::size_t available, int64_t length,
                                 PackedHead& head);

// A packed sound comes back as a RIFF WAVE file or as the bare samples.
enum class SoundOutput { wave, raw };

// Decodes the body of a packed sound onto `out` (a null `write`: check only).
ReaderOutcome unpack_sound(UnpackState& state, const PackedHead& head, SoundOutput form,
                           ByteSink& out);

// The same, one body position at a time: the plain statement of what the decoder above must give,
// bytes, counts and faults alike. Kept for the tests.
ReaderOutcome unpack_sound_plain(UnpackState& state, const PackedHead& head, SoundOutput form,
                                 ByteSink& out);

// Decodes the LZSS stream of a packed file onto `out` (a null `write`: check only).
ReaderOutcome unpack_file(UnpackState& state, const PackedHead& head, ByteSink& out);

// The 44-byte RIFF WAVE header of an 8-bit mono PCM sound of `sample_count` samples.
constexpr std::size_t WAVE_HEADER_SIZE = 44;
void make_wave_header(uint8_t (&bytes)[WAVE_HEADER_SIZE], uint16_t sample_rate,
                      uint32_t sample_count);

// "what is wrong" for a message "unzib: NAME: what is wrong"; empty for Problem::none.
void describe_problem(const ReaderOutcome& outcome, char* text, std::size_t size);

} // namespace zib
