// The page's conversion module: zib's sound conversion (convert/) in WebAssembly, with libsndfile,
// its codec libraries and libsoxr, behind a few C calls that the worker makes through the heap.
// It loads only when a sound first needs converting.
#include "sound_convert.h"

#include <emscripten.h>

#include <cerrno>
#include <cstddef>
#include <new>
#include <string>
#include <vector>

namespace {

// One sound on its way: decoded once, then converted to the rate asked for.
struct PageSound {
    zib::DecodedSound sound;
    std::vector<unsigned char> samples;
    std::string problem;
    bool not_a_sound = false;
};

// How far a step has got, handed to the module's onProgress (set by the worker) when there is
// one. A call into JavaScript rather than a function pointer from it: the module emulates casts
// of function pointers, which libsoxr makes, and a pointer made in JavaScript cannot be called so.
EM_JS(void, report_progress, (double fraction), {
    if (Module["onProgress"]) Module["onProgress"](fraction);
});

void report_to(void*, double fraction) {
    report_progress(fraction);
}

zib::ConvertProgress progress_of() {
    zib::ConvertProgress progress;
    progress.report = report_to;
    return progress;
}

} // namespace

extern "C" {

// The module has no file system: every byte comes through the heap. libsndfile still looks for a
// Mac resource fork beside a sound it cannot place (by a path made from its empty name), and the
// stubs of a build without a file system would open one and take an MP3 for a Sound Designer II
// file: here, as on a system without such a file, no name opens.
int open(const char*, int, ...) {
    errno = ENOENT;
    return -1;
}

// A new sound: decoded from `size` bytes by libsndfile, telling the progress as it goes. Null
// only when no memory can be had; convert_status says how the decoding went.
PageSound* convert_decode(const unsigned char* bytes, std::size_t size) {
    auto* page = new (std::nothrow) PageSound;
    if (!page) return nullptr;
    zib::ConvertProgress progress = progress_of();
    if (!zib::decode_sound(bytes, size, page->sound, page->problem, &page->not_a_sound, nullptr,
                           &progress))
        page->sound = zib::DecodedSound{};
    return page;
}

// A new sound from unsigned 8-bit samples at `rate` (a packed sound's, to convert to another
// rate), or from `frames` frames of `channels` floating-point channels one after another at
// `rate` (what a browser decoded): mixed to their mean as a decoded sound is.
PageSound* convert_from_unsigned(const unsigned char* samples, std::size_t count, unsigned rate) {
    auto* page = new (std::nothrow) PageSound;
    if (page) page->sound = zib::decoded_from_unsigned(samples, count, rate);
    return page;
}

PageSound* convert_from_channels(const float* planar, std::size_t frames, int channels,
                                 double rate) {
    auto* page = new (std::nothrow) PageSound;
    if (page && channels >= 1)
        page->sound = zib::decoded_from_channels(planar, frames, channels, rate);
    return page;
}

// 0 when the sound was decoded, 1 when it could not be (convert_problem says why), 2 when
// libsndfile does not take the bytes as a sound of any format it knows.
int convert_status(const PageSound* page) {
    if (page->not_a_sound) return 2;
    return page->problem.empty() ? 0 : 1;
}

const char* convert_problem(const PageSound* page) {
    return page->problem.c_str();
}

double convert_source_rate(const PageSound* page) {
    return page->sound.rate;
}

int convert_channels(const PageSound* page) {
    return page->sound.channels;
}

std::size_t convert_frames(const PageSound* page) {
    return page->sound.mono.size();
}

// The decoded sound's mono samples, until convert_to_rate frees them.
const float* convert_mono(const PageSound* page) {
    return page->sound.mono.data();
}

// Resamples to `rate` and dithers to unsigned 8-bit samples, as zib does: 0 and the samples in
// convert_samples, or 1 with convert_problem set.
int convert_to_rate(PageSound* page, unsigned rate) {
    zib::ConvertProgress progress = progress_of();
    page->problem.clear();
    if (!zib::convert_to_unsigned(page->sound, rate, page->samples, page->problem, &progress))
        return 1;
    // The floating-point sound is no longer needed.
    page->sound.mono = std::vector<float>();
    return 0;
}

const unsigned char* convert_samples(const PageSound* page) {
    return page->samples.data();
}

std::size_t convert_sample_count(const PageSound* page) {
    return page->samples.size();
}

void convert_free(PageSound* page) {
    delete page;
}

} // extern "C"
