// Decoding with libsndfile from memory, mixing to the mean of the channels, resampling with
// libsoxr and dithering with the sound coder's own dither.
#include "sound_convert.h"

#include "sample_dither.h"

#include <sndfile.h>
#include <soxr.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>

namespace zib {

namespace {

// A packed sound counts its samples in a signed 32-bit field.
constexpr std::size_t MOST_SAMPLES = 0x7FFFFFFF;
constexpr sf_count_t FRAMES_PER_READ = 4096;
constexpr std::size_t RESAMPLED_PER_PIECE = 65536;

// Extensions libsndfile reads that its own format list does not name.
constexpr std::array<std::string_view, 9> EXTRA_EXTENSIONS = {"aif", "aifc", "ogg",  "opus", "mp3",
                                                              "mp2", "svx",  "8svx", "sph"};
// The extensions of zibvox's own rules, and headerless data, which says nothing of its format.
constexpr std::array<std::string_view, 5> NEVER_CONVERTED = {"wav", "snd", "sfr", "sou", "raw"};

// The cast to unsigned char matters: std::tolower is undefined for a negative char, which a byte
// above 127 can be.
std::string lower_case(std::string_view text) {
    std::string lower(text);
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

// Asks the library for its major formats one at a time and compares exactly, so the extension must
// already be lower case. An entry the library cannot describe is passed over.
bool libsndfile_names(const std::string& extension) {
    int count = 0;
    sf_command(nullptr, SFC_GET_FORMAT_MAJOR_COUNT, &count, sizeof count);
    for (int i = 0; i < count; ++i) {
        SF_FORMAT_INFO info{};
        // The command takes the index in `format` and writes the format's code over it, so each
        // round starts from a fresh record.
        info.format = i;
        if (sf_command(nullptr, SFC_GET_FORMAT_MAJOR, &info, sizeof info) == 0 && info.extension &&
            extension == info.extension)
            return true;
    }
    return false;
}

// The file that the five callbacks below present to libsndfile. It borrows the bytes, and `at`
// stays within 0 to `size`: a seek outside is refused and a read stops at the end.
struct MemoryFile {
    const unsigned char* bytes;
    sf_count_t size;
    sf_count_t at;
};

sf_count_t memory_length(void* file) {
    return static_cast<MemoryFile*>(file)->size;
}

sf_count_t memory_seek(sf_count_t offset, int whence, void* context) {
    auto& file = *static_cast<MemoryFile*>(context);
    // Any other `whence` counts from the start. With 100 bytes, SEEK_END and -10 lead to 90, while
    // SEEK_END and +1 give -1 and leave the position alone.
    sf_count_t base = whence == SEEK_CUR ? file.at : whence == SEEK_END ? file.size : 0;
    sf_count_t to = base + offset;
    if (to < 0 || to > file.size) return -1;
    file.at = to;
    return to;
}

sf_count_t memory_read(void* bytes, sf_count_t count, void* context) {
    auto& file = *static_cast<MemoryFile*>(context);
    // A read near the end comes back short: at 90 of 100 bytes, a request for 64 gets 10 and the
    // next gets 0.
    sf_count_t got = std::clamp<sf_count_t>(file.size - file.at, 0, count);
    if (got > 0) std::memcpy(bytes, file.bytes + file.at, static_cast<std::size_t>(got));
    file.at += got;
    return got;
}

// Fills the slot in the callback table; the sound is opened for reading only.
sf_count_t memory_write(const void*, sf_count_t, void*) {
    return 0;
}

sf_count_t memory_tell(void* context) {
    return static_cast<MemoryFile*>(context)->at;
}

// libsndfile's message, as a phrase: "format not recognised".
std::string decoder_problem(SNDFILE* sound) {
    // A null `sound` asks for the error of the last failed open, when there is no handle to ask.
    std::string text = sf_strerror(sound);
    while (!text.empty() && (text.back() == '.' || text.back() == '\n'))
        text.pop_back();
    if (!text.empty())
        text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    return "not a sound that can be decoded: " + text;
}

void tell(const ConvertProgress* progress, double fraction) {
    if (progress && progress->report) progress->report(progress->context, std::min(fraction, 1.0));
}

// The mean of `channels` samples, `step` floats apart, summed in order in double precision: every
// route to a mono sound takes it so, so that equal samples give equal bytes.
float mean_of_channels(const float* first, int channels, std::size_t step) {
    double sum = 0;
    for (int c = 0; c < channels; ++c)
        sum += first[static_cast<std::size_t>(c) * step];
    return static_cast<float>(sum / channels);
}

// Every frame of `sound`, each the mean of its channels; `claimed` is the header's count of
// frames, for the progress alone.
bool read_mono(SNDFILE* sound, int channels, sf_count_t claimed, std::vector<float>& mono,
               std::string& problem, const ConvertProgress* progress) {
    std::vector<float> frames(static_cast<std::size_t>(FRAMES_PER_READ * channels));
    for (;;) {
        sf_count_t got = sf_readf_float(sound, frames.data(), FRAMES_PER_READ);
        if (got <= 0) break;
        for (sf_count_t f = 0; f < got; ++f)
            mono.push_back(mean_of_channels(frames.data() + f * channels, channels, 1));
        if (claimed > 0)
            tell(progress, static_cast<double>(mono.size()) / static_cast<double>(claimed));
        if (mono.size() > MOST_SAMPLES) {
            problem = "too long for a packed sound";
            return false;
        }
    }
    if (sf_error(sound) != SF_ERR_NO_ERROR) {
        problem = decoder_problem(sound);
        return false;
    }
    return true;
}

// Resamples at libsoxr's high quality a piece at a time, each piece dithered as it comes, so
// that no more than a piece of the resampled sound is ever held as floating-point samples;
// `most` is the most samples kept.
bool resample_to_unsigned(const DecodedSound& sound, unsigned rate, std::size_t most,
                          std::vector<unsigned char>& samples, std::string& problem,
                          const ConvertProgress* progress) {
    soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    soxr_error_t error = nullptr;
    soxr_t resampler = soxr_create(sound.rate, rate, 1, &error, &io, &quality, nullptr);
    if (error) {
        problem = std::string("cannot be resampled: ") + error;
        return false;
    }
    std::unique_ptr<soxr, void (*)(soxr_t)> owned(resampler, soxr_delete);
    samples.clear();
    std::vector<float> piece(RESAMPLED_PER_PIECE);
    uint64_t dither = dither_seed();
    std::size_t fed = 0;
    for (;;) {
        // Input in pieces too, then none: the resampler flushes what it holds.
        std::size_t left = sound.mono.size() - fed;
        std::size_t given = std::min<std::size_t>(left, RESAMPLED_PER_PIECE);
        std::size_t taken = 0, made = 0;
        std::size_t room = std::min(piece.size(), most - samples.size());
        error = soxr_process(resampler, given ? sound.mono.data() + fed : nullptr, given, &taken,
                             piece.data(), room, &made);
        if (error) {
            problem = std::string("cannot be resampled: ") + error;
            return false;
        }
        fed += taken;
        if (given)
            tell(progress, static_cast<double>(fed) / static_cast<double>(sound.mono.size()));
        std::size_t at = samples.size();
        samples.resize(at + made);
        dither_piece(piece.data(), made, samples.data() + at, dither);
        if ((given == 0 && made == 0) || samples.size() == most) return true;
    }
}

} // namespace

// The exclusions come first because libsndfile's own list names some of them: "WAV" becomes "wav"
// and is turned down before that list is asked.
bool is_convertible_extension(std::string_view extension) {
    std::string lower = lower_case(extension);
    if (lower.empty()) return false;
    if (std::find(NEVER_CONVERTED.begin(), NEVER_CONVERTED.end(), lower) != NEVER_CONVERTED.end())
        return false;
    if (std::find(EXTRA_EXTENSIONS.begin(), EXTRA_EXTENSIONS.end(), lower) !=
        EXTRA_EXTENSIONS.end())
        return true;
    return libsndfile_names(lower);
}

bool decode_sound(const void* bytes, std::size_t size, DecodedSound& sound, std::string& problem,
                  bool* not_a_sound, std::mutex* opening, const ConvertProgress* progress) {
    MemoryFile file{static_cast<const unsigned char*>(bytes), static_cast<sf_count_t>(size), 0};
    SF_VIRTUAL_IO io{memory_length, memory_seek, memory_read, memory_write, memory_tell};
    SF_INFO info{};
    if (not_a_sound) *not_a_sound = false;
    SNDFILE* decoder = nullptr;
    {
        // Opening and reading the open's error are one step, or a sound decoded in another
        // thread at the same moment gives this one its words.
        std::unique_lock<std::mutex> held;
        if (opening) held = std::unique_lock<std::mutex>(*opening);
        decoder = sf_open_virtual(&io, SFM_READ, &info, &file);
        if (!decoder) problem = decoder_problem(nullptr);
    }
    if (!decoder) {
        if (not_a_sound) *not_a_sound = true;
        return false;
    }
    sound = DecodedSound{};
    // The header's count of frames is only a claim: room for more than one sample a byte of
    // input is taken as the samples come.
    if (info.frames > 0 && info.frames <= static_cast<sf_count_t>(MOST_SAMPLES))
        sound.mono.reserve(std::min(static_cast<std::size_t>(info.frames), size));
    bool read = false;
    if (info.channels < 1 || info.samplerate < 1)
        problem = "not a sound that can be decoded: it has no channels or no rate";
    else
        read = read_mono(decoder, info.channels, info.frames, sound.mono, problem, progress);
    sound.rate = info.samplerate;
    sound.channels = info.channels;
    sf_close(decoder);
    return read;
}

DecodedSound decoded_from_unsigned(const unsigned char* samples, std::size_t count, unsigned rate) {
    DecodedSound sound;
    sound.rate = rate;
    sound.mono.resize(count);
    // 0 becomes -1.0, 128 becomes 0 and 255 becomes 0.9921875.
    for (std::size_t i = 0; i < count; ++i)
        sound.mono[i] = (samples[i] - 128) / 128.0f;
    return sound;
}

DecodedSound decoded_from_channels(const float* planar, std::size_t frames, int channels,
                                   double rate) {
    DecodedSound sound;
    sound.rate = rate;
    sound.channels = channels;
    sound.mono.resize(frames);
    for (std::size_t f = 0; f < frames; ++f)
        sound.mono[f] = mean_of_channels(planar + f, channels, frames);
    return sound;
}

bool convert_to_unsigned(const DecodedSound& sound, unsigned rate,
                         std::vector<unsigned char>& samples, std::string& problem,
                         const ConvertProgress* progress) {
    if (rate < 1 || rate > 0xFFFF || !(sound.rate > 0)) {
        problem = "a rate out of range";
        return false;
    }
    if (sound.rate == rate || sound.mono.empty()) {
        samples.resize(sound.mono.size());
        dither_to_unsigned(sound.mono.data(), sound.mono.size(), samples.data());
        return true;
    }
    double length = std::ceil(static_cast<double>(sound.mono.size()) * (rate / sound.rate));
    if (length > MOST_SAMPLES) {
        problem = "too long for a packed sound at that rate";
        return false;
    }
    return resample_to_unsigned(sound, rate, static_cast<std::size_t>(length) + 1, samples, problem,
                                progress);
}

} // namespace zib
