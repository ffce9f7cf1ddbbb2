// Packed sounds through the library: samples packed as zibvox packs headerless samples, and
// whole input files packed by zibvox's own rules, from a buffer or from the caller's callbacks.
#include "api_support.h"
#include "nibble_coder.h"
#include "sample_dither.h"
#include "sound_header.h"
#include "sound_input.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

namespace zib::api {

namespace {

bool rate_fits(unsigned sample_rate) {
    return sample_rate >= 1 && sample_rate <= 0xFFFF;
}

bool write_header(ByteSink& sink, bool stored, unsigned sample_rate, std::size_t sample_count) {
    PackedSoundHeader header;
    header.stored_raw = stored ? 1 : 0;
    header.sample_rate = static_cast<uint16_t>(sample_rate);
    header.sample_count = static_cast<int32_t>(sample_count);
    std::memcpy(header.magic, SOUND_MAGIC, sizeof header.magic);
    std::array<uint8_t, SOUND_HEADER_SIZE> bytes;
    encode_sound_header(header, bytes);
    return write_all(sink, bytes.data(), bytes.size());
}

// The header and the body of `sample_count` samples from `source`, coded or stored, as zibvox
// writes them behind a header of its own; the packer state tells how the reading went.
void pack_samples(SoundPackState& state, SoundReader& input, ByteSink& sink, bool stored,
                  unsigned sample_rate, std::size_t sample_count) {
    if (!write_header(sink, stored, sample_rate, sample_count)) {
        state.output_failed = true;
        return;
    }
    if (sample_count == 0) return; // an empty body, and no sample read beyond it
    state.no_compression = stored ? 1 : 0;
    state.sample_count = static_cast<int32_t>(sample_count);
    state.last_sample = SILENT_SAMPLE;
    if (stored)
        copy_samples(state, input, sink);
    else
        delta_encode(state, input, sink);
}

int reading_status(const SoundPackState& state) {
    if (state.input_failed) return ZIB_READ_FAILED;
    if (state.input_short) return ZIB_INPUT_SHORT;
    if (state.output_failed) return ZIB_WRITE_FAILED;
    return ZIB_OK;
}

struct SoundCall {
    SoundPackState pack;
    SoundReader input;
};

// Packs the samples in memory into the caller's buffer once, as coded or stored.
int pack_samples_into(const unsigned char* samples, std::size_t sample_count, unsigned sample_rate,
                      bool stored, MemorySink& out) {
    auto call = new_state<SoundCall>();
    if (!call) return ZIB_NO_MEMORY;
    MemorySource in{samples, sample_count, 0};
    start_reader(call->input, memory_source(in));
    out.length = 0;
    ByteSink sink = memory_sink(out);
    pack_samples(call->pack, call->input, sink, stored, sample_rate, sample_count);
    return reading_status(call->pack);
}

int refusal_status(WaveRefusal refusal) {
    switch (refusal) {
    case WaveRefusal::format_tag:
        return ZIB_WAVE_FORMAT;
    case WaveRefusal::channels:
        return ZIB_WAVE_CHANNELS;
    case WaveRefusal::bits_per_sample:
    case WaveRefusal::none:
        break;
    }
    return ZIB_WAVE_BITS;
}

zib_notice notice_of(const SoundNotices& notices) {
    zib_notice notice{};
    if (notices.file_type_error) notice.notice = ZIB_NOTICE_NOT_WAVE;
    if (notices.count_cut) {
        notice.notice = ZIB_NOTICE_DATA_ENDS;
        notice.present = notices.count_present;
        notice.promised = notices.count_promised;
    }
    return notice;
}

// One pass of zibvox over an input file in memory: the header by zibvox's rules, then the body,
// coded or stored; *stored_size is what the stored packed sound of the same input comes to.
int zibvox_pass(const std::string& name, const uint8_t* input, std::size_t input_size, bool stored,
                MemorySink& out, std::size_t& stored_size, zib_notice& notice) {
    auto call = new_state<SoundCall>();
    if (!call) return ZIB_NO_MEMORY;
    SoundPackState& state = call->pack;
    state.no_compression = stored ? 1 : 0;
    MemorySource in{input, input_size, 0};
    start_reader(call->input, memory_source(in));
    out.length = 0;
    ByteSink sink = memory_sink(out);
    SoundNotices notices;
    bool refused = write_sound_header(state, call->input, sink, name.c_str(),
                                      static_cast<int32_t>(input_size), notices) != 0;
    notice = notice_of(notices);
    if (refused) return refusal_status(notices.refusal);
    // An empty headerless input gives a count of -1, and an empty body.
    stored_size = SOUND_HEADER_SIZE + static_cast<std::size_t>(std::max(state.sample_count, 0));
    if (state.no_compression)
        copy_samples(state, call->input, sink);
    else
        delta_encode(state, call->input, sink);
    return reading_status(state);
}

// The body words as each call has taken them since 1.1: to zib_sound_pack, 2 was the smaller
// body before that got a value of its own; to zib_zibvox_pack, 2 was zibvox -m's flag, which
// ZIB_BODY_FALLBACK (3: -m with -n, as -m wins) names too. Any other word is -1.
int sound_body(int body) {
    if (body == ZIB_BODY_CODED || body == ZIB_BODY_STORED || body == ZIB_BODY_SMALLER) return body;
    return body == 2 ? ZIB_BODY_SMALLER : -1;
}

int zibvox_body(int body) {
    if (body == ZIB_BODY_CODED || body == ZIB_BODY_STORED || body == ZIB_BODY_SMALLER ||
        body == ZIB_BODY_FALLBACK)
        return body;
    return body == 2 ? ZIB_BODY_FALLBACK : -1;
}

// Whether the coded packed sound of `coded_size` bytes gives way to the stored one.
bool stored_wins(int body, std::size_t coded_size, std::size_t stored_size,
                 std::size_t input_size) {
    switch (body) {
    case ZIB_BODY_SMALLER:
        return coded_size > stored_size; // the coded one stays on a tie
    case ZIB_BODY_FALLBACK:
        return coded_size > input_size; // zibvox -m: the packed file outgrew its input
    default:
        return false;
    }
}

} // namespace

} // namespace zib::api

// The calls of zib.h stay global, as C sees them.
using namespace zib;
using namespace zib::api;

size_t zib_sound_bound(size_t sample_count) {
    // At worst every sample after the first is escaped: three positions, half a byte each.
    if (sample_count > (SIZE_MAX - SOUND_HEADER_SIZE) / 2) return SIZE_MAX;
    return SOUND_HEADER_SIZE + sample_count + (sample_count + 1) / 2;
}

int zib_sound_pack(const unsigned char* samples, size_t sample_count, unsigned sample_rate,
                   int body, void* packed, size_t capacity, size_t* packed_size) {
    body = sound_body(body);
    if ((!samples && sample_count) || (!packed && capacity) || !packed_size ||
        !rate_fits(sample_rate) || body < 0)
        return ZIB_BAD_ARGUMENT;
    if (sample_count >= SIZE_LIMIT) return ZIB_TOO_LARGE;
    MemorySink out{static_cast<uint8_t*>(packed), capacity, 0};
    int status =
        pack_samples_into(samples, sample_count, sample_rate, body == ZIB_BODY_STORED, out);
    // The stored sound's size is known without packing it: the coded one stays on a tie.
    if (status == ZIB_OK && body == ZIB_BODY_SMALLER &&
        out.length > SOUND_HEADER_SIZE + sample_count)
        status = pack_samples_into(samples, sample_count, sample_rate, true, out);
    if (status != ZIB_OK) return status;
    return finish_buffer(out, packed_size);
}

int zib_zibvox_pack_detailed(const char* name, const void* input, size_t input_size, int body,
                             void* packed, size_t capacity, size_t* packed_size,
                             zib_notice* notice) {
    zib_notice said{};
    if (notice) *notice = said;
    body = zibvox_body(body);
    if (!name || (!input && input_size) || (!packed && capacity) || !packed_size || body < 0)
        return ZIB_BAD_ARGUMENT;
    if (input_size >= SIZE_LIMIT) return ZIB_TOO_LARGE;
    // zibvox tells the kind from its upper-cased command-line name (the ASCII letters only).
    std::string upper;
    try {
        upper = name;
    } catch (const std::bad_alloc&) {
        return ZIB_NO_MEMORY; // nothing may be thrown through a C call
    }
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    const auto* bytes = static_cast<const uint8_t*>(input);
    MemorySink out{static_cast<uint8_t*>(packed), capacity, 0};
    std::size_t stored_size = 0;
    int status =
        zibvox_pass(upper, bytes, input_size, body == ZIB_BODY_STORED, out, stored_size, said);
    if (status == ZIB_OK && stored_wins(body, out.length, stored_size, input_size))
        status = zibvox_pass(upper, bytes, input_size, true, out, stored_size, said);
    if (notice) *notice = said;
    if (status != ZIB_OK) return status;
    return finish_buffer(out, packed_size);
}

int zib_zibvox_pack(const char* name, const void* input, size_t input_size, int body, void* packed,
                    size_t capacity, size_t* packed_size) {
    return zib_zibvox_pack_detailed(name, input, input_size, body, packed, capacity, packed_size,
                                    nullptr);
}

size_t zib_notice_text(const zib_notice* notice, char* text, size_t size) {
    if (notice && notice->notice == ZIB_NOTICE_NOT_WAVE)
        return copy_text("FILE TYPE ERROR: no RIFF WAVE signature, packed as headerless samples",
                         text, size);
    char whole[128] = "";
    if (notice && notice->notice == ZIB_NOTICE_DATA_ENDS)
        std::snprintf(whole, sizeof whole, "Sound data ends after %lld of %lld samples.",
                      notice->present, notice->promised);
    return copy_text(whole, text, size);
}

int zib_sound_pack_stream(zib_read_fn read, void* read_context, size_t sample_count,
                          unsigned sample_rate, int body, zib_write_fn write, void* write_context) {
    if (!read || !write || !rate_fits(sample_rate) ||
        (body != ZIB_BODY_CODED && body != ZIB_BODY_STORED))
        return ZIB_BAD_ARGUMENT;
    if (sample_count >= SIZE_LIMIT) return ZIB_TOO_LARGE;
    auto call = new_state<SoundCall>();
    if (!call) return ZIB_NO_MEMORY;
    CallbackSource in{read, read_context};
    CallbackSink out{write, write_context};
    start_reader(call->input, callback_source(in));
    ByteSink sink = callback_sink(out);
    pack_samples(call->pack, call->input, sink, body == ZIB_BODY_STORED, sample_rate, sample_count);
    return reading_status(call->pack);
}

int zib_samples_from_float(const float* input, size_t count, unsigned char* samples) {
    if (count == 0) return ZIB_OK;
    if (!input || !samples) return ZIB_BAD_ARGUMENT;
    zib::dither_to_unsigned(input, count, samples);
    return ZIB_OK;
}
