// The sound packer's input: a SoundReader reads a ByteSource through a small buffer and keeps
// the position it stands at and the end and error flags that the header writer and the coders
// test.
#pragma once

#include "byte_stream.h"

#include <cstddef>
#include <cstdint>

namespace zib {

// The most that the .WAV signature scan reads ahead at once: a source call is rare next to the
// bytes scanned one by one.
constexpr std::size_t SOUND_READER_BUFFER_SIZE = 4096;

// One input being read; value-initialise it, then start_reader. Only fill_reader reads ahead;
// every other read asks the source for exactly the bytes it still needs, so that a forward-only
// source is never read past the samples it was to give.
struct SoundReader {
    ByteSource source;
    int64_t position = 0; // the offset of the next byte handed out
    bool ended = false;   // a read found the end of the input; cleared by a seek, as feof
    bool failed = false;  // a read failed for another reason; stays set, as ferror
    std::size_t next = 0; // buffer[next, held): read from the source, not yet handed out
    std::size_t held = 0;
    uint8_t buffer[SOUND_READER_BUFFER_SIZE] = {};
};

// Starts reading `source`, which stands at `position`, with nothing held and no flag set.
void start_reader(SoundReader& input, ByteSource source, int64_t position = 0);

// Reads `size` bytes, the held ones first, or fewer at the end of the input or on a read error;
// the count read. At the end, once found, the source is not asked again until a seek.
std::size_t read_input(SoundReader& input, uint8_t* bytes, std::size_t size);

// With nothing held, reads up to `most` bytes (at most SOUND_READER_BUFFER_SIZE) ahead into the
// buffer in one source call.
void fill_reader(SoundReader& input, std::size_t most);

// Moves to `offset`, dropping what is held and the end flag; false, with nothing changed, when
// the source cannot seek there (or has no seek).
bool seek_input(SoundReader& input, int64_t offset);

inline std::size_t held_bytes(const SoundReader& input) {
    return input.held - input.next;
}

} // namespace zib
