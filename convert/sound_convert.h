// Sounds of any format libsndfile reads, turned into what a packed sound holds: decoded, mixed
// to mono, resampled with libsoxr and dithered to unsigned 8-bit samples by the sound coder.
#pragma once

#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace zib {

struct DecodedSound {
    std::vector<float> mono; // the mean of the channels, full scale -1.0 to 1.0
    double rate = 0;         // its own rate in Hz, which may not fit a packed sound
    int channels = 1;        // how many channels the mean was taken of
};

// How far a long decoding or resampling has got, told now and then as a fraction from 0 to 1:
// the page shows it while a sound is converted.
struct ConvertProgress {
    void (*report)(void* context, double fraction) = nullptr;
    void* context = nullptr;
};

// Whether a name with this extension (without the dot, in any case) is a sound to decode: one
// libsndfile reads, but never the extensions that zibvox's own rules take (wav, snd, sfr, sou),
// nor headerless data.
bool is_convertible_extension(std::string_view extension);

// Decodes a whole sound file held in memory. On failure returns false, with `problem` a short
// lower-case phrase, and `*not_a_sound` (when given) set when libsndfile does not take the bytes
// as a sound of any format it knows.
// libsndfile keeps the error of a failed open in one variable for the whole process: callers
// that decode in several threads at once share one `opening` lock, held across the open and the
// reading of that error; one that decodes on one thread may give none.
bool decode_sound(const void* bytes, std::size_t size, DecodedSound& sound, std::string& problem,
                  bool* not_a_sound = nullptr, std::mutex* opening = nullptr,
                  const ConvertProgress* progress = nullptr);

// Unsigned 8-bit samples, as zibvox reads them, at `rate`.
DecodedSound decoded_from_unsigned(const unsigned char* samples, std::size_t count, unsigned rate);

// `frames` frames of `channels` (1 or more) floating-point channels one after another, each
// channel whole before the next, at `rate` (what a browser decodes): mixed to their mean as a
// decoded sound's channels are.
DecodedSound decoded_from_channels(const float* planar, std::size_t frames, int channels,
                                   double rate);

// Resamples to `rate` (1 to 65535; nothing is done when the sound is at that rate already) at
// libsoxr's high quality, then dithers to unsigned 8-bit samples. On failure returns false with
// `problem` set.
bool convert_to_unsigned(const DecodedSound& sound, unsigned rate,
                         std::vector<unsigned char>& samples, std::string& problem,
                         const ConvertProgress* progress = nullptr);

} // namespace zib
