// The reader against hand-made packed files: the formats' golden examples come back as their
// inputs, and every broken file gets its own fault.
#include "reader_harness.h"

#include <gtest/gtest.h>

#include <iterator>
#include <random>
#include <string>

using namespace zib;

namespace {

// The spoiled sounds must fail both readings: their sound header no longer holds, and bytes 4 to
// 7, the sample count 1, do not give the length 45 that a packed file would need there.
TEST(Identify, TellsTheKindByContent) {
    Bytes sound = packed_sound(0, 11025, 1, hex("55"));
    Bytes stored = packed_sound(1, 11025, 1, hex("55"));
    Bytes bad_raw = packed_sound(2, 11025, 1, hex("55"));
    Bytes reserved = sound;
    reserved[43] = 1;
    Bytes magic = sound;
    magic[8] = 'v';
    Bytes file = packed_file(1, hex("01 41"));
    Bytes empty_file = file_header(0, 8);
    struct Case {
        const char* name;
        Bytes bytes;
        PackedKind kind;
    } cases[] = {
        {"coded sound", sound, PackedKind::sound},
        {"stored sound", stored, PackedKind::sound},
        {"stored_raw 2", bad_raw, PackedKind::none},
        {"reserved byte set", reserved, PackedKind::none},
        {"wrong magic", magic, PackedKind::none},
        {"packed file", file, PackedKind::file},
        {"both fit: the sound header decides", packed_sound(1, 11025, 45, hex("55")),
         PackedKind::sound},
        {"empty packed file", empty_file, PackedKind::file},
        {"seven bytes", Bytes(7, 0), PackedKind::none},
        {"nothing", Bytes(), PackedKind::none},
        {"sound header cut to 43 bytes", Bytes(sound.begin(), sound.begin() + 43),
         PackedKind::none},
    };
    // In the case where both fit, the sample count 45 lies where a packed file has its packed
    // size, and the file is 44 + 1 = 45 bytes long. Both readings hold, and the sound must win.
    for (const auto& c : cases)
        EXPECT_EQ(
            identify_packed(c.bytes.data(), c.bytes.size(), static_cast<int64_t>(c.bytes.size())),
            c.kind)
            << c.name;
}

TEST(Identify, APackedSizeEqualToTheLengthMakesAPackedFileEvenWithASoundMagic) {
    // A file of 44 bytes whose bytes 4 to 7 say 44, with "Vexo" but a reserved byte set.
    Bytes bytes = packed_sound(0, 0, 44, Bytes());
    // With this byte set the sound header no longer holds, which leaves the packed size to decide.
    bytes[20] = 7;
    EXPECT_EQ(identify_packed(bytes.data(), bytes.size(), 44), PackedKind::file);
}

struct LzssGolden {
    const char* what;
    std::string input;
    const char* stream;
};

// A set flag bit, lowest first, is a literal. A clear one is a pair of two bytes: the first and
// the high half of the second give the ring position, the low half the length less 3. In "cab on
// cab off" the flags BF make item 6 the pair ED F3: position FED, 4077, and length 6. It reads the
// last space of the fill at 4077, then "cab o" from 4078 on, where the input starts.
TEST(LzssReader, GoldenStreamsGiveTheirInputsBack) {
    const LzssGolden cases[] = {
        {"empty input", "", ""},
        {"one byte 41", "A", "01 41"},
        {"three spaces, a pair into the fill", "   ", "00 ED F0"},
        {"eighteen spaces", std::string(18, ' '), "00 DC FF"},
        {"nineteen spaces", std::string(19, ' '), "02 DC FF 20"},
        {"three bytes FF are literals", "\xff\xff\xff", "07 FF FF FF"},
        {"eight different bytes", "abcdefgh", "FF 61 62 63 64 65 66 67 68"},
        {"nine different bytes", "abcdefghi", "FF 61 62 63 64 65 66 67 68 01 69"},
        {"a pair that reads what it writes", "ABABABABAB", "03 41 42 EE F5"},
        {"cab on cab off", "cab on cab off", "BF 63 61 62 20 6F 6E ED F3 66 01 66"},
        {"forty-four bytes 61, the ring wraps", std::string(44, 'a'), "01 61 EE FF 00 0F 08 04"},
    };
    // The forty-four bytes 61 are 1 literal and pairs of 18, 18 and 7. After 19 bytes the ring has
    // wrapped and the next position is 1, so the second pair, 00 0F, reads from position 0.
    for (const auto& c : cases) {
        ReadBack back = read_back(packed_file(static_cast<int32_t>(c.input.size()), hex(c.stream)));
        EXPECT_EQ(back.head.kind, PackedKind::file) << c.what;
        EXPECT_EQ(back.outcome.problem, Problem::none) << c.what << ": " << back.message;
        EXPECT_EQ(back.output, text_bytes(c.input)) << c.what;
        EXPECT_EQ(back.outcome.produced, static_cast<int64_t>(c.input.size())) << c.what;
    }
}

TEST(LzssReader, PairsReadTheSpaceFillAndWrapAroundTheRing) {
    // Position 4077 is the last space of the fill; 4095 is reached by input byte 17, after which
    // position 0 (a space until input byte 18 lands there) follows it.
    Bytes stream = hex("FF 30 31 32 33 34 35 36 37 FF 38 39 41 42 43 44 45 46 "
                       "FF 47 48 49 4A 4B 4C 4D 4E");
    std::string input = "0123456789ABCDEFGHIJKLMN";
    ReadBack plain = read_back(packed_file(24, stream));
    ASSERT_EQ(plain.outcome.problem, Problem::none) << plain.message;
    ASSERT_EQ(plain.output, text_bytes(input));
    // Then a pair at 4094 of length 4: input bytes 16 and 17 (G, H), then bytes 18 and 19 (I, J)
    // that now lie at positions 0 and 1.
    Bytes wrapped = hex("FF 30 31 32 33 34 35 36 37 FF 38 39 41 42 43 44 45 46 "
                        "FF 47 48 49 4A 4B 4C 4D 4E 00 FE F1");
    // 24 literals and a pair of 4 make 28 bytes. The flag byte 00 opens a fourth group with the
    // pair alone; its seven unused bits must be 0.
    ReadBack back = read_back(packed_file(28, wrapped));
    ASSERT_EQ(back.outcome.problem, Problem::none) << back.message;
    EXPECT_EQ(back.output, text_bytes("0123456789ABCDEFGHIJKLMN"
                                      "GHIJ"));
}

struct SoundGolden {
    const char* samples;
    const char* body;
    int escapes;
};

// Nibbles 0 to 7 add themselves, 8 to E add 7 less the nibble, and F is the escape. In 10 82 F0 30
// 09 the first byte is the sample 10; 2 and 8 give 12 and 11; 0 keeps 11; F announces the whole
// sample 30; 9 takes off 2 and gives 2E; the last high half is unused and 0.
TEST(SoundReader, GoldenBodiesGiveTheirSamplesBack) {
    const SoundGolden cases[] = {
        {"10 12 11 11 30 2E", "10 82 F0 30 09", 1},
        {"10 5A 5C", "10 5F 2A", 1},
        {"7E 7F 80 81", "7E F1 80 01", 1},
        {"FE FF 00 01", "FE 11 01", 0},
        {"40 38", "40 3F 08", 1},
        {"40 47 40 39", "40 E7 0E", 0},
        {"10 90 10 11", "10 9F F0 10 01", 2},
        {"55", "55", 0},
        {"20 20 20 20 20", "20 00 00", 0},
    };
    for (const auto& c : cases) {
        Bytes samples = hex(c.samples);
        auto count = static_cast<int32_t>(samples.size());
        // In 10 5F 2A the escape is in a low half, so the sample 5A is split: its high half is the
        // high half of 5F, its low half the low half of 2A.
        ReadBack coded = read_back(packed_sound(0, 11025, count, hex(c.body)));
        EXPECT_EQ(coded.outcome.problem, Problem::none) << c.samples << ": " << coded.message;
        EXPECT_EQ(coded.output, samples) << c.samples;
        EXPECT_EQ(coded.outcome.escapes, c.escapes) << c.samples;
        ReadBack stored = read_back(packed_sound(1, 11025, count, samples));
        EXPECT_EQ(stored.outcome.problem, Problem::none) << c.samples << ": " << stored.message;
        EXPECT_EQ(stored.output, samples) << c.samples;
    }
}

// A coded body decoded position by position, low half of each byte first, straight from the
// format: a nibble is a difference, or the escape before a sample stored whole in the next two
// positions with its bits in place. Takes as many samples as `body` holds, then cuts the body to
// the bytes they use, with a last unused high half of 0.
struct NibbleBody {
    Bytes body, samples;
    int64_t escapes = 0;
};

NibbleBody decode_by_positions(Bytes body) {
    NibbleBody decoded;
    // Position k is in byte k / 2, in the low half when k is even: position 3 is the high half of
    // byte 1.
    auto half = [&](std::size_t k) {
        return static_cast<unsigned>(body[k / 2] >> (4 * (k % 2))) & 0x0Fu;
    };
    std::size_t k = 0, positions = 2 * body.size();
    uint8_t sample = 0;
    bool whole = true;
    // A whole sample needs two positions and a difference or an escape one; the loop stops where
    // the next item no longer fits.
    while (k + (whole ? 2 : 1) <= positions) {
        if (whole) {
            unsigned a = half(k), b = half(k + 1);
            // From an even position the two halves are one byte as it stands. From an odd one the
            // sample's high half comes first, as the bits keep their place in their bytes.
            sample = static_cast<uint8_t>(k % 2 == 0 ? a | b << 4 : a << 4 | b);
            k += 2;
            whole = false;
        } else {
            unsigned nibble = half(k++);
            if (nibble == ESCAPE_NIBBLE) {
                ++decoded.escapes;
                whole = true;
                continue;
            }
            // Nibble 8 means -1 and E means -7. The sum wraps at 256, so FF and a nibble 1 give
            // 00.
            sample = static_cast<uint8_t>(
                sample + (nibble < 8 ? static_cast<int>(nibble) : 7 - static_cast<int>(nibble)));
        }
        decoded.samples.push_back(sample);
    }
    if (whole && !decoded.samples.empty()) { // a last escape with no room for its sample
        // The loop ended behind an escape at position k - 1. Taking it back makes the body end on
        // a sample: 10 F2 becomes 10 02, with the samples 10 and 12.
        k = k - 1;
        --decoded.escapes;
    }
    body.resize((k + 1) / 2);
    // An odd k leaves the last high half unused, and the reader refuses a body in which it is not
    // 0.
    if (k % 2 == 1) body.back() &= 0x0F;
    decoded.body = body;
    return decoded;
}

TEST(SoundReader, LongBodiesWithEscapesAnywhereGiveTheSamplesOfTheirPositions) {
    // Escapes from none to every other position, landing in low and high halves and on both
    // sides of the reader's block edges; odd and even counts.
    std::mt19937 random(23);
    for (unsigned escape_share : {0u, 6u, 25u, 50u}) {
        for (std::size_t size : {std::size_t{3}, std::size_t{5000}, 2 * READER_BLOCK_SIZE + 77}) {
            Bytes body(size);
            for (auto& byte : body) {
                // 15 is the escape and random() % 15 stops at 14, so a share of 0 gives no escape
                // at all. A 15 that falls inside a whole sample is just part of its bits.
                auto low =
                    static_cast<unsigned>(random() % 100 < escape_share ? 15 : random() % 15);
                auto high =
                    static_cast<unsigned>(random() % 100 < escape_share ? 15 : random() % 15);
                byte = static_cast<uint8_t>(low | high << 4);
            }
            for (int cut = 0; cut < 2; ++cut) {
                NibbleBody expected = decode_by_positions(body);
                auto count = static_cast<int32_t>(expected.samples.size());
                std::string what = std::to_string(escape_share) + "% escapes, " +
                                   std::to_string(size) + " bytes, cut " + std::to_string(cut);
                ReadBack back = read_back(packed_sound(0, 11025, count, expected.body));
                ASSERT_EQ(back.outcome.problem, Problem::none) << what << ": " << back.message;
                EXPECT_TRUE(back.output == expected.samples) << what;
                EXPECT_EQ(back.outcome.escapes, expected.escapes) << what;
                body.pop_back(); // the next count ends elsewhere in its byte
            }
        }
    }
}

// In both forms a negative count must act as 0: no fault, nothing written, and 0 reported as
// produced, not the negative number.
TEST(SoundReader, ACountOfZeroOrLessMeansAnEmptyBody) {
    for (int32_t count : {0, -1, INT32_MIN})
        for (uint16_t stored : {uint16_t{0}, uint16_t{1}}) {
            ReadBack back = read_back(packed_sound(stored, 11025, count, Bytes()));
            EXPECT_EQ(back.outcome.problem, Problem::none) << count << ": " << back.message;
            EXPECT_TRUE(back.output.empty()) << count;
            EXPECT_EQ(back.outcome.produced, 0) << count;
        }
}

TEST(SoundReader, AWaveFileHasTheStandardHeaderAndAPadByteForAnOddCount) {
    ReadBack back = read_back(packed_sound(0, 22050, 3, hex("10 5F 2A")), SoundOutput::wave);
    ASSERT_EQ(back.outcome.problem, Problem::none) << back.message;
    Bytes expected = text_bytes("RIFF");
    Bytes rest = hex("28 00 00 00"); // 36 + 3 samples + 1 pad byte
    expected.insert(expected.end(), rest.begin(), rest.end());
    for (const char* part : {"WAVEfmt "})
        expected.insert(expected.end(), part, part + 8);
    // In order, low byte first: 16 bytes of format, format 1, one channel, 22050 (5622) samples a
    // second, as many bytes a second, one byte a frame, 8 bits a sample.
    rest = hex("10 00 00 00 01 00 01 00 22 56 00 00 22 56 00 00 01 00 08 00");
    expected.insert(expected.end(), rest.begin(), rest.end());
    // The data length 3 leaves out the pad byte, which the RIFF size above counts.
    expected.insert(expected.end(), {'d', 'a', 't', 'a', 3, 0, 0, 0, 0x10, 0x5A, 0x5C, 0});
    EXPECT_EQ(back.output, expected);

    ReadBack even = read_back(packed_sound(1, 8000, 2, hex("80 81")), SoundOutput::wave);
    // Stops the test before the fixed offsets below are read from a shorter output. An even count
    // has no pad byte, so the RIFF size is 36 + 2 = 38.
    ASSERT_EQ(even.output.size(), WAVE_HEADER_SIZE + 2);
    EXPECT_EQ(get_le32(&even.output[4]), 38u);
    EXPECT_EQ(get_le32(&even.output[24]), 8000u);
    EXPECT_EQ(get_le32(&even.output[40]), 2u);
}

struct Broken {
    const char* what;
    Bytes packed;
    Problem problem;
    const char* message;
};

TEST(BrokenFiles, EachFaultIsFoundAndNamed) {
    Bytes ab = packed_file(10, hex("03 41 42 EE F5"));
    Bytes ab_flipped = ab;
    ab_flipped[0] ^= 0x01; // unpacked_size 11: the stream ends a byte short
    Bytes ab_trailing = ab;
    ab_trailing.push_back(0);
    // The packed size is made to agree with the 14 bytes again, so that the extra byte is found
    // behind the last item and not as a wrong length. The low byte is enough for a file under 256
    // bytes.
    ab_trailing[4] = static_cast<uint8_t>(ab_trailing.size());
    Bytes sound = packed_sound(0, 11025, 6, hex("10 82 F0 30 09"));
    Bytes sound_flipped = sound;
    // Sample 4 is then the low half of F0, and the F above it is left as the unused last half,
    // which is not 0.
    sound_flipped[4] ^= 0x02; // sample_count 4: the body ends inside its third byte
    // A pair may start in the space fill or in bytes already written, but not in a position from
    // 4078 on that no input has reached. After one literal at 4078 the next position is 4079, so
    // the pair EF F0 starts at the very byte it would write first. The pair ED F0 reads the fill,
    // which is allowed; it fails because its 3 bytes pass the unpacked size 2.
    const Broken cases[] = {
        {"nothing at all", Bytes(), Problem::not_packed, "not a packed file"},
        {"seven bytes", hex("00 00 00 00 07 00 00"), Problem::not_packed, "not a packed file"},
        {"cut short", Bytes(ab.begin(), ab.end() - 1), Problem::packed_size_mismatch,
         "truncated: it ends after 12 of 13 bytes"},
        {"a flipped bit in packed_size",
         [&] {
             Bytes b = ab;
             // 13 becomes 29. Ten literals would take 8 + 2 + 10 = 20 bytes, so no stream for 10
             // unpacked bytes is that long, and the expected verdict is not a truncated file but
             // no packed file.
             b[4] ^= 0x10;
             return b;
         }(),
         Problem::not_packed, "not a packed file"}, // no packed file of its 4 bytes has 29
        {"a sound's first bytes read as sizes", hex("53 46 52 00 00 00 20 4E 00 00 00 00"),
         Problem::not_packed, "not a packed file"},
        {"a RIFF WAVE header read as sizes", hex("52 49 46 46 04 00 00 00 57 41 56 45"),
         Problem::not_packed, "not a packed file"},
        {"a packed size below its header", hex("0A 00 00 00 02 00 00 00 FF"), Problem::not_packed,
         "not a packed file"},
        {"trailing byte behind a correct header",
         [&] {
             // Unlike in ab_trailing, the header still says 13 here, so the length itself is the
             // fault.
             Bytes b = ab;
             b.push_back(0);
             return b;
         }(),
         Problem::packed_size_mismatch,
         "not a packed file (its packed size says 13 bytes, but it has 14)"},
        {"negative unpacked_size", packed_file(-1, Bytes()), Problem::negative_size,
         "negative unpacked size -1"},
        {"a flipped bit in unpacked_size", ab_flipped, Problem::stream_short,
         "the stream ends after 10 of 11 bytes"},
        {"stream ends inside a pair", packed_file(10, hex("03 41 42 EE")), Problem::stream_short,
         "the stream ends after 2 of 10 bytes"},
        {"stream ends before a flag byte", packed_file(9, hex("FF 61 62 63 64 65 66 67 68")),
         Problem::stream_short, "the stream ends after 8 of 9 bytes"},
        {"unpacked_size without a stream", packed_file(1, Bytes()), Problem::stream_short,
         "the stream ends after 0 of 1 bytes"},
        {"bytes left behind the last item", ab_trailing, Problem::trailing_bytes,
         "1 bytes left behind the last item"},
        {"a flag byte alone behind a full group",
         packed_file(8, hex("FF 61 62 63 64 65 66 67 68 00")), Problem::trailing_bytes,
         "1 bytes left behind the last item"},
        {"a stream behind an empty input", packed_file(0, hex("01 41")), Problem::trailing_bytes,
         "2 bytes left behind the last item"},
        {"flag bit of a missing item", packed_file(1, hex("03 41")), Problem::flag_bits_set,
         "flag bits of missing items are not 0 (last flag byte 03)"},
        {"top flag bit of a missing item", packed_file(2, hex("83 41 42")), Problem::flag_bits_set,
         "flag bits of missing items are not 0 (last flag byte 83)"},
        {"a pair into positions no input has reached", packed_file(3, hex("00 EE F0")),
         Problem::pair_before_input,
         "a pair at byte 0 reads ring position 4078, which holds no byte yet"},
        {"a pair one ahead of its own output", packed_file(4, hex("01 41 EF F0")),
         Problem::pair_before_input,
         "a pair at byte 1 reads ring position 4079, which holds no byte yet"},
        {"a pair far ahead of the input", packed_file(5, hex("03 41 42 FA F0")),
         Problem::pair_before_input,
         "a pair at byte 2 reads ring position 4090, which holds no byte yet"},
        {"a pair at the ring's last position", packed_file(3, hex("00 FF F0")),
         Problem::pair_before_input,
         "a pair at byte 0 reads ring position 4095, which holds no byte yet"},
        {"a pair past unpacked_size", packed_file(2, hex("00 ED F0")), Problem::pair_past_end,
         "the last pair runs 1 bytes past the unpacked size 2"},
        {"sound body cut short", packed_sound(0, 11025, 6, hex("10 82 F0 30")), Problem::body_short,
         "the body ends after 5 of 6 samples"},
        {"sound body ends on an escape", packed_sound(0, 11025, 2, hex("10 0F")),
         Problem::body_short, "the body ends after 1 of 2 samples"},
        {"sound body ends inside a split sample", packed_sound(0, 11025, 2, hex("10 5F")),
         Problem::body_short, "the body ends after 1 of 2 samples"},
        {"empty coded body for one sample", packed_sound(0, 11025, 1, Bytes()), Problem::body_short,
         "the body ends after 0 of 1 samples"},
        {"a flipped bit in sample_count", sound_flipped, Problem::last_half_not_zero,
         "the last half byte is not 0 (last byte F0)"},
        {"sound body with a trailing byte", packed_sound(0, 11025, 6, hex("10 82 F0 30 09 00")),
         Problem::body_long, "1 bytes left behind the last of 6 samples"},
        {"bytes behind an empty body", packed_sound(0, 11025, -1, hex("80")), Problem::body_long,
         "1 bytes left behind the last of 0 samples"},
        {"last half byte not 0", packed_sound(0, 11025, 6, hex("10 82 F0 30 19")),
         Problem::last_half_not_zero, "the last half byte is not 0 (last byte 19)"},
        {"stored body cut short", packed_sound(1, 11025, 3, hex("01 02")), Problem::body_short,
         "the body ends after 2 of 3 samples"},
        {"stored body too long", packed_sound(1, 11025, 3, hex("01 02 03 04 05")),
         Problem::body_long, "2 bytes left behind the last of 3 samples"},
        {"sound header with stored_raw 2", packed_sound(2, 11025, 1, hex("55")),
         Problem::not_packed, "not a packed file"},
    };
    for (const auto& c : cases) {
        ReadBack back = read_back(c.packed);
        EXPECT_EQ(back.outcome.problem, c.problem) << c.what << ": " << back.message;
        EXPECT_EQ(back.message, c.message) << c.what;
    }
}

// After the literal A at 4078, the pair EE F0 starts one byte behind its own output and reads each
// A it has just written. EC F2 starts at 4076: it takes two spaces of the fill, then three of its
// own.
TEST(LzssReader, APairMayReadWhatItHasJustWritten) {
    struct Case {
        const char* what;
        const char* stream;
        std::string input;
    } cases[] = {
        {"a literal at 4078, then a pair at 4078", "01 41 EE F0", "AAAA"},
        {"a pair from the fill on into its own output", "00 EC F2", "     "},
        {"a pair of 18 from 4078 after two literals", "03 41 42 EE FF",
         "AB"
         "ABABABABABABABABAB"},
    };
    for (const auto& c : cases) {
        ReadBack back = read_back(packed_file(static_cast<int32_t>(c.input.size()), hex(c.stream)));
        EXPECT_EQ(back.outcome.problem, Problem::none) << c.what << ": " << back.message;
        EXPECT_EQ(back.output, text_bytes(c.input)) << c.what;
    }
}

// A packed file's stream decoded item by item through a 4096-byte ring, straight from the
// format: what the reader's group decoders must give.
Bytes ring_decode(const Bytes& stream, std::size_t items) {
    // No bounds are checked here: the stream must hold the given number of whole items with a flag
    // byte before every eight, as the test below builds it.
    uint8_t ring[RING_SIZE];
    std::fill(ring, ring + RING_SIZE, SPACE_FILL);
    int position = RING_START;
    Bytes out;
    std::size_t at = 0;
    unsigned flags = 0;
    for (std::size_t item = 0; item < items; ++item) {
        if (item % 8 == 0) flags = stream[at++];
        if (flags & (1u << (item % 8))) {
            out.push_back(stream[at]);
            ring[position] = stream[at++];
            position = (position + 1) & (RING_SIZE - 1);
            continue;
        }
        // The bytes EE F5 give EE | F00 = FEE, position 4078, and the length 5 + 3 = 8.
        int from = stream[at] | ((stream[at + 1] & 0xF0) << 4);
        int length = (stream[at + 1] & 0x0F) + MATCH_MIN;
        at += 2;
        // Each byte goes into the ring before the next is read, so a pair longer than its distance
        // repeats its own output; copying the whole length at once would read old bytes.
        for (int k = 0; k < length; ++k) {
            uint8_t byte = ring[(from + k) & (RING_SIZE - 1)];
            out.push_back(byte);
            ring[position] = byte;
            position = (position + 1) & (RING_SIZE - 1);
        }
    }
    return out;
}

TEST(LzssReader, DrawnStreamsGiveWhatTheRingGives) {
    // Pairs of every length at distances around the copies' sizes (1, 2 to 17 below, at and
    // above the length, 18 and more) and across the ring's wrap, in streams long enough to cross
    // output blocks; the first 24 items are literals, so that no pair reads an empty position.
    std::mt19937 draw(11);
    // 4096 is the whole ring: masked, it gives the next position itself, which holds the byte
    // written 4096 before or a space of the fill. The 24 literals at the start fill 4078 to 4095
    // and 0 to 5, so even the longest distances find no empty position.
    const int distances[] = {1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 18, 19, 33, 4095, 4096};
    for (int round = 0; round < 6; ++round) {
        Bytes stream;
        std::size_t items = 0;
        int64_t produced = 0;
        std::size_t flag_at = 0;
        int literal_share = 1 + round; // of 8
        // Goes on until the last group is full, so that the last flag byte has no bits for missing
        // items.
        while (produced < 200000 + round * 1000 || items % 8 != 0) {
            if (items % 8 == 0) {
                // The flag byte goes in as 0 before its items are known, and each literal then
                // sets its bit there. An index is kept because push_back may move the bytes.
                flag_at = stream.size();
                stream.push_back(0);
            }
            if (items < 24 || static_cast<int>(draw() % 8) < literal_share) {
                stream[flag_at] = static_cast<uint8_t>(stream[flag_at] | (1u << (items % 8)));
                stream.push_back(static_cast<uint8_t>(draw() % 4 == 0 ? 'a' : draw()));
                ++produced;
            } else {
                int distance = distances[draw() % std::size(distances)];
                int length = MATCH_MIN + static_cast<int>(draw() % 16);
                // Output byte n lies at ring position (4078 + n) mod 4096.
                int next = static_cast<int>((RING_START + produced) % RING_SIZE);
                // The mask also wraps a negative difference: next 2 and distance 5 give -3, which
                // is position 4093.
                int from = (next - distance) & (RING_SIZE - 1);
                stream.push_back(pair_first_byte(from));
                stream.push_back(pair_second_byte(from, length));
                produced += length;
            }
            ++items;
        }
        ReadBack back = read_back(packed_file(static_cast<int32_t>(produced), stream));
        ASSERT_EQ(back.outcome.problem, Problem::none) << "round " << round << ": " << back.message;
        EXPECT_TRUE(back.output == ring_decode(stream, items)) << "round " << round;
    }
}

TEST(BlockIo, LongStreamsCrossEveryBlockBoundary) {
    // 200000 literals: the stream and the output both span several blocks.
    std::string input;
    Bytes stream;
    for (int i = 0; i < 200000; ++i) {
        if (i % 8 == 0) stream.push_back(0xFF);
        // The product fits an int: 199999 * 7919 is about 1.58 billion, below 2^31.
        auto byte = static_cast<uint8_t>((i * 7919) >> 3);
        stream.push_back(byte);
        input.push_back(static_cast<char>(byte));
    }
    ReadBack back = read_back(packed_file(200000, stream));
    ASSERT_EQ(back.outcome.problem, Problem::none) << back.message;
    EXPECT_EQ(back.output, text_bytes(input));

    // A stored body comes out as it went in, so a byte lost or doubled where two blocks meet
    // shifts all that follows and shows in the comparison.
    Bytes samples(150001);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<uint8_t>(i * 31);
    ReadBack stored = read_back(packed_sound(1, 11025, 150001, samples));
    ASSERT_EQ(stored.outcome.problem, Problem::none) << stored.message;
    EXPECT_EQ(stored.output, samples);
}

} // namespace
