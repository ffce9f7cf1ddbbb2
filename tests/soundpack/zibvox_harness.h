// The built zibvox as its tests start it, in the shared harness's folder: its console split
// from the banner, and the packed files and console texts that the tests expect.
#pragma once

#include "program_harness.h"
#include "sound_format.h"
#include "wave_fixture.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

using namespace zib;

namespace zibvox_harness {

inline const std::string BANNER = "\nZIBVOX - sound packer for Tessivane modules, version 1.0\n";
inline const std::string HELP =
    "Compresses .SND (Sounder), .SOU (raw), .WAV (Windows) sound files\n"
    "for use in Tessivane modules.\n\n"
    "usage : zibvox [-n] [-m] filename.ext\n"
    "        zibvox -?\n\n"
    "args  : -n   no compression\n"
    "        -m   max compression\n"
    "        -?   show help\n";
inline const std::string PROMPT = "Enter input file name: ";

// What a zibvox run shows: its standard output after the banner, which must come first.
struct ZibvoxRan {
    int status;
    std::string console; // standard output after the banner
    bool banner_first;
    std::string errors;
};

// Starts zibvox in `folder` with these arguments and `answer` as its whole standard input.
inline ZibvoxRan run_zibvox(const Folder& folder, const std::vector<std::string>& args,
                            const std::string& answer = "") {
    Ran ran = folder.run(ZIBVOX_PATH, args, {.input = answer});
    bool banner_first = ran.out.compare(0, BANNER.size(), BANNER) == 0;
    return ZibvoxRan{ran.status, banner_first ? ran.out.substr(BANNER.size()) : ran.out,
                     banner_first, ran.err};
}

inline Bytes samples_from(std::initializer_list<int> values) {
    Bytes bytes;
    for (int v : values)
        bytes.push_back(static_cast<uint8_t>(v));
    return bytes;
}

// Headerless samples whose coding is known: 10 12 11 11 30 2E codes as 10 82 F0 30 09, and the
// last byte of a headerless file is not part of the body.
inline const Bytes SOU = samples_from({0x10, 0x12, 0x11, 0x11, 0x30, 0x2E, 0x99});
inline const Bytes SOU_CODED = samples_from({0x10, 0x82, 0xF0, 0x30, 0x09});

inline Bytes header_of(uint16_t stored_raw, uint16_t rate, int32_t count) {
    PackedSoundHeader header;
    header.stored_raw = stored_raw;
    header.sample_rate = rate;
    header.sample_count = count;
    std::memcpy(header.magic, SOUND_MAGIC, 4);
    std::array<uint8_t, SOUND_HEADER_SIZE> bytes;
    encode_sound_header(header, bytes);
    return Bytes(bytes.begin(), bytes.end());
}

inline Bytes packed(const Bytes& header, const Bytes& body) {
    Bytes file = header;
    file.insert(file.end(), body.begin(), body.end());
    return file;
}

inline const Bytes SOU_PACKED = packed(header_of(0, 11025, 6), SOU_CODED);
inline const Bytes SOU_STORED = packed(header_of(1, 11025, 6), Bytes(SOU.begin(), SOU.end() - 1));

inline std::string coded_console(const std::string& input, const std::string& output, long escapes,
                                 long in, long out, long saved) {
    return "ZIBing " + input + "..." + "into " + output + "\n" + std::to_string(escapes) +
           " clear codes.\nSize In : " + std::to_string(in) +
           " bytes\nSize Out: " + std::to_string(out) +
           " bytes\nSaved   : " + std::to_string(saved) + "%\n";
}

inline const std::string SOU_CONSOLE = coded_console("A.SOU", "A.SOZ", 1, 7, 49, -600);

inline void expect_ran(const ZibvoxRan& ran, int status, const std::string& console) {
    EXPECT_TRUE(ran.banner_first);
    EXPECT_EQ(ran.console, console);
    EXPECT_EQ(ran.status, status);
    EXPECT_EQ(ran.errors, "");
}

} // namespace zibvox_harness

using namespace zibvox_harness;
