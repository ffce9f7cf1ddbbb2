// The one-line descriptions of what is wrong with a packed file.
#include "packed_reader.h"

#include <cstdio>

namespace zib {

// Turns the outcome of a read into one line of text for the user. The problem picks the wording,
// and `detail` changes meaning with it: a file length, a ring position, a count of bytes or a
// whole byte. A new problem therefore needs its own case here, or `text` stays as the caller left
// it.
void describe_problem(const ReaderOutcome& outcome, char* text, std::size_t size) {
    auto expected = static_cast<long long>(outcome.expected);
    auto produced = static_cast<long long>(outcome.produced);
    auto detail = static_cast<long long>(outcome.detail);
    switch (outcome.problem) {
    case Problem::none:
        std::snprintf(text, size, "%s", "");
        break;
    case Problem::not_packed:
        std::snprintf(text, size, "not a packed file");
        break;
    case Problem::packed_size_mismatch:
        // `expected` is the header's packed size and `detail` the file's real length: 1000 and 600
        // read as truncated, 1000 and 1200 as not packed.
        if (detail < expected)
            std::snprintf(text, size, "truncated: it ends after %lld of %lld bytes", detail,
                          expected);
        else
            std::snprintf(text, size,
                          "not a packed file (its packed size says %lld bytes, but it has %lld)",
                          expected, detail);
        break;
    case Problem::negative_size:
        std::snprintf(text, size, "negative unpacked size %lld", expected);
        break;
    case Problem::stream_short:
        std::snprintf(text, size, "the stream ends after %lld of %lld bytes", produced, expected);
        break;
    case Problem::pair_past_end:
        std::snprintf(text, size, "the last pair runs %lld bytes past the unpacked size %lld",
                      detail, expected);
        break;
    case Problem::pair_before_input:
        std::snprintf(text, size,
                      "a pair at byte %lld reads ring position %lld, which holds no byte yet",
                      produced, detail);
        break;
    case Problem::flag_bits_set:
        std::snprintf(text, size, "flag bits of missing items are not 0 (last flag byte %02llX)",
                      detail);
        break;
    case Problem::trailing_bytes:
        std::snprintf(text, size, "%lld bytes left behind the last item", detail);
        break;
    case Problem::body_short:
        // An escape whose sample is cut off is not in `produced`.
        std::snprintf(text, size, "the body ends after %lld of %lld samples", produced, expected);
        break;
    case Problem::body_long:
        // A negative sample count was raised to 0 before decoding, so it shows here as 0 samples.
        std::snprintf(text, size, "%lld bytes left behind the last of %lld samples", detail,
                      expected);
        break;
    case Problem::last_half_not_zero:
        // `detail` is the whole byte: 0x35 prints 35, though only its high half, 3, is at fault.
        std::snprintf(text, size, "the last half byte is not 0 (last byte %02llX)", detail);
        break;
    case Problem::read_failed:
        std::snprintf(text, size, "cannot read the whole file");
        break;
    case Problem::write_failed:
        // For sounds, a failed final flush is reported only when no earlier problem was found.
        std::snprintf(text, size, "cannot write the output");
        break;
    }
}

} // namespace zib
