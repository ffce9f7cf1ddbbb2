// For the page test: encodes a sound file as Opus (NAME.opus) or MP3 (NAME.mp3) with the machine's
// libsndfile, which sox cannot write: encode_sound INPUT OUTPUT.
#include <sndfile.h>

#include <cstdio>
#include <cstring>
#include <vector>

// Copies the audio of one sound file into another, choosing the output encoding from the output
// name: a last extension of exactly ".mp3" gives MP3, any other name Opus in Ogg. The sample rate
// and channel count come from the input. It returns 2 for wrong usage, 1 when libsndfile fails and
// 0 on success.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: encode_sound INPUT OUTPUT.opus|OUTPUT.mp3\n");
        return 2;
    }
    SF_INFO in_info{};
    SNDFILE* in = sf_open(argv[1], SFM_READ, &in_info);
    if (!in) {
        std::fprintf(stderr, "%s: %s\n", argv[1], sf_strerror(nullptr));
        return 1;
    }
    const char* dot = std::strrchr(argv[2], '.');
    SF_INFO out_info{};
    out_info.samplerate = in_info.samplerate;
    out_info.channels = in_info.channels;
    out_info.format = dot && std::strcmp(dot, ".mp3") == 0
                          ? SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III
                          : SF_FORMAT_OGG | SF_FORMAT_OPUS;
    SNDFILE* out = sf_open(argv[2], SFM_WRITE, &out_info);
    if (!out) {
        std::fprintf(stderr, "%s: %s\n", argv[2], sf_strerror(nullptr));
        return 1;
    }
    std::vector<float> frames(4096 * static_cast<std::size_t>(in_info.channels));
    // Counts here are frames, not floats: for stereo, 4096 frames fill all 8192 floats of the
    // buffer. The last block may be shorter, so exactly `got` frames are written.
    for (sf_count_t got; (got = sf_readf_float(in, frames.data(), 4096)) > 0;)
        if (sf_writef_float(out, frames.data(), got) != got) {
            std::fprintf(stderr, "%s: %s\n", argv[2], sf_strerror(out));
            return 1;
        }
    sf_close(in);
    return sf_close(out) == 0 ? 0 : 1;
}
