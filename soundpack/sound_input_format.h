// The sound packer's input formats: the kinds told apart by name, the few fields of the .SFR,
// .SND and .WAV headers it reads, and the rate that a .SFR rate word selects. Only the packer
// reads them; the packed sound file that it writes is in sound_format.h.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zib {

// A .SFR rate word below the split packs at DEFAULT_SAMPLE_RATE, any other at the high rate.
constexpr uint16_t HIGH_SAMPLE_RATE = 22050;
constexpr uint16_t SFR_RATE_SPLIT = 16050;

// The input kinds, told apart by name alone; the tests are made in this order, upper case.
constexpr char SFR_EXTENSION[] = ".SFR";
constexpr char SND_EXTENSION[] = ".SND";
constexpr char WAV_EXTENSION[] = ".WAV";

// The .SFR header: a rate word and a sample count, the body behind its 18 bytes.
constexpr std::size_t SFR_HEADER_SIZE = 18;
constexpr std::size_t SFR_OFFSET_RATE = 6;
constexpr std::size_t SFR_OFFSET_SAMPLE_COUNT = 14;

// The Sounder .SND header: a rate word (0 keeps the default), the body behind its 8 bytes.
constexpr std::size_t SND_HEADER_SIZE = 8;
constexpr std::size_t SND_OFFSET_RATE = 2;

// A RIFF WAVE file is found by its signature; behind it come the format chunk's length and its
// 16-byte PCM record, then (in a standard file) the data chunk's tag and length.
constexpr char WAVE_SIGNATURE[8] = {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '};
constexpr char WAVE_DATA_TAG[4] = {'d', 'a', 't', 'a'};
constexpr std::size_t WAVE_FORMAT_BLOCK_SIZE = 20;
constexpr std::size_t WAVE_FORMAT_RECORD_SIZE = 16;
constexpr std::size_t WAVE_OFFSET_CHUNK_LENGTH = 0;
constexpr std::size_t WAVE_OFFSET_FORMAT_TAG = 4;
constexpr std::size_t WAVE_OFFSET_CHANNELS = 6;
constexpr std::size_t WAVE_OFFSET_SAMPLE_RATE = 8;
constexpr std::size_t WAVE_OFFSET_BITS_PER_SAMPLE = 18;
constexpr std::size_t RIFF_CHUNK_HEADER_SIZE = 8; // a 4-byte tag, then a 4-byte length
constexpr uint16_t WAVE_FORMAT_PCM = 1;
constexpr uint16_t WAVE_MONO = 1;
constexpr uint16_t WAVE_BITS_PER_SAMPLE = 8;
// The data length that a writer of a stream of unknown length leaves: the data runs to the end.
constexpr uint32_t WAVE_LENGTH_TO_END = 0xFFFFFFFF;

// What read_byte gives at the end of the input when it has read nothing yet: the silence of
// unsigned 8-bit sound.
constexpr uint8_t SILENT_SAMPLE = 0x80;

} // namespace zib
