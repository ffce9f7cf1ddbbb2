// Sounds that zibvox's rules do not take as they are: decoded, mixed, resampled and dithered by
// the conversion, then packed at the chosen rate.
#pragma once

#include "command_line.h"

#include <zib.h>

#include <mutex>
#include <string>
#include <vector>

namespace zib {

using Bytes = std::vector<unsigned char>;

// The library's body word (ZIB_BODY_...) for --body.
int body_of(BodyChoice body);

// What zibvox would print about an input, in its words; "" when it says nothing.
std::string notice_text(const zib_notice& notice);

// Decodes `input` (any sound that libsndfile reads) and packs it at --rate, or at its own rate
// rounded, into `packed`. False with `problem` set when it cannot be read or has no rate that
// fits; `not_a_sound` is then set when the decoder does not take it by its content at all.
// `opening` is the run's one lock around the decoder's open (see decode_sound).
bool pack_converted(const Bytes& input, const ZibOptions& options, std::mutex& opening,
                    Bytes& packed, std::string& problem, bool& not_a_sound);

// With --rate: a sound that zibvox's rules packed at another rate is unpacked and converted to
// --rate in place, and `converted` set; one at that rate stays as it is.
bool repack_at_rate(Bytes& packed, const ZibOptions& options, bool& converted,
                    std::string& problem);

} // namespace zib
