// Input probing (.SFR, .SND, .WAV, headerless) and the packed sound header.
#include "sound_header.h"

#include "run_support.h"
#include "sound_format.h"
#include "zibvox_messages.h"

#include <algorithm>
#include <array>
#include <cstring>

// One block read; bytes that the input does not deliver count as 0.
static void read_block(SoundPackState& state, std::FILE* input_stream, uint8_t* block,
                       std::size_t size) {
    std::memset(block, 0, size);
    if (std::fread(block, 1, size, input_stream) < size && std::ferror(input_stream))
        state.input_failed = true;
}

// The samples from the stream's position to the end of the input; never below 0.
static int64_t samples_left(std::FILE* input_stream, int32_t input_size) {
    int64_t position = std::max<int64_t>(std::ftell(input_stream), 0);
    return std::max<int64_t>(static_cast<int64_t>(input_size) - position, 0);
}

// A count read from the input's header, cut down to the samples that are there, so that the
// body never holds samples the input does not; a cut count gets one line.
static int32_t count_present(uint32_t promised, int64_t present) {
    if (promised <= present) return static_cast<int32_t>(promised);
    say(MSG_SOUND_DATA_ENDS, static_cast<long>(present), static_cast<unsigned long>(promised));
    return static_cast<int32_t>(present);
}

static void read_sfr_header(SoundPackState& state, std::FILE* input_stream, int32_t input_size,
                            PackedSoundHeader& header) {
    uint8_t block[SFR_HEADER_SIZE];
    read_block(state, input_stream, block, sizeof block);
    header.sample_count = count_present(get_le32(&block[SFR_OFFSET_SAMPLE_COUNT]),
                                        samples_left(input_stream, input_size));
    header.sample_rate =
        get_le16(&block[SFR_OFFSET_RATE]) < SFR_RATE_SPLIT ? DEFAULT_SAMPLE_RATE : HIGH_SAMPLE_RATE;
}

static void read_snd_header(SoundPackState& state, std::FILE* input_stream,
                            PackedSoundHeader& header) {
    uint8_t block[SND_HEADER_SIZE];
    read_block(state, input_stream, block, sizeof block);
    header.sample_count -= static_cast<int32_t>(SND_HEADER_SIZE);
    uint16_t rate = get_le16(&block[SND_OFFSET_RATE]);
    if (rate != 0) header.sample_rate = rate;
}

// The first failing test of the format record, with its message printed; true when all pass.
static bool wave_format_accepted(const uint8_t* block) {
    auto field = [block](std::size_t offset) {
        return static_cast<int>(static_cast<int16_t>(get_le16(&block[offset])));
    };
    if (get_le16(&block[WAVE_OFFSET_FORMAT_TAG]) != WAVE_FORMAT_PCM) {
        say(MSG_FORMAT_ERROR, field(WAVE_OFFSET_FORMAT_TAG));
        return false;
    }
    if (get_le16(&block[WAVE_OFFSET_CHANNELS]) != WAVE_MONO) {
        say(MSG_CHANNELS_ERROR, field(WAVE_OFFSET_CHANNELS));
        return false;
    }
    if (get_le16(&block[WAVE_OFFSET_BITS_PER_SAMPLE]) != WAVE_BITS_PER_SAMPLE) {
        say(MSG_BITS_ERROR, field(WAVE_OFFSET_BITS_PER_SAMPLE));
        return false;
    }
    return true;
}

static bool is_data_tag(const uint8_t* chunk_header) {
    return std::memcmp(chunk_header, WAVE_DATA_TAG, sizeof WAVE_DATA_TAG) == 0;
}

// Walks whole chunks from `position` up to the "data" chunk (RIFF pads an odd length with one
// byte). True, with its length taken and the stream behind its header, when one was found
// before the end of the input.
static bool find_data_chunk(std::FILE* input_stream, int64_t position, int64_t input_size,
                            uint32_t& data_length) {
    while (position + static_cast<int64_t>(RIFF_CHUNK_HEADER_SIZE) <= input_size) {
        uint8_t chunk_header[RIFF_CHUNK_HEADER_SIZE];
        if (std::fseek(input_stream, static_cast<long>(position), SEEK_SET) != 0) return false;
        if (std::fread(chunk_header, 1, sizeof chunk_header, input_stream) != sizeof chunk_header)
            return false;
        uint32_t length = get_le32(&chunk_header[4]);
        if (is_data_tag(chunk_header)) {
            data_length = length;
            return true;
        }
        position += static_cast<int64_t>(RIFF_CHUNK_HEADER_SIZE) + length + (length & 1);
    }
    return false;
}

// The samples to pack for a data chunk's length, the stream standing at the first sample:
// WAVE_LENGTH_TO_END takes all that are there.
static int32_t wave_count(uint32_t data_length, std::FILE* input_stream, int32_t input_size) {
    int64_t present = samples_left(input_stream, input_size);
    if (data_length == WAVE_LENGTH_TO_END) return static_cast<int32_t>(present);
    return count_present(data_length, present);
}

// Reads the data chunk's length of a .WAV file whose format record has been read; leaves the
// stream at the first sample.
static uint32_t read_data_length(SoundPackState& state, std::FILE* input_stream, int32_t input_size,
                                 const uint8_t* block, long record_end) {
    uint32_t format_length = get_le32(&block[WAVE_OFFSET_CHUNK_LENGTH]);
    uint8_t data_header[RIFF_CHUNK_HEADER_SIZE];
    if (format_length == WAVE_FORMAT_RECORD_SIZE) {
        read_block(state, input_stream, data_header, sizeof data_header);
        if (is_data_tag(data_header)) return get_le32(&data_header[4]);
    }
    // A longer format chunk, or other chunks (LIST, fact) in front of the data.
    int64_t format_rest = format_length > WAVE_FORMAT_RECORD_SIZE
                              ? static_cast<int64_t>(format_length) - WAVE_FORMAT_RECORD_SIZE
                              : 0;
    int64_t chunks_start = record_end + format_rest + (format_length & 1);
    uint32_t data_length = 0;
    if (record_end >= 0 && find_data_chunk(input_stream, chunks_start, input_size, data_length))
        return data_length;
    // No data chunk: the 8 bytes right behind the format record, as in a standard file.
    std::fseek(input_stream, record_end, SEEK_SET);
    read_block(state, input_stream, data_header, sizeof data_header);
    return get_le32(&data_header[4]);
}

// Reads the .WAV header behind its signature; false, with its message printed, when the format
// cannot be packed.
static bool read_wave_header(SoundPackState& state, std::FILE* input_stream, int32_t input_size,
                             PackedSoundHeader& header) {
    uint8_t block[WAVE_FORMAT_BLOCK_SIZE];
    read_block(state, input_stream, block, sizeof block);
    if (!wave_format_accepted(block)) return false;
    header.sample_rate = get_le16(&block[WAVE_OFFSET_SAMPLE_RATE]);
    long record_end = std::ftell(input_stream);
    uint32_t data_length = read_data_length(state, input_stream, input_size, block, record_end);
    header.sample_count = wave_count(data_length, input_stream, input_size);
    return true;
}

int find_wave_format(SoundPackState& state, std::FILE* input_stream, int32_t limit) {
    std::size_t matched = 0;
    int32_t count = 0;
    while (matched < sizeof WAVE_SIGNATURE) {
        if (count >= limit) break;
        uint8_t byte = read_byte(state, input_stream);
        ++count;
        // A byte that breaks a partial match is not tried again as the start of a new one.
        matched = byte == static_cast<uint8_t>(WAVE_SIGNATURE[matched]) ? matched + 1 : 0;
    }
    return count < limit ? 1 : 0;
}

uint16_t write_sound_header(SoundPackState& state, std::FILE* input_stream,
                            std::FILE* output_stream, const char* input_name, int32_t input_size) {
    PackedSoundHeader header;
    header.stored_raw = state.no_compression ? 1 : 0;
    header.sample_rate = DEFAULT_SAMPLE_RATE;
    header.sample_count = input_size - 1;

    if (std::strstr(input_name, SFR_EXTENSION)) {
        read_sfr_header(state, input_stream, input_size, header);
    } else if (std::strstr(input_name, SND_EXTENSION)) {
        read_snd_header(state, input_stream, header);
    } else if (std::strstr(input_name, WAV_EXTENSION)) {
        if (find_wave_format(state, input_stream, input_size)) {
            if (!read_wave_header(state, input_stream, input_size, header)) return 1;
        } else {
            say("%s", MSG_FILE_TYPE_ERROR);
            std::fseek(input_stream, 0, SEEK_SET); // keeps a read error on record, unlike rewind
        }
    }

    state.sample_count = header.sample_count;
    state.last_sample = SILENT_SAMPLE; // no sample of the body has been read yet
    std::memcpy(header.magic, SOUND_MAGIC, sizeof header.magic);
    std::array<uint8_t, SOUND_HEADER_SIZE> bytes;
    encode_sound_header(header, bytes);
    std::fwrite(bytes.data(), 1, bytes.size(), output_stream);
    return 0;
}
