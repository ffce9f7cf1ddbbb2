// The fast decoder of coded sound bodies against the plain one, position by position: the same
// samples, counts and faults for escapes at every place around the input and output blocks'
// boundaries, and for bodies of any bytes.
#include "reader_harness.h"

#include <gtest/gtest.h>

#include <random>

namespace {

enum class Decoder { fast, plain };

ReadBack decode_with(Decoder decoder, const Bytes& packed, SoundOutput form) {
    MemorySource memory{packed.data(), packed.size()};
    ByteSource in = memory_source(memory);
    Bytes output;
    ByteSink out = collecting_sink(output);
    ReadBack result;
    auto state = std::make_unique<UnpackState>();
    result.outcome = read_packed_head(*state, in, static_cast<int64_t>(packed.size()), result.head);
    EXPECT_EQ(result.outcome.problem, Problem::none);
    EXPECT_EQ(result.head.kind, PackedKind::sound);
    result.outcome = decoder == Decoder::fast ? unpack_sound(*state, result.head, form, out)
                                              : unpack_sound_plain(*state, result.head, form, out);
    result.output = std::move(output);
    return result;
}

// Both decoders on one coded body, in both output forms; true when they agree in everything.
::testing::AssertionResult decoders_agree(const Bytes& body, int32_t sample_count) {
    Bytes packed = packed_sound(0, 11025, sample_count, body);
    for (SoundOutput form : {SoundOutput::raw, SoundOutput::wave}) {
        ReadBack fast = decode_with(Decoder::fast, packed, form);
        ReadBack plain = decode_with(Decoder::plain, packed, form);
        const ReaderOutcome& f = fast.outcome;
        const ReaderOutcome& p = plain.outcome;
        if (f.problem != p.problem || f.produced != p.produced || f.expected != p.expected ||
            f.escapes != p.escapes || f.detail != p.detail || fast.output != plain.output) {
            std::size_t first_difference = 0;
            while (first_difference < std::min(fast.output.size(), plain.output.size()) &&
                   fast.output[first_difference] == plain.output[first_difference])
                ++first_difference;
            return ::testing::AssertionFailure()
                   << "form " << (form == SoundOutput::raw ? "raw" : "wave") << ": problem "
                   << static_cast<int>(f.problem) << " / " << static_cast<int>(p.problem)
                   << ", produced " << f.produced << " / " << p.produced << ", escapes "
                   << f.escapes << " / " << p.escapes << ", detail " << f.detail << " / "
                   << p.detail << ", output " << fast.output.size() << " / " << plain.output.size()
                   << " bytes, first difference at " << first_difference;
        }
    }
    return ::testing::AssertionSuccess();
}

// Sets the 4-bit position `at` of a body, low half of each byte first.
void set_position(Bytes& body, std::size_t at, uint8_t nibble) {
    uint8_t& byte = body[at / 2];
    byte = at % 2 ? static_cast<uint8_t>((byte & 0x0F) | nibble << 4)
                  : static_cast<uint8_t>((byte & 0xF0) | nibble);
}

// A body of `positions` positions: the first sample, then differences of +1 (so that every
// sample differs from the one before), with an escape at each of `escapes` followed by `whole`
// stored in its two positions.
Bytes body_with_escapes(std::size_t positions, const std::vector<std::size_t>& escapes,
                        uint8_t whole) {
    Bytes body((positions + 1) / 2, 0);
    set_position(body, 0, 0x3);
    set_position(body, 1, 0xC);
    for (std::size_t at = 2; at < positions; ++at)
        set_position(body, at, 1);
    for (std::size_t escape : escapes) {
        set_position(body, escape, ESCAPE_NIBBLE);
        // Kept in place: the high bits in a high half, the low bits in a low half.
        set_position(body, escape + 1, escape % 2 ? whole & 0x0F : whole >> 4);
        set_position(body, escape + 2, escape % 2 ? whole >> 4 : whole & 0x0F);
    }
    return body;
}

// Samples the body holds, read as the plain decoder reads it: positions minus twice the escapes.
int32_t samples_in(const Bytes& body) {
    Bytes packed = packed_sound(0, 11025, INT32_MAX, body);
    return static_cast<int32_t>(
        decode_with(Decoder::plain, packed, SoundOutput::raw).outcome.produced);
}

// The body bytes in the reader's first input block (the header takes the first 44) and the
// positions at which its output blocks fill, raw and as a wave file.
constexpr std::size_t FIRST_BLOCK_BODY = READER_BLOCK_SIZE - SOUND_HEADER_SIZE;
constexpr std::size_t RAW_OUTPUT_FULL = READER_BLOCK_SIZE + 1;
constexpr std::size_t WAVE_OUTPUT_FULL = READER_BLOCK_SIZE - WAVE_HEADER_SIZE + 1;

TEST(SoundDecoder, AgreesOnEscapesAtEveryPlaceAroundTheBlocksBoundaries) {
    const std::size_t positions = 2 * FIRST_BLOCK_BODY + 40;
    for (std::size_t boundary : {2 * FIRST_BLOCK_BODY, RAW_OUTPUT_FULL, WAVE_OUTPUT_FULL}) {
        for (std::size_t at = boundary - 8; at <= boundary + 8; ++at) {
            // One escape, two in a row, and an escape right behind a whole sample that holds
            // escape nibbles of its own.
            for (uint8_t whole : {uint8_t{0x5A}, uint8_t{0xFF}, uint8_t{0xF0}, uint8_t{0x0F}}) {
                for (const std::vector<std::size_t>& escapes :
                     {std::vector<std::size_t>{at}, std::vector<std::size_t>{at, at + 3},
                      std::vector<std::size_t>{at - 3, at, at + 4}}) {
                    Bytes body = body_with_escapes(positions, escapes, whole);
                    int32_t held = samples_in(body);
                    for (int32_t count : {held, held - 1, held + 1})
                        ASSERT_TRUE(decoders_agree(body, count))
                            << "escape at " << at << ", whole sample " << int{whole}
                            << ", sample count " << count << " of " << held;
                }
            }
        }
    }
}

TEST(SoundDecoder, AgreesOnBodiesEndingAtEveryPlace) {
    // Cut within or after an escape, with a last byte that ends in a zero or a non-zero half.
    const std::size_t positions = 2 * FIRST_BLOCK_BODY + 8;
    for (std::size_t at = positions - 12; at < positions - 2; ++at) {
        Bytes body = body_with_escapes(positions, {at}, 0xA5);
        for (std::size_t cut = body.size() - 4; cut <= body.size(); ++cut) {
            Bytes cut_body(body.begin(), body.begin() + static_cast<std::ptrdiff_t>(cut));
            int32_t held = samples_in(cut_body);
            for (int32_t count : {held - 1, held, held + 1, held + 2})
                ASSERT_TRUE(decoders_agree(cut_body, count))
                    << "escape at " << at << ", cut at " << cut << ", sample count " << count;
        }
    }
}

TEST(SoundDecoder, AgreesOnBodiesOfAnyBytes) {
    // From no escape nibbles to nothing but: each half is 15 with the given chance in 16.
    std::mt19937 random(29);
    for (int escape_chance : {0, 1, 4, 8, 16}) {
        for (std::size_t size : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{100},
                                 FIRST_BLOCK_BODY - 1, FIRST_BLOCK_BODY, FIRST_BLOCK_BODY + 1,
                                 2 * READER_BLOCK_SIZE + 7}) {
            Bytes body(size);
            for (uint8_t& byte : body) {
                auto half = [&] {
                    return static_cast<int>(random() % 16) < escape_chance
                               ? ESCAPE_NIBBLE
                               : static_cast<uint8_t>(random() % 15);
                };
                byte = static_cast<uint8_t>(half() | half() << 4);
            }
            int32_t held = samples_in(body);
            for (int32_t count : {0, 1, held - 1, held, held + 1})
                ASSERT_TRUE(decoders_agree(body, count))
                    << "escape chance " << escape_chance << ", " << size << " bytes, sample count "
                    << count << " of " << held;
        }
    }
}

} // namespace
