// The body of a packed sound file: the nibble delta coder, the stored copy, and the byte-level
// reads and writes that both use, all working on one plain packer state.
#pragma once

#include "byte_stream.h"
#include "sound_format.h"
#include "sound_input_format.h"
#include "sound_input.h"

#include <cstddef>
#include <cstdint>

namespace zib {

// Samples read, coded or copied in one go: the samples move through the reader in blocks of at
// most this many, and the coder's body block holds what one block of samples can become. Larger
// blocks bought no more speed, only memory.
constexpr std::size_t SAMPLE_BLOCK_SIZE = 32768;

// At most three positions a sample, the first sample's two and a waiting one, and the spare
// byte that each four-byte store may touch.
constexpr std::size_t BODY_BLOCK_SIZE = SAMPLE_BLOCK_SIZE * 3 / 2 + 4;

// The blocks that the coder and the copy work in: some 176 KiB, more than a thread's stack may
// hold (64 KiB is common in thread pools), so they are part of the state, which callers keep
// off the stack.
struct SoundBlocks {
    uint8_t samples[SAMPLE_BLOCK_SIZE];
    // Per sample, its positions as the coder writes them from the half it starts in (the first
    // sample of a block in a low half), and whether it is escaped (1) or a difference (0).
    uint16_t positions[SAMPLE_BLOCK_SIZE];
    uint8_t escaped[SAMPLE_BLOCK_SIZE];
    uint8_t body[BODY_BLOCK_SIZE];
};

// Everything one run of the sound packer keeps between the header and the body; value-initialise
// it per run.
struct SoundPackState {
    uint16_t no_compression = 0;  // the body holds the samples as they are
    uint16_t max_compression = 0; // keep the coded body only when it did not grow
    uint16_t coded_kept = 0;      // the coded body is the one that stays
    int32_t sample_count = 0;     // samples in the body, from the header just written
    uint16_t pending_nibbles = 0; // 1: a half-filled body byte waits in partial_byte
    uint8_t partial_byte = 0;
    uint8_t last_sample = SILENT_SAMPLE; // the last byte read, what read_byte gives at the end
    bool input_failed = false; // a read failed for another reason than the end of the input
    bool input_short = false;  // the input ended before sample_count samples
    // The sink refused a write. The coders go on all the same, so that the escape count is that
    // of the whole body, as the program reports it before it finds the failed write.
    bool output_failed = false;
    SoundBlocks blocks; // working memory only: nothing in it lasts from one call to the next
};

// The next input byte. At the end of the input it gives the last byte read once more (the header
// writer sets that to silence before the body); a read error also sets input_failed. The coders
// stop at the end of the input rather than pack that byte.
uint8_t read_byte(SoundPackState& state, SoundReader& input);

// True when the read just made found the end of the input rather than a byte or a read error.
bool input_ended(const SoundReader& input);

// Hand bytes to the sink; one that it refuses sets output_failed.
void write_bytes(SoundPackState& state, ByteSink& output, const uint8_t* bytes, std::size_t size);
void write_byte(SoundPackState& state, ByteSink& output, uint8_t byte);

enum PackMode : uint16_t { PACK_RAW = 0, PACK_DELTA = 1, PACK_FLUSH = 2 };

// Puts a whole byte (PACK_RAW), one difference of -8 to +7 as its nibble (PACK_DELTA), or the
// half-filled byte (PACK_FLUSH) into the body; any other mode does nothing.
void pack_nibble(SoundPackState& state, ByteSink& output, uint8_t byte, int16_t difference,
                 uint16_t mode);

// Codes sample_count samples as nibble differences with escapes; returns the number of escapes
// and sets coded_kept. An input that ends sooner ends the body with its last sample and sets
// input_short. The two read nothing behind the samples they take (the coder takes one even for an
// empty body), the ones the reader holds first.
int32_t delta_encode(SoundPackState& state, SoundReader& input, ByteSink& output);

// Copies sample_count samples unchanged, or those there are, with input_short set.
void copy_samples(SoundPackState& state, SoundReader& input, ByteSink& output);

// The same two, one sample at a time through read_byte and pack_nibble: the plain statement of
// what the block versions above must give, byte for byte, state and all. Kept for the tests.
int32_t delta_encode_plain(SoundPackState& state, SoundReader& input, ByteSink& output);
void copy_samples_plain(SoundPackState& state, SoundReader& input, ByteSink& output);

} // namespace zib
