// Small RIFF WAVE files built in the tests, standard or with extra chunks and longer format
// chunks, and the other input headers.
#pragma once

#include "stream_fixture.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>

inline void append16(Bytes& bytes, uint16_t value) {
    bytes.push_back(static_cast<uint8_t>(value));
    bytes.push_back(static_cast<uint8_t>(value >> 8));
}

inline void append32(Bytes& bytes, uint32_t value) {
    append16(bytes, static_cast<uint16_t>(value));
    append16(bytes, static_cast<uint16_t>(value >> 16));
}

inline void append_text(Bytes& bytes, const std::string& text) {
    bytes.insert(bytes.end(), text.begin(), text.end());
}

inline void append_chunk(Bytes& bytes, const std::string& tag, const Bytes& content) {
    append_text(bytes, tag);
    append32(bytes, static_cast<uint32_t>(content.size()));
    bytes.insert(bytes.end(), content.begin(), content.end());
    if (content.size() % 2) bytes.push_back(0); // RIFF pads a chunk of odd length
}

struct WaveFormat {
    uint16_t format_tag = 1;
    uint16_t channels = 1;
    uint32_t sample_rate = 22050;
    uint16_t bits_per_sample = 8;
    Bytes extra; // format chunk bytes behind the 16-byte record (cbSize and more)
};

inline WaveFormat wave_format(uint16_t format_tag = 1, uint16_t channels = 1,
                              uint32_t sample_rate = 22050, uint16_t bits_per_sample = 8,
                              Bytes extra = {}) {
    return WaveFormat{format_tag, channels, sample_rate, bits_per_sample, std::move(extra)};
}

inline Bytes format_content(const WaveFormat& format) {
    Bytes record;
    append16(record, format.format_tag);
    append16(record, format.channels);
    append32(record, format.sample_rate);
    append32(record, format.sample_rate);
    append16(record, 1);
    append16(record, format.bits_per_sample);
    record.insert(record.end(), format.extra.begin(), format.extra.end());
    return record;
}

// "RIFF" size "WAVE", the format chunk, then `chunks` (already laid out) and the data chunk.
inline Bytes wave_file(const WaveFormat& format, const Bytes& samples, const Bytes& chunks = {}) {
    Bytes body;
    append_text(body, "WAVE");
    append_chunk(body, "fmt ", format_content(format));
    body.insert(body.end(), chunks.begin(), chunks.end());
    append_chunk(body, "data", samples);
    Bytes file;
    append_text(file, "RIFF");
    append32(file, static_cast<uint32_t>(body.size()));
    file.insert(file.end(), body.begin(), body.end());
    return file;
}

// The same file with its last data chunk's length set to `length`, whatever the chunk holds.
inline Bytes with_data_length(Bytes file, uint32_t length) {
    const std::string tag = "data";
    auto at = std::find_end(file.begin(), file.end(), tag.begin(), tag.end());
    if (file.end() - at >= 8) {
        for (int i = 0; i < 4; ++i)
            at[4 + i] = static_cast<uint8_t>(length >> (8 * i));
    }
    return file;
}

inline Bytes list_chunk() {
    Bytes chunk;
    Bytes info;
    append_text(info, "INFOISFT");
    append32(info, 5);
    append_text(info, "zib!");
    info.push_back(0); // odd total: the chunk is padded
    append_chunk(chunk, "LIST", info);
    return chunk;
}

inline Bytes sfr_file(uint16_t rate_word, uint32_t sample_count, const Bytes& samples) {
    Bytes file;
    append32(file, 0xAAAAAAAA);
    append16(file, 0xAAAA);
    append16(file, rate_word);
    append32(file, 0xBBBBBBBB);
    append16(file, 0xBBBB);
    append32(file, sample_count);
    file.insert(file.end(), samples.begin(), samples.end());
    return file;
}

inline Bytes snd_file(uint16_t rate_word, const Bytes& samples) {
    Bytes file;
    append16(file, 0xCCCC);
    append16(file, rate_word);
    append32(file, 0xDDDDDDDD);
    file.insert(file.end(), samples.begin(), samples.end());
    return file;
}
