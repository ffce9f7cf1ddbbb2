// Converted sounds: the conversion's samples, packed with the body the command line chose.
#include "sound_jobs.h"

#include "sound_convert.h"

#include <zib.h>

#include <cmath>

namespace zib {

namespace {

// Shared last step of pack_converted and repack_at_rate. `packed` is output only and is
// overwritten, so whatever the caller still needs from it must be read out beforehand.
bool convert_and_pack(const DecodedSound& sound, unsigned rate, const ZibOptions& options,
                      Bytes& packed, std::string& problem) {
    Bytes samples;
    if (!convert_to_unsigned(sound, rate, samples, problem)) return false;
    // Sized for the worst case first, then cut to the `size` that the packer reports.
    packed.resize(zib_sound_bound(samples.size()));
    std::size_t size = 0;
    int status = zib_sound_pack(samples.data(), samples.size(), rate, body_of(options.body),
                                packed.data(), packed.size(), &size);
    packed.resize(size);
    if (status == ZIB_OK) return true;
    problem = zib_status_text(status);
    return false;
}

} // namespace

// `coded` leaves the switch for the last return, which also catches a value outside the enum.
int body_of(BodyChoice body) {
    switch (body) {
    case BodyChoice::stored:
        return ZIB_BODY_STORED;
    case BodyChoice::smaller:
        return ZIB_BODY_SMALLER;
    case BodyChoice::coded:
        break;
    }
    return ZIB_BODY_CODED;
}

std::string notice_text(const zib_notice& notice) {
    // The first call, with no buffer, only measures; the second writes the text, its size counting
    // the terminator that std::string keeps past its end.
    std::string text(zib_notice_text(&notice, nullptr, 0), '\0');
    zib_notice_text(&notice, text.data(), text.size() + 1);
    return text;
}

bool pack_converted(const Bytes& input, const ZibOptions& options, std::mutex& opening,
                    Bytes& packed, std::string& problem, bool& not_a_sound) {
    DecodedSound sound;
    if (!decode_sound(input.data(), input.size(), sound, problem, &not_a_sound, &opening))
        return false;
    // A rate of 0 means that --rate was not given; the sound's own 11025.4 Hz then becomes 11025.
    double rate = options.rate ? options.rate : std::round(sound.rate);
    // Written as a negated range so that a NaN rate is refused too. Rounding comes first: 65535.4
    // passes as 65535, 0.4 fails as 0.
    if (!(rate >= 1 && rate <= 65535)) {
        problem = "its rate of " + std::to_string(static_cast<long long>(std::round(sound.rate))) +
                  " Hz does not fit a packed sound (1 to 65535 Hz); give --rate";
        return false;
    }
    return convert_and_pack(sound, static_cast<unsigned>(rate), options, packed, problem);
}

bool repack_at_rate(Bytes& packed, const ZibOptions& options, bool& converted,
                    std::string& problem) {
    converted = false;
    zib_info info{};
    int status = zib_inspect(packed.data(), packed.size(), &info);
    if (status == ZIB_OK && info.sample_rate == options.rate) return true;
    Bytes samples(info.unpacked_size);
    std::size_t count = 0;
    if (status == ZIB_OK)
        status = zib_unpack(packed.data(), packed.size(), samples.data(), samples.size(), &count);
    if (status != ZIB_OK) {
        problem = zib_status_text(status);
        return false;
    }
    DecodedSound sound = decoded_from_unsigned(samples.data(), count, info.sample_rate);
    // Set before the conversion runs, so it is true even when that fails: check the return value
    // first.
    converted = true;
    return convert_and_pack(sound, options.rate, options, packed, problem);
}

} // namespace zib
