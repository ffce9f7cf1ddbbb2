// Input probing (.SFR, .SND, .WAV, headerless) and the packed sound header.
#include "sound_header.h"

#include "sound_format.h"
#include "sound_input_format.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace zib {

// One block read; bytes that the input does not deliver count as 0.
static void read_block(SoundPackState& state, SoundReader& input, uint8_t* block,
                       std::size_t size) {
    std::memset(block, 0, size);
    if (read_input(input, block, size) < size && input.failed) state.input_failed = true;
}

// The samples from the reader's position to the end of the input; never below 0.
static int64_t samples_left(const SoundReader& input, int32_t input_size) {
    return std::max<int64_t>(static_cast<int64_t>(input_size) - input.position, 0);
}

// A count read from the input's header, cut down to the samples that are there, so that the
// body never holds samples the input does not; a cut count gets a notice.
static int32_t count_present(uint32_t promised, int64_t present, SoundNotices& notices) {
    if (promised <= present) return static_cast<int32_t>(promised);
    notices.count_cut = true;
    notices.count_present = static_cast<int32_t>(present);
    notices.count_promised = promised;
    return static_cast<int32_t>(present);
}

static void read_sfr_header(SoundPackState& state, SoundReader& input, int32_t input_size,
                            PackedSoundHeader& header, SoundNotices& notices) {
    uint8_t block[SFR_HEADER_SIZE];
    read_block(state, input, block, sizeof block);
    header.sample_count = count_present(get_le32(&block[SFR_OFFSET_SAMPLE_COUNT]),
                                        samples_left(input, input_size), notices);
    header.sample_rate =
        get_le16(&block[SFR_OFFSET_RATE]) < SFR_RATE_SPLIT ? DEFAULT_SAMPLE_RATE : HIGH_SAMPLE_RATE;
}

static void read_snd_header(SoundPackState& state, SoundReader& input, PackedSoundHeader& header) {
    uint8_t block[SND_HEADER_SIZE];
    read_block(state, input, block, sizeof block);
    header.sample_count -= static_cast<int32_t>(SND_HEADER_SIZE);
    uint16_t rate = get_le16(&block[SND_OFFSET_RATE]);
    if (rate != 0) header.sample_rate = rate;
}

// The first failing test of the format record, with its field taken as signed; none when all
// pass.
static WaveRefusal wave_format_refusal(const uint8_t* block, int& refused_value) {
    struct Test {
        WaveRefusal refusal;
        std::size_t offset;
        uint16_t wanted;
    };
    constexpr Test TESTS[] = {
        {WaveRefusal::format_tag, WAVE_OFFSET_FORMAT_TAG, WAVE_FORMAT_PCM},
        {WaveRefusal::channels, WAVE_OFFSET_CHANNELS, WAVE_MONO},
        {WaveRefusal::bits_per_sample, WAVE_OFFSET_BITS_PER_SAMPLE, WAVE_BITS_PER_SAMPLE},
    };
    for (const Test& test : TESTS) {
        uint16_t field = get_le16(&block[test.offset]);
        if (field == test.wanted) continue;
        refused_value = static_cast<int16_t>(field);
        return test.refusal;
    }
    return WaveRefusal::none;
}

static bool is_data_tag(const uint8_t* chunk_header) {
    return std::memcmp(chunk_header, WAVE_DATA_TAG, sizeof WAVE_DATA_TAG) == 0;
}

// Walks whole chunks from `position` up to the "data" chunk (RIFF pads an odd length with one
// byte). True, with its length taken and the reader behind its header, when one was found
// before the end of the input.
static bool find_data_chunk(SoundReader& input, int64_t position, int64_t input_size,
                            uint32_t& data_length) {
    while (position + static_cast<int64_t>(RIFF_CHUNK_HEADER_SIZE) <= input_size) {
        uint8_t chunk_header[RIFF_CHUNK_HEADER_SIZE];
        if (!seek_input(input, position)) return false;
        if (read_input(input, chunk_header, sizeof chunk_header) != sizeof chunk_header)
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

// The samples to pack for a data chunk's length, the reader standing at the first sample:
// WAVE_LENGTH_TO_END takes all that are there.
static int32_t wave_count(uint32_t data_length, const SoundReader& input, int32_t input_size,
                          SoundNotices& notices) {
    int64_t present = samples_left(input, input_size);
    if (data_length == WAVE_LENGTH_TO_END) return static_cast<int32_t>(present);
    return count_present(data_length, present, notices);
}

// Reads the data chunk's length of a .WAV file whose format record has been read; leaves the
// reader at the first sample.
static uint32_t read_data_length(SoundPackState& state, SoundReader& input, int32_t input_size,
                                 const uint8_t* block, int64_t record_end) {
    uint32_t format_length = get_le32(&block[WAVE_OFFSET_CHUNK_LENGTH]);
    uint8_t data_header[RIFF_CHUNK_HEADER_SIZE];
    if (format_length == WAVE_FORMAT_RECORD_SIZE) {
        read_block(state, input, data_header, sizeof data_header);
        if (is_data_tag(data_header)) return get_le32(&data_header[4]);
    }
    // A longer format chunk, or other chunks (LIST, fact) in front of the data.
    int64_t format_rest = format_length > WAVE_FORMAT_RECORD_SIZE
                              ? static_cast<int64_t>(format_length - WAVE_FORMAT_RECORD_SIZE)
                              : 0;
    int64_t chunks_start = record_end + format_rest + (format_length & 1);
    uint32_t data_length = 0;
    if (find_data_chunk(input, chunks_start, input_size, data_length)) return data_length;
    // No data chunk: the 8 bytes right behind the format record, as in a standard file.
    seek_input(input, record_end);
    read_block(state, input, data_header, sizeof data_header);
    return get_le32(&data_header[4]);
}

// Reads the .WAV header behind its signature; false, with the refusal noted, when the format
// cannot be packed.
static bool read_wave_header(SoundPackState& state, SoundReader& input, int32_t input_size,
                             PackedSoundHeader& header, SoundNotices& notices) {
    uint8_t block[WAVE_FORMAT_BLOCK_SIZE];
    read_block(state, input, block, sizeof block);
    notices.refusal = wave_format_refusal(block, notices.refused_value);
    if (notices.refusal != WaveRefusal::none) return false;
    header.sample_rate = get_le16(&block[WAVE_OFFSET_SAMPLE_RATE]);
    int64_t record_end = input.position;
    uint32_t data_length = read_data_length(state, input, input_size, block, record_end);
    header.sample_count = wave_count(data_length, input, input_size, notices);
    return true;
}

int find_wave_format(SoundPackState& state, SoundReader& input, int32_t limit) {
    std::size_t matched = 0;
    int32_t count = 0;
    while (matched < sizeof WAVE_SIGNATURE) {
        if (count >= limit) break;
        // Byte by byte through the buffer: what the scan may still take is read ahead.
        if (held_bytes(input) == 0) fill_reader(input, static_cast<std::size_t>(limit - count));
        uint8_t byte = read_byte(state, input);
        ++count;
        // A byte that breaks a partial match is not tried again as the start of a new one.
        matched = byte == static_cast<uint8_t>(WAVE_SIGNATURE[matched]) ? matched + 1 : 0;
    }
    return count < limit ? 1 : 0;
}

uint16_t write_sound_header(SoundPackState& state, SoundReader& input, ByteSink& output,
                            const char* input_name, int32_t input_size, SoundNotices& notices) {
    notices = SoundNotices{};
    PackedSoundHeader header;
    header.stored_raw = state.no_compression ? 1 : 0;
    header.sample_rate = DEFAULT_SAMPLE_RATE;
    header.sample_count = input_size - 1;

    if (std::strstr(input_name, SFR_EXTENSION)) {
        read_sfr_header(state, input, input_size, header, notices);
    } else if (std::strstr(input_name, SND_EXTENSION)) {
        read_snd_header(state, input, header);
    } else if (std::strstr(input_name, WAV_EXTENSION)) {
        if (find_wave_format(state, input, input_size)) {
            if (!read_wave_header(state, input, input_size, header, notices)) return 1;
        } else {
            notices.file_type_error = true;
            seek_input(input, 0); // the failed flag stays, as fseek kept a read error on record
        }
    }

    state.sample_count = header.sample_count;
    state.last_sample = SILENT_SAMPLE; // no sample of the body has been read yet
    std::memcpy(header.magic, SOUND_MAGIC, sizeof header.magic);
    std::array<uint8_t, SOUND_HEADER_SIZE> bytes;
    encode_sound_header(header, bytes);
    write_bytes(state, output, bytes.data(), bytes.size());
    return 0;
}

} // namespace zib
