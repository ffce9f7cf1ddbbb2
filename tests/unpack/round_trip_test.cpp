// Round trips through the coders' own functions: what they pack, the reader gives back exactly.
#include "reader_stdio.h"
#include "round_trip_data.h"
#include "temporary_folder.h"

#include <gtest/gtest.h>

#include <memory>

#ifdef ZIB_HAVE_FILEPACK
#include "lzss_coder.h"
#include "lzss_stdio.h"
#endif
#ifdef ZIB_HAVE_SOUNDPACK
#include "nibble_coder.h"
#include "sound_header.h"
#include "sound_stdio.h"
#endif

using namespace zib;

namespace {

#ifdef ZIB_HAVE_FILEPACK
// The coder writes only its packed stream, so packed_file joins that stream with the unpacked
// length to form what read_back takes.
Bytes pack_file(const Bytes& input) {
    auto coder = std::make_unique<LzssState>();
    std::FILE* in = stream_holding(input);
    std::FILE* out = temporary_stream();
    lzss_encode(*coder, in, out, nullptr);
    // The packed bytes are copied out while the stream is still open, since it can't be read once
    // closed.
    Bytes stream = stream_contents(out);
    std::fclose(in);
    std::fclose(out);
    return packed_file(static_cast<int32_t>(input.size()), stream);
}

TEST(FileRoundTrip, TheReaderGivesBackWhatTheCoderPacked) {
    for (const auto& input : file_inputs()) {
        ReadBack back = read_back(pack_file(input.bytes));
        EXPECT_EQ(back.outcome.problem, Problem::none) << input.name << ": " << back.message;
        // Comparing inside EXPECT_TRUE keeps a failure down to the input's name instead of
        // printing bytes from both buffers.
        EXPECT_TRUE(back.output == input.bytes) << input.name;
    }
}
#endif

#ifdef ZIB_HAVE_SOUNDPACK
struct PackedSound {
    uint16_t status;
    Bytes bytes;
    // Stays 0 for a stored sound, because only delta_encode sets it.
    int32_t escapes;
};

// The header and the body go to the same output stream through one packer state, so the header
// must be written first. A non-zero status leaves the body out.
PackedSound pack_sound(const SoundInput& input, bool stored) {
    auto packer = std::make_unique<SoundPackState>();
    packer->no_compression = stored ? 1 : 0;
    std::FILE* in = stream_holding(input.file);
    std::FILE* out = temporary_stream();
    PackedSound packed{};
    packed.status = write_sound_header(*packer, in, out, input.name.c_str(),
                                       static_cast<int32_t>(input.file.size()));
    if (packed.status == 0) {
        if (stored)
            copy_samples(*packer, in, out);
        else
            packed.escapes = delta_encode(*packer, in, out);
    }
    packed.bytes = stream_contents(out);
    std::fclose(in);
    std::fclose(out);
    return packed;
}

TEST(SoundRoundTrip, EveryKindCodedAndStoredComesBackExactly) {
    // Without escapes, n samples take n + 1 half bytes: 1 fills one byte, 2 leaves half a byte
    // over, 3 fills two bytes. An escape adds two halves, so this parity holds for the larger
    // counts too.
    for (std::size_t count : {1u, 2u, 3u, 1000u, 100001u}) {
        Bytes samples = sound_samples(count, static_cast<uint32_t>(count));
        for (const auto& input : sound_inputs(samples))
            for (bool stored : {false, true}) {
                std::string what =
                    input.name + (stored ? " stored " : " coded ") + std::to_string(count);
                PackedSound packed = pack_sound(input, stored);
                ASSERT_EQ(packed.status, 0) << what;
                ReadBack back = read_back(packed.bytes);
                EXPECT_EQ(back.outcome.problem, Problem::none) << what << ": " << back.message;
                // The .SFR input stores 16050 but expects 22050, so this covers a converted rate
                // as well as a copied one.
                EXPECT_EQ(back.head.sound.sample_rate, input.sample_rate) << what;
                EXPECT_TRUE(back.output == input.samples) << what;
                EXPECT_EQ(back.outcome.escapes, packed.escapes) << what;
            }
    }
}

TEST(SoundRoundTrip, AHeaderThatPromisesMoreSamplesThanTheInputHolds) {
    // A .SFR count of 5 over 2 samples: only the 2 are packed, and the header says 2.
    Bytes sfr(18, 0);
    // The count's low byte follows 6 + 2 + 4 + 2 = 14 header bytes.
    sfr[14] = 5;
    sfr.push_back(0x30);
    sfr.push_back(0x31);
    for (bool stored : {false, true}) {
        testing::internal::CaptureStdout(); // the line on the count that was cut
        // pack_sound reads only the name and the file, so the empty samples and the rate have no
        // effect here.
        PackedSound packed = pack_sound({"SHORT.SFR", sfr, {}, 11025}, stored);
        testing::internal::GetCapturedStdout();
        ReadBack back = read_back(packed.bytes);
        EXPECT_EQ(back.outcome.problem, Problem::none) << back.message;
        EXPECT_EQ(back.head.sound.sample_count, 2) << stored;
        EXPECT_EQ(back.output, hex("30 31")) << stored;
    }
}
#endif

} // namespace
