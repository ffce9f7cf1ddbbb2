// Sounds in the formats of today's editors, made with sox, decoded, mixed to mono, resampled and
// dithered: each must come out as the sine that went in, at its level, with little noise.
#include "program_harness.h"
#include "sound_convert.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>

namespace {

const std::string SOX = SOX_PATH;

// A one-second sine of 440 Hz at half of full scale in the left channel, made by sox with these
// output options into `name`; with `silent_right`, the right channel holds silence.
Bytes sine_file(const Folder& folder, const std::string& name,
                const std::vector<std::string>& options, bool silent_right = false) {
    std::vector<std::string> args = {"-R", "-n", "-r", "44100", "-c", "2"};
    args.insert(args.end(), options.begin(), options.end());
    args.insert(args.end(), {name, "synth", "1", "sine", "440", "vol", "0.5"});
    if (silent_right) args.insert(args.end(), {"remix", "1", "0"});
    Ran made = folder.run(SOX, args);
    EXPECT_EQ(made.status, 0) << made.err;
    return folder.get(name);
}

struct SineFit {
    double amplitude = 0;       // in steps of the 8-bit samples
    double centre = 0;          // the level of silence
    double signal_to_noise = 0; // in dB, of the fitted sine against what is left over
};

// The least-squares sine of `frequency` through the samples, leaving out the resampler's first
// and last few hundred.
SineFit fit_sine(const std::vector<unsigned char>& samples, double frequency, double rate) {
    const std::size_t edge = 300;
    double s = 0, c = 0, ss = 0, cc = 0, sum = 0, n = 0;
    std::vector<double> sines, cosines;
    for (std::size_t i = edge; i + edge < samples.size(); ++i) {
        double phase = 2 * std::numbers::pi * frequency * static_cast<double>(i) / rate;
        sines.push_back(std::sin(phase));
        cosines.push_back(std::cos(phase));
    }
    // Over whole periods the three functions are near enough orthogonal to fit one by one.
    for (std::size_t k = 0; k < sines.size(); ++k) {
        double y = samples[edge + k];
        s += y * sines[k];
        c += y * cosines[k];
        ss += sines[k] * sines[k];
        cc += cosines[k] * cosines[k];
        sum += y;
        ++n;
    }
    SineFit fit;
    double a = s / ss, b = c / cc;
    fit.centre = sum / n;
    fit.amplitude = std::hypot(a, b);
    double signal = 0, noise = 0;
    for (std::size_t k = 0; k < sines.size(); ++k) {
        double ideal = fit.centre + a * sines[k] + b * cosines[k];
        double error = samples[edge + k] - ideal;
        signal += (ideal - fit.centre) * (ideal - fit.centre);
        noise += error * error;
    }
    fit.signal_to_noise = 10 * std::log10(signal / noise);
    return fit;
}

// A sine at half of full scale, dithered to 8 bits, has 39 dB against the dither's and the
// rounding's noise; the lossy codings lose a little of that.
struct Format {
    const char* label;
    const char* name;
    std::vector<std::string> options;
};

TEST(SoundConvert, EveryFormatComesOutAsTheSineThatWentIn) {
    SKIP_ON_WINDOWS("sox to make its sounds (the byte-identity test converts WAV, AIFF and AU)");
    const std::vector<Format> formats = {
        {"16-bit WAV", "sine16.wav", {"-b", "16"}},
        {"24-bit WAV", "sine24.wav", {"-b", "24"}},
        {"float WAV", "float.wav", {"-e", "floating-point", "-b", "32"}},
        {"mu-law WAV", "mulaw.wav", {"-e", "mu-law", "-b", "8"}},
        {"8-bit stereo WAV", "sine8.wav", {"-b", "8"}},
        {"FLAC", "sine.flac", {"-b", "16"}},
        {"Ogg Vorbis", "sine.ogg", {}},
        {"AIFF", "sine.aiff", {"-b", "16"}},
    };
    Folder folder;
    for (const Format& format : formats) {
        SCOPED_TRACE(format.label);
        Bytes file = sine_file(folder, format.name, format.options);
        zib::DecodedSound sound;
        std::string problem;
        ASSERT_TRUE(zib::decode_sound(file.data(), file.size(), sound, problem)) << problem;
        EXPECT_EQ(sound.rate, 44100);
        EXPECT_NEAR(static_cast<double>(sound.mono.size()), 44100, 2000);

        std::vector<unsigned char> samples;
        ASSERT_TRUE(zib::convert_to_unsigned(sound, 11025, samples, problem)) << problem;
        EXPECT_NEAR(static_cast<double>(samples.size()),
                    static_cast<double>(sound.mono.size()) / 4.0, 2);
        SineFit fit = fit_sine(samples, 440, 11025);
        EXPECT_NEAR(fit.amplitude, 64, 2.5);
        EXPECT_NEAR(fit.centre, 128, 0.5);
        EXPECT_GE(fit.signal_to_noise, 35);
    }
}

TEST(SoundConvert, ChannelsAreMixedToTheirMeanAndTheSameSoundGivesTheSameBytes) {
    SKIP_ON_WINDOWS("sox to make its sounds (the byte-identity test converts WAV, AIFF and AU)");
    Folder folder;
    Bytes file = sine_file(folder, "left.wav", {"-b", "16"}, true);
    zib::DecodedSound sound;
    std::string problem;
    ASSERT_TRUE(zib::decode_sound(file.data(), file.size(), sound, problem)) << problem;
    std::vector<unsigned char> first, second;
    ASSERT_TRUE(zib::convert_to_unsigned(sound, 44100, first, problem));
    ASSERT_TRUE(zib::convert_to_unsigned(sound, 44100, second, problem));
    EXPECT_EQ(first.size(), 44100u); // at its own rate: nothing resampled
    EXPECT_EQ(first, second);
    EXPECT_NEAR(fit_sine(first, 440, 44100).amplitude, 32, 1.5); // half of the left channel's
}

// A WAV file of 32-bit floating-point frames, the channels of each frame side by side.
Bytes float_wav(const std::vector<float>& interleaved, int channels, unsigned rate) {
    Bytes file;
    auto put = [&file](std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            file.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    };
    auto tag = [&file](const char* name) { file.insert(file.end(), name, name + 4); };
    std::uint32_t data = static_cast<std::uint32_t>(interleaved.size() * 4);
    tag("RIFF");
    put(4 + 26 + 8 + data, 4);
    tag("WAVE");
    tag("fmt ");
    put(18, 4);
    put(3, 2); // IEEE floating point
    put(static_cast<std::uint32_t>(channels), 2);
    put(rate, 4);
    put(rate * 4 * static_cast<std::uint32_t>(channels), 4);
    put(4 * static_cast<std::uint32_t>(channels), 2);
    put(32, 2);
    put(0, 2);
    tag("data");
    put(data, 4);
    for (float sample : interleaved) {
        std::uint32_t bits;
        std::memcpy(&bits, &sample, 4);
        put(bits, 4);
    }
    return file;
}

// The page hands over what the browser decoded, each channel whole: its mean must be, to the
// bit, the one a decoded file of the same frames gives, or equal sounds would pack unequally.
TEST(SoundConvert, ChannelsOneAfterAnotherMixAsADecodedFilesDo) {
    const int channels = 3;
    const std::size_t frames = 500;
    std::vector<float> interleaved(frames * channels), planar(frames * channels);
    std::uint32_t x = 12345;
    for (std::size_t f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c) {
            x = x * 1103515245u + 12345u;
            float sample = static_cast<float>(x >> 8) / 8388608.0f - 1.0f;
            interleaved[f * channels + static_cast<std::size_t>(c)] = sample;
            planar[static_cast<std::size_t>(c) * frames + f] = sample;
        }
    Bytes file = float_wav(interleaved, channels, 8000);
    zib::DecodedSound decoded;
    std::string problem;
    ASSERT_TRUE(zib::decode_sound(file.data(), file.size(), decoded, problem)) << problem;
    zib::DecodedSound handed = zib::decoded_from_channels(planar.data(), frames, channels, 8000);
    EXPECT_EQ(handed.rate, decoded.rate);
    EXPECT_EQ(handed.channels, channels);
    EXPECT_EQ(decoded.channels, channels);
    ASSERT_EQ(handed.mono.size(), frames);
    EXPECT_EQ(std::memcmp(handed.mono.data(), decoded.mono.data(), frames * sizeof(float)), 0);
}

// What a long conversion tells as it goes: fractions that never fall, through decoding and then
// through resampling, each ending at the whole; and the same bytes as without being told.
TEST(SoundConvert, ProgressRisesThroughDecodingAndResamplingToTheWhole) {
    SKIP_ON_WINDOWS("sox to make its sounds (the byte-identity test converts WAV, AIFF and AU)");
    Folder folder;
    Bytes file = sine_file(folder, "stereo.wav", {"-b", "16"}, true);
    std::vector<double> told;
    zib::ConvertProgress progress;
    progress.report = [](void* context, double fraction) {
        static_cast<std::vector<double>*>(context)->push_back(fraction);
    };
    progress.context = &told;
    zib::DecodedSound sound;
    std::string problem;
    ASSERT_TRUE(
        zib::decode_sound(file.data(), file.size(), sound, problem, nullptr, nullptr, &progress))
        << problem;
    EXPECT_EQ(sound.channels, 2);
    std::vector<double> decoding = told;
    told.clear();
    std::vector<unsigned char> samples, untold;
    ASSERT_TRUE(zib::convert_to_unsigned(sound, 11025, samples, problem, &progress)) << problem;
    ASSERT_TRUE(zib::convert_to_unsigned(sound, 11025, untold, problem)) << problem;
    EXPECT_EQ(samples, untold);
    ASSERT_GE(decoding.size(), 3u); // 44100 frames, read 4096 at a time
    for (const std::vector<double>* step : {&decoding, &told}) {
        ASSERT_FALSE(step->empty());
        EXPECT_TRUE(std::is_sorted(step->begin(), step->end()));
        EXPECT_GT(step->front(), 0);
        EXPECT_DOUBLE_EQ(step->back(), 1.0);
    }
}

TEST(SoundConvert, UnsignedSamplesResampleToAnotherRate) {
    std::vector<unsigned char> square(8000);
    for (std::size_t i = 0; i < square.size(); ++i)
        square[i] = static_cast<unsigned char>(
            128 + 64 * std::sin(2 * std::numbers::pi * static_cast<double>(i) / 40));
    zib::DecodedSound sound = zib::decoded_from_unsigned(square.data(), square.size(), 8000);
    EXPECT_EQ(sound.rate, 8000);
    EXPECT_FLOAT_EQ(sound.mono[0], 0.0f);
    std::vector<unsigned char> samples;
    std::string problem;
    ASSERT_TRUE(zib::convert_to_unsigned(sound, 22050, samples, problem)) << problem;
    EXPECT_NEAR(static_cast<double>(samples.size()), 8000 * 22050 / 8000.0, 2);
    SineFit fit = fit_sine(samples, 200, 22050);
    EXPECT_NEAR(fit.amplitude, 64, 2);
    EXPECT_GE(fit.signal_to_noise, 35);
}

TEST(SoundConvert, RefusesWhatItCannotDecodeOrRatesOutOfRange) {
    const Bytes not_sound = noise(3000, 5);
    zib::DecodedSound sound;
    std::string problem;
    EXPECT_FALSE(zib::decode_sound(not_sound.data(), not_sound.size(), sound, problem));
    EXPECT_EQ(problem.rfind("not a sound that can be decoded: ", 0), 0u) << problem;
    EXPECT_FALSE(zib::decode_sound(nullptr, 0, sound, problem));

    sound = zib::decoded_from_unsigned(not_sound.data(), 100, 8000);
    std::vector<unsigned char> samples;
    for (unsigned rate : {0u, 65536u}) {
        problem.clear();
        EXPECT_FALSE(zib::convert_to_unsigned(sound, rate, samples, problem)) << rate;
        EXPECT_FALSE(problem.empty());
    }
    EXPECT_TRUE(zib::convert_to_unsigned(sound, 65535, samples, problem)) << problem;
}

// A cut Ogg Vorbis file gets a reason, and the decoder's own memory on that road (the Vorbis
// library keeps some) does not hide the sanitizer run's view of ours.
TEST(SoundConvert, ACutOggVorbisFileIsRefusedWithAReason) {
    SKIP_ON_WINDOWS("sox to make its sounds (the byte-identity test converts WAV, AIFF and AU)");
    Folder folder;
    Bytes whole = sine_file(folder, "sine.ogg", {});
    for (std::size_t kept : {std::size_t{4000}, whole.size() / 2}) {
        SCOPED_TRACE(kept);
        Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(kept));
        zib::DecodedSound sound;
        std::string problem;
        EXPECT_FALSE(zib::decode_sound(cut.data(), cut.size(), sound, problem));
        EXPECT_EQ(problem.rfind("not a sound that can be decoded: ", 0), 0u) << problem;
    }
}

TEST(SoundConvert, ExtensionsToConvertAreTheDecodersButNeverZibvoxs) {
    const std::pair<const char*, bool> cases[] = {
        {"flac", true}, {"FLAC", true}, {"ogg", true},  {"Aif", true},  {"aiff", true},
        {"opus", true}, {"mp3", true},  {"MP3", true},  {"au", true},   {"w64", true},
        {"wav", false}, {"WAV", false}, {"snd", false}, {"SFR", false}, {"sou", false},
        {"raw", false}, {"txt", false}, {"", false},
    };
    for (const auto& [extension, convertible] : cases)
        EXPECT_EQ(zib::is_convertible_extension(extension), convertible) << extension;
}

} // namespace
