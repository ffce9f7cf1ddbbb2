// libzib as its users meet it, through <zib.h>: the bytes of its calls against the built
// programs' files, its statuses against the programs' verdicts, capacities that are too small,
// streams in pieces of any size, and many threads at once.
#include "program_harness.h"
#include "sanitizer_build.h"

#include <zib.h>

#include <array>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <sys/resource.h>
#endif

namespace {

const std::string ZIBVOX = ZIBVOX_PATH;
const std::string ZIBFILE = ZIBFILE_PATH;
const std::string UNZIB = UNZIB_PATH;
const fs::path SAMPLES = SAMPLES_DIR;

// The generator starts from the same seed on each call, so equal sizes give equal bytes and a
// shorter text is a prefix of a longer one. Tests can build the same input twice and compare
// packed results.
Bytes text_like(std::size_t size) {
    const std::string words[] = {"module ", "sound ", "ring ", "packed ", "loader ", "\n"};
    Bytes bytes;
    uint32_t seed = 7;
    while (bytes.size() < size) {
        // Unsigned arithmetic wraps modulo 2^32, and the word is picked from the top byte. From
        // seed 7 the first step gives 1025555898, whose top byte is 61; 61 % 6 is 1, so the text
        // starts with "sound ".
        seed = seed * 1664525u + 1013904223u;
        const std::string& word = words[(seed >> 24) % 6];
        bytes.insert(bytes.end(), word.begin(), word.end());
    }
    // Whole words are appended, so the loop can overshoot; this cuts the last word to reach the
    // exact size. For size 0 the loop does not run at all.
    bytes.resize(size);
    return bytes;
}

// Reads two bytes, the low one first. There is no range check, so the caller must make sure that
// at + 1 lies inside the buffer.
uint32_t le16(const Bytes& bytes, std::size_t at) {
    return static_cast<uint32_t>(bytes[at] | bytes[at + 1] << 8);
}

// Each level is held for three samples and the levels climb from 128 to 134 before starting over,
// so the pattern repeats after 21 bytes: index 20 gives 134 and index 21 gives 128 again.
Bytes smooth_sound(std::size_t size) {
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>(128 + (i / 3) % 7);
    return bytes;
}

// The inputs of the byte-equality tables: the sizes at the edges of the ring, the look-ahead and
// a flag group, and texts, noise and runs.
std::vector<std::pair<std::string, Bytes>> file_inputs() {
    std::vector<std::pair<std::string, Bytes>> inputs;
    for (std::size_t size : {0u, 1u, 2u, 3u, 8u, 17u, 18u, 19u, 4095u, 4096u, 4114u, 4115u})
        inputs.push_back({"text " + std::to_string(size), text_like(size)});
    // Larger inputs of three kinds: words that repeat often, noise from a fixed seed, and a single
    // byte repeated throughout.
    inputs.push_back({"text 200000", text_like(200000)});
    inputs.push_back({"noise 100000", noise(100000, 11)});
    inputs.push_back({"runs 70000", Bytes(70000, 'a')});
    return inputs;
}

// What a built program wrote into `output` in a fresh folder, given `input` as `input_name`.
Bytes program_output(const std::string& program, std::vector<std::string> args,
                     const std::string& input_name, const Bytes& input, const std::string& output,
                     int* status = nullptr) {
    Folder folder;
    folder.put(input_name, input);
    Ran ran = folder.run(program, args);
    // A caller that passes no status learns of a failed run only through the bytes that come back,
    // which then have to differ from the expected ones.
    if (status) *status = ran.status;
    return folder.get(output);
}

// Calls a buffer function with room for exactly `capacity` bytes and a guard region behind
// them that must stay untouched; returns the status, the size it reported and the bytes.
struct Called {
    int status = -1;
    std::size_t size = 0;
    Bytes bytes;
    bool guard_intact = false;
};

// Room the callee is not told about. A write up to 64 bytes past the capacity still lands inside
// the vector, so it shows as a failed expectation instead of damaging other memory.
constexpr std::size_t GUARD = 64;
constexpr uint8_t GUARD_BYTE = 0xA5;

// Runs the call at once on a buffer it owns, so the lambdas of the callers may borrow their inputs
// by reference. The callee is told the capacity alone, not the guard behind it: for capacity 7 the
// buffer has 71 bytes, and bytes 7 to 70 must keep their fill.
Called call_with(std::size_t capacity,
                 const std::function<int(void*, std::size_t, std::size_t*)>& call) {
    // Thanks to the guard the vector is not empty even for capacity 0, so the callee gets a real
    // pointer together with a size of zero.
    Bytes room(capacity + GUARD, GUARD_BYTE);
    Called called;
    called.status = call(room.data(), capacity, &called.size);
    // This has to come before the resize below, which cuts the guard region off.
    called.guard_intact = std::all_of(room.begin() + static_cast<std::ptrdiff_t>(capacity),
                                      room.end(), [](uint8_t b) { return b == GUARD_BYTE; });
    // After any other status the bytes stay the whole raw buffer, guard included, so they are
    // worth comparing only after ZIB_OK. The size still counts after ZIB_OUTPUT_TOO_SMALL, where
    // the tests expect the size needed.
    if (called.status == ZIB_OK) room.resize(called.size);
    called.bytes = room;
    return called;
}

// Packs with zib_file_pack and its default settings; many tests below take this result as the
// reference for the stream, worker and option calls.
Called pack_file(const Bytes& input, std::size_t capacity) {
    return call_with(capacity, [&](void* out, std::size_t room, std::size_t* size) {
        return zib_file_pack(input.data(), input.size(), out, room, size);
    });
}

Called unpack(const Bytes& packed, std::size_t capacity) {
    return call_with(capacity, [&](void* out, std::size_t room, std::size_t* size) {
        return zib_unpack(packed.data(), packed.size(), out, room, size);
    });
}

TEST(LibraryFiles, PackAsZibfileAndUnpackBack) {
    // The first input is empty, so its data() may be a null pointer; the library must take that
    // together with size 0.
    for (const auto& [what, input] : file_inputs()) {
        SCOPED_TRACE(what);
        Called packed = pack_file(input, zib_file_bound(input.size()));
        ASSERT_EQ(packed.status, ZIB_OK);
        EXPECT_TRUE(packed.guard_intact);
        EXPECT_EQ(packed.bytes, program_output(ZIBFILE, {"in", "out"}, "in", input, "out"));
        // The room is exactly the original size, so the unpacker may not ask for a single spare
        // byte.
        Called back = unpack(packed.bytes, input.size());
        ASSERT_EQ(back.status, ZIB_OK);
        EXPECT_EQ(back.bytes, input);
        zib_info info{};
        ASSERT_EQ(zib_inspect(packed.bytes.data(), packed.bytes.size(), &info), ZIB_OK);
        EXPECT_EQ(info.kind, ZIB_KIND_FILE);
        EXPECT_EQ(info.packed_size, packed.bytes.size());
        EXPECT_EQ(info.unpacked_size, input.size());
        // Rate and body describe sounds; for a packed file both have to read as zero.
        EXPECT_EQ(info.sample_rate, 0u);
        EXPECT_EQ(info.body, 0);
    }
}

TEST(LibraryFiles, TooSmallRoomGivesTheSizeNeededAndWritesNothingBeyond) {
    Bytes input = text_like(5000);
    Called whole = pack_file(input, zib_file_bound(input.size()));
    ASSERT_EQ(whole.status, ZIB_OK);
    // Seven bytes cannot hold the 8-byte header and eight hold it with nothing behind it. The
    // later values stop inside the packed data, the last one a single byte short.
    for (std::size_t capacity :
         {std::size_t{0}, std::size_t{7}, std::size_t{8}, whole.size / 2, whole.size - 1}) {
        SCOPED_TRACE(capacity);
        Called packed = pack_file(input, capacity);
        EXPECT_EQ(packed.status, ZIB_OUTPUT_TOO_SMALL);
        EXPECT_EQ(packed.size, whole.size);
        EXPECT_TRUE(packed.guard_intact);
        // The same capacities serve for unpacking as long as they are below the 5000 bytes of the
        // text. A larger one would be enough room and the call would succeed, so it is replaced by
        // 0.
        Called back = unpack(whole.bytes, capacity < input.size() ? capacity : 0);
        EXPECT_EQ(back.status, ZIB_OUTPUT_TOO_SMALL);
        EXPECT_EQ(back.size, input.size());
        EXPECT_TRUE(back.guard_intact);
    }
    // The size reported by the refused calls is also sufficient: a second call with exactly that
    // much room succeeds.
    EXPECT_EQ(pack_file(input, whole.size).status, ZIB_OK);
}

// The sample files and what the programs make of them.
std::vector<std::string> sample_names() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(SAMPLES)) {
        std::string name = entry.path().filename().string();
        // The folder also holds its build file, a readme and sources; everything else in it counts
        // as a sample, so a new sample file joins the tests below without being listed here.
        if (name != "CMakeLists.txt" && name != "README.md" && name.find(".cpp") == name.npos)
            names.push_back(name);
    }
    // A directory iterator gives no fixed order, and sorting keeps the runs and their traces the
    // same on each machine.
    std::sort(names.begin(), names.end());
    return names;
}

// What zibvox with `option` wrote for `input` and said about it.
struct ZibvoxRun {
    int status = -1;
    Bytes bytes;
    std::string said;
};

// The input is stored under the name it is tested by, and zibvox_pack hands the same name to the
// library, so both sides judge the same pair of name and bytes.
ZibvoxRun zibvox_run(const char* option, const std::string& name, const Bytes& input) {
    Folder folder;
    folder.put(name, input);
    Ran ran = folder.run(ZIBVOX, {option, name, "OUT"});
    return {ran.status, folder.get("OUT"), ran.out};
}

// The room is the library's own upper bound for a sound of this size, so a refusal in these tests
// is about the input or the body and not about space. The notice may be null.
Called zibvox_pack(const std::string& name, const Bytes& input, int body, zib_notice* notice) {
    return call_with(zib_sound_bound(input.size()),
                     [&](void* out, std::size_t room, std::size_t* size) {
                         return zib_zibvox_pack_detailed(name.c_str(), input.data(), input.size(),
                                                         body, out, room, size, notice);
                     });
}

std::string notice_text(const zib_notice& notice) {
    char text[128];
    // The returned length is that of the full text, even when the buffer holds less of it. A
    // length below the buffer size therefore proves that nothing was cut, the closing null
    // included.
    std::size_t length = zib_notice_text(&notice, text, sizeof text);
    EXPECT_LT(length, sizeof text);
    return text;
}

// Every sample input under every body: zibvox's bytes for coded, stored (-n) and the fallback
// (-m, also as 2, the flag ZIB_ZIBVOX_M of the programs built before 1.3), the smaller of the
// first two for smaller; and zibvox's notice about the input.
TEST(LibraryZibvox, EveryInputAndBodyAsZibvox) {
    std::vector<std::pair<std::string, Bytes>> inputs;
    for (const std::string& name : sample_names())
        inputs.push_back({name, read_bytes(SAMPLES / name)});
    // With its last 100 bytes gone, the file's header promises more samples than follow.
    Bytes cut = read_bytes(SAMPLES / "PLAIN.WAV");
    cut.resize(cut.size() - 100);
    inputs.push_back({"CUT.WAV", cut});
    // A .WAV name over bytes that have no WAVE header, and below it headerless sounds down to one
    // byte and none.
    inputs.push_back({"UNSIGNED.WAV", smooth_sound(3000)});
    inputs.push_back({"SMOOTH.SOU", smooth_sound(30000)});
    inputs.push_back({"EMPTY.SOU", {}});
    inputs.push_back({"ONE.SOU", {0x42}});
    int notices = 0;
    int smaller_than_fallback = 0;
    for (const auto& entry : inputs) {
        const std::string& name = entry.first;
        const Bytes& input = entry.second;
        SCOPED_TRACE(name);
        // The program runs three times for each input, once per option; the five body values below
        // are all checked against these three results.
        ZibvoxRun coded = zibvox_run("-x", name, input);
        ZibvoxRun stored = zibvox_run("-n", name, input);
        ZibvoxRun fallback = zibvox_run("-m", name, input);
        // On a tie the coded body wins, because the comparison is "less or equal": two bodies of
        // 500 bytes each give the coded one. Both operands are lvalues, so the reference names one
        // of them and copies nothing.
        const Bytes& smaller =
            coded.bytes.size() <= stored.bytes.size() ? coded.bytes : stored.bytes;
        // The members are references into the runs above, which live until the end of this round.
        // For the smaller body the status and the printed words are taken from the coded run, as
        // no single option of the program matches it.
        struct Body {
            int body;
            const ZibvoxRun& run;
            const Bytes& expected;
        } bodies[] = {{ZIB_BODY_CODED, coded, coded.bytes},
                      {ZIB_BODY_STORED, stored, stored.bytes},
                      {ZIB_BODY_FALLBACK, fallback, fallback.bytes},
                      {2, fallback, fallback.bytes},
                      {ZIB_BODY_SMALLER, coded, smaller}};
        for (const Body& b : bodies) {
            SCOPED_TRACE(b.body);
            // Filled with values the call has to overwrite, so a call that left the notice alone
            // would not pass for one that set it.
            zib_notice notice{-1, -1, -1};
            Called packed = zibvox_pack(name, input, b.body, &notice);
            EXPECT_TRUE(packed.guard_intact);
            // Where the program refused the input, the library must refuse it too, with one of the
            // three WAVE statuses. Which status belongs to which fault is checked in
            // RefusalsHaveTheirOwnStatus. There are no packed bytes to compare, so the round ends
            // here.
            if (b.run.status != 0) {
                EXPECT_TRUE(packed.status == ZIB_WAVE_FORMAT ||
                            packed.status == ZIB_WAVE_CHANNELS || packed.status == ZIB_WAVE_BITS)
                    << packed.status;
                continue;
            }
            ASSERT_EQ(packed.status, ZIB_OK);
            EXPECT_EQ(packed.bytes, b.expected);
            EXPECT_LE(packed.bytes.size(), std::max(coded.bytes.size(), stored.bytes.size()));
            if (b.body == ZIB_BODY_SMALLER) {
                EXPECT_LE(packed.bytes.size(), coded.bytes.size());
                EXPECT_LE(packed.bytes.size(), stored.bytes.size());
                // The comparison counts as 0 or 1, so this adds up the inputs where the fallback
                // is beaten; the check after the loop needs at least one of them, or the two
                // bodies could not be told apart.
                smaller_than_fallback += packed.bytes.size() < fallback.bytes.size();
            }
            // The notice, in zibvox's words, is what zibvox printed about the input.
            if (b.run.said.find("*** FILE TYPE ERROR ***") != std::string::npos) {
                EXPECT_EQ(notice.notice, ZIB_NOTICE_NOT_WAVE);
                ++notices;
            } else if (b.run.said.find("Sound data ends after") != std::string::npos) {
                EXPECT_EQ(notice.notice, ZIB_NOTICE_DATA_ENDS);
                std::string line = notice_text(notice);
                // The library's text has no line end. Adding one makes the search demand that the
                // program's printed line stops at the same place.
                line.append("\n");
                EXPECT_NE(b.run.said.find(line), std::string::npos) << b.run.said;
                ++notices;
            } else {
                EXPECT_EQ(notice.notice, ZIB_NOTICE_NONE);
                EXPECT_EQ(notice_text(notice), "");
            }
        }
    }
    EXPECT_GE(notices, 10);              // both notices, under every body
    EXPECT_GT(smaller_than_fallback, 0); // where -m's rule keeps the larger body
}

// Values just outside the accepted bodies are refused, and the notice must then read as none
// instead of keeping the -1 it was given.
TEST(LibraryZibvox, BodiesOutOfRangeAndNullNotices) {
    Bytes input = smooth_sound(100);
    for (int body : {-1, 5}) {
        zib_notice notice{-1, -1, -1};
        EXPECT_EQ(zibvox_pack("S.SOU", input, body, &notice).status, ZIB_BAD_ARGUMENT);
        EXPECT_EQ(notice.notice, ZIB_NOTICE_NONE);
    }
    EXPECT_EQ(zibvox_pack("S.SOU", input, ZIB_BODY_SMALLER, nullptr).status, ZIB_OK);
    // The old content shows whether a null notice really empties the buffer.
    char text[4] = "xyz";
    EXPECT_EQ(zib_notice_text(nullptr, text, sizeof text), 0u);
    EXPECT_STREQ(text, "");
    zib_notice cut{ZIB_NOTICE_DATA_ENDS, 2956, 11025};
    // Four bytes hold three characters and the closing null, hence "Sou", while the result is
    // still the 44 characters of the whole sentence. A caller can compare the two to see that the
    // text was cut.
    EXPECT_EQ(zib_notice_text(&cut, text, sizeof text), 44u);
    EXPECT_STREQ(text, "Sou");
    EXPECT_EQ(notice_text(cut), "Sound data ends after 2956 of 11025 samples.");
}

// Two samples carry a fault in the channels or the bits; the third case is made by changing a good
// file.
TEST(LibraryZibvox, RefusalsHaveTheirOwnStatus) {
    struct Case {
        const char* name;
        int status;
    } cases[] = {{"STEREO.WAV", ZIB_WAVE_CHANNELS}, {"WIDE.WAV", ZIB_WAVE_BITS}};
    for (const Case& c : cases) {
        Bytes input = read_bytes(SAMPLES / c.name);
        std::size_t size = 0;
        Bytes out(zib_sound_bound(input.size()));
        EXPECT_EQ(
            zib_zibvox_pack(c.name, input.data(), input.size(), 0, out.data(), out.size(), &size),
            c.status);
    }
    Bytes format = read_bytes(SAMPLES / "PLAIN.WAV");
    // Counting the bytes in front: "RIFF" and its size take 0 to 7, "WAVE" 8 to 11, "fmt " 12 to
    // 15 and the chunk length 16 to 19. This sets the low byte of the little-endian tag, which is
    // 1 for plain PCM.
    format[20] = 2; // the format tag behind "WAVEfmt " and the chunk length
    std::size_t size = 0;
    Bytes out(zib_sound_bound(format.size()));
    EXPECT_EQ(
        zib_zibvox_pack("X.WAV", format.data(), format.size(), 0, out.data(), out.size(), &size),
        ZIB_WAVE_FORMAT);
}

// Samples as a headerless file: zibvox leaves out the last byte of such a file.
Bytes zibvox_of_samples(const Bytes& samples, const char* option) {
    Bytes file = samples;
    file.push_back(0);
    return program_output(ZIBVOX, {option, "S.SOU", "OUT"}, "S.SOU", file, "OUT");
}

Called pack_sound(const Bytes& samples, unsigned rate, int body, std::size_t capacity) {
    return call_with(capacity, [&](void* out, std::size_t room, std::size_t* size) {
        return zib_sound_pack(samples.data(), samples.size(), rate, body, out, room, size);
    });
}

// The library gets bare samples and must still give the program's bytes. That holds at 11025 only,
// since the rate is part of the packed bytes and the program is given no rate for a headerless
// file.
TEST(LibrarySounds, PackAsZibvoxAndUnpackBack) {
    std::vector<std::pair<std::string, Bytes>> inputs = {
        {"one", {0x55}}, {"smooth", smooth_sound(40001)}, {"noise", noise(40000, 12)}};
    for (const auto& [what, samples] : inputs) {
        SCOPED_TRACE(what);
        Bytes coded = zibvox_of_samples(samples, "-x");
        Bytes stored = zibvox_of_samples(samples, "-n");
        // Both sides of the conditional below are lvalues of one type, so the reference stands for
        // coded or stored itself and not for a temporary that would be gone after the
        // initialisation.
        struct Body {
            int body;
            const Bytes& expected;
        } bodies[] = {{ZIB_BODY_CODED, coded},
                      {ZIB_BODY_STORED, stored},
                      {ZIB_BODY_SMALLER, coded.size() <= stored.size() ? coded : stored},
                      // The smaller body's value before 1.4.
                      {2, coded.size() <= stored.size() ? coded : stored}};
        for (const Body& b : bodies) {
            SCOPED_TRACE(b.body);
            Called packed = pack_sound(samples, 11025, b.body, zib_sound_bound(samples.size()));
            ASSERT_EQ(packed.status, ZIB_OK);
            EXPECT_TRUE(packed.guard_intact);
            EXPECT_EQ(packed.bytes, b.expected);
            Called back = unpack(packed.bytes, samples.size());
            ASSERT_EQ(back.status, ZIB_OK);
            EXPECT_EQ(back.bytes, samples);
            zib_info info{};
            ASSERT_EQ(zib_inspect(packed.bytes.data(), packed.bytes.size(), &info), ZIB_OK);
            EXPECT_EQ(info.kind, ZIB_KIND_SOUND);
            EXPECT_EQ(info.unpacked_size, samples.size());
            EXPECT_EQ(info.sample_rate, 11025u);
            // Inspecting tells the body that was written, not the one asked for, so a request for
            // the smaller body comes back as coded or as stored.
            EXPECT_EQ(info.body, b.expected == stored ? ZIB_BODY_STORED : ZIB_BODY_CODED);
        }
    }
}

// The WAVE header in front of unzib's unpacked sound, for odd and even counts (an odd one has a
// pad byte behind the samples) and the edges of the rate.
TEST(LibrarySounds, WaveHeaderIsTheOneUnzibWrites) {
    for (std::size_t count : {0u, 5u, 6u}) {
        for (unsigned rate : {0u, 11025u, 65535u}) {
            SCOPED_TRACE(std::to_string(count) + " samples at " + std::to_string(rate));
            Bytes samples = noise(count, 3);
            Bytes packed(zib_sound_bound(count));
            std::size_t size = 0;
            // The packer refuses rate 0, so that case is packed at 1 and the field is overwritten
            // afterwards.
            ASSERT_EQ(zib_sound_pack(samples.data(), count, rate == 0 ? 1 : rate, ZIB_BODY_STORED,
                                     packed.data(), packed.size(), &size),
                      ZIB_OK);
            packed.resize(size);
            // The field is two bytes, low one first: 11025 is 0x2B11 and becomes 0x11, 0x2B.
            packed[2] = static_cast<uint8_t>(rate); // the rate field, 0 included
            packed[3] = static_cast<uint8_t>(rate >> 8);
            Bytes wave = program_output(UNZIB, {"IN.WAZ", "OUT.WAV"}, "IN.WAZ", packed, "OUT.WAV");
            // Five samples and a pad byte give 50 bytes, and so do six samples without one.
            // Checked with an ASSERT because the comparison below reads 44 bytes from the front
            // and must not run past the end.
            ASSERT_EQ(wave.size(), 44 + count + (count & 1));
            unsigned char header[44];
            // The call takes no capacity, so the caller has to provide all 44 bytes.
            ASSERT_EQ(zib_wave_header(rate, count, header), ZIB_OK);
            EXPECT_EQ(Bytes(header, header + 44), Bytes(wave.begin(), wave.begin() + 44));
        }
    }
    unsigned char header[44];
    // The first rate that no longer fits in 16 bits, then a null header, then a count of 2^31
    // samples, which gets a status of its own rather than the one for a bad argument.
    EXPECT_EQ(zib_wave_header(65536, 1, header), ZIB_BAD_ARGUMENT);
    EXPECT_EQ(zib_wave_header(8000, 1, nullptr), ZIB_BAD_ARGUMENT);
    EXPECT_EQ(zib_wave_header(8000, std::size_t{1} << 31, header), ZIB_TOO_LARGE);
}

TEST(LibrarySounds, RatesBodiesAndRoom) {
    Bytes samples = smooth_sound(1000);
    std::size_t size = 0;
    Bytes out(zib_sound_bound(samples.size()));
    // The two rates next to the accepted range of 1 to 65535, whose edges are packed further down.
    for (unsigned rate : {0u, 65536u})
        EXPECT_EQ(zib_sound_pack(samples.data(), samples.size(), rate, ZIB_BODY_CODED, out.data(),
                                 out.size(), &size),
                  ZIB_BAD_ARGUMENT);
    // The fallback body is accepted by the zibvox calls but not here, where the caller chooses
    // between coded, stored and smaller.
    for (int body : {-1, int{ZIB_BODY_FALLBACK}, 5})
        EXPECT_EQ(zib_sound_pack(samples.data(), samples.size(), 8000, body, out.data(), out.size(),
                                 &size),
                  ZIB_BAD_ARGUMENT);
    for (unsigned rate : {1u, 65535u}) {
        ASSERT_EQ(zib_sound_pack(samples.data(), samples.size(), rate, ZIB_BODY_STORED, out.data(),
                                 out.size(), &size),
                  ZIB_OK);
        // Bytes 2 and 3 of a packed sound hold its rate, so both edges must come back unchanged
        // from there.
        EXPECT_EQ(le16(out, 2), rate);
    }
    Called whole = pack_sound(samples, 8000, ZIB_BODY_CODED, out.size());
    ASSERT_EQ(whole.status, ZIB_OK);
    // However small the room is, down to none, the call reports the full size needed and leaves
    // the guard alone.
    for (std::size_t capacity :
         {std::size_t{0}, std::size_t{43}, std::size_t{44}, whole.size - 1}) {
        Called small = pack_sound(samples, 8000, ZIB_BODY_CODED, capacity);
        EXPECT_EQ(small.status, ZIB_OUTPUT_TOO_SMALL) << capacity;
        EXPECT_EQ(small.size, whole.size) << capacity;
        EXPECT_TRUE(small.guard_intact) << capacity;
    }
}

// unzib's verdict on a packed file: "ok", or its message after "unzib: NAME: ".
std::string unzib_verdict(const std::string& name, const Bytes& packed) {
    Folder folder;
    folder.put(name, packed);
    Ran ran = folder.run(UNZIB, {"-t", name});
    if (ran.status == 0) return "ok";
    std::string prefix = "unzib: " + name + ": ";
    std::string line = ran.err.substr(0, ran.err.find('\n'));
    // Searching backwards from position 0 can match at the start only, which makes this a "starts
    // with" test. For the name "cut3" the part removed is "unzib: cut3: ".
    return line.rfind(prefix, 0) == 0 ? line.substr(prefix.size()) : line;
}

// The library's counterpart to unzib_verdict: "ok", or the text of the fault, which must agree
// with the program's message word for word.
std::string library_verdict(const Bytes& packed) {
    // 64 MiB of room, so that the answer is about the packed bytes and not about a buffer that is
    // too small.
    Bytes out(64 << 20);
    std::size_t size = 0;
    zib_fault fault{};
    int status =
        zib_unpack_detailed(packed.data(), packed.size(), out.data(), out.size(), &size, &fault);
    if (status == ZIB_OK) return "ok";
    EXPECT_EQ(fault.status, status);
    char text[200];
    std::size_t length = zib_fault_text(&fault, text, sizeof text);
    // The returned length equals the length of the string in the buffer only if the text fitted
    // uncut.
    EXPECT_EQ(length, std::strlen(text));
    return text;
}

// Every packed sample, and a good packed file cut after each of so many bytes, by name.
std::vector<std::pair<std::string, Bytes>>
packed_samples_and_cuts(std::initializer_list<std::ptrdiff_t> cuts) {
    std::vector<std::pair<std::string, Bytes>> packed;
    for (const std::string& name : sample_names())
        if (name.back() == 'Z' || name.back() == 'z')
            packed.push_back({name, read_bytes(SAMPLES / name)});
    Bytes good = read_bytes(SAMPLES / "PROSE.TXZ");
    for (std::ptrdiff_t cut : cuts)
        packed.push_back({"cut" + std::to_string(cut), Bytes(good.begin(), good.begin() + cut)});
    return packed;
}

TEST(LibraryReader, GivesUnzibsVerdictOnEveryPackedSampleAndBrokenFile) {
    std::vector<std::pair<std::string, Bytes>> packed = packed_samples_and_cuts({0, 3, 8, 9, 100});
    packed.push_back({"garbage", noise(3000, 13)});
    for (const auto& [name, bytes] : packed) {
        SCOPED_TRACE(name);
        EXPECT_EQ(library_verdict(bytes), unzib_verdict(name, bytes));
    }
}

// A header told from its first bytes and the file's length is what zib_inspect tells from the
// whole, and a header's fault has the words of an unpack's, figures and all.
TEST(LibraryReader, HeadAndLengthTellWhatTheWholeTells) {
    std::vector<std::pair<std::string, Bytes>> packed =
        packed_samples_and_cuts({0, 3, 8, 9, 43, 44, 100});
    Bytes negative = read_bytes(SAMPLES / "PROSE.TXZ");
    // Together the four bytes are 0xfffffffb with the low byte first, which is -5 as a signed
    // 32-bit number.
    negative[0] = 0xfb; // an unpacked size of -5
    negative[1] = negative[2] = negative[3] = 0xff;
    packed.push_back({"negative", negative});
    packed.push_back({"garbage", noise(3000, 13)});
    int faults = 0;
    for (const auto& [name, bytes] : packed) {
        SCOPED_TRACE(name);
        zib_info whole{}, head{};
        int status = zib_inspect(bytes.data(), bytes.size(), &whole);
        // A file shorter than the head is given in full, so the first round never claims more
        // bytes than exist.
        for (std::size_t given :
             {std::min<std::size_t>(bytes.size(), ZIB_HEAD_SIZE), bytes.size()}) {
            zib_fault fault{-1, -1, -1, -1, -1};
            // Cleared in each round, so the comparison below cannot succeed on what the round
            // before left behind. It runs for refused files as well, where both structures must
            // also end up equal.
            head = zib_info{};
            ASSERT_EQ(zib_inspect_head(bytes.data(), given, bytes.size(), &head, &fault), status);
            EXPECT_EQ(fault.status, status);
            EXPECT_EQ(std::memcmp(&head, &whole, sizeof head), 0);
            if (status != ZIB_OK) {
                char text[200];
                zib_fault_text(&fault, text, sizeof text);
                EXPECT_EQ(text, library_verdict(bytes));
                EXPECT_EQ(text, unzib_verdict(name, bytes));
                ++faults;
            }
        }
    }
    // Each broken file is counted once per round, so 8 stands for at least four broken files.
    EXPECT_GE(faults, 8); // not packed, a packed size that is not the length, a negative size

    // The length is the file's, not the head's: 44 bytes of a packed sound of 100000 samples.
    Bytes sound =
        pack_sound(smooth_sound(100000), 22050, ZIB_BODY_CODED, zib_sound_bound(100000)).bytes;
    zib_info info{};
    // Taken alone, the 44 bytes are accepted as a sound. Given the real length with the same
    // bytes, the next call must report the size of the whole file; it also shows that the fault
    // pointer may be null.
    EXPECT_EQ(zib_inspect(sound.data(), ZIB_HEAD_SIZE, &info), ZIB_OK);
    EXPECT_EQ(zib_inspect_head(sound.data(), ZIB_HEAD_SIZE, sound.size(), &info, nullptr), ZIB_OK);
    EXPECT_EQ(info.packed_size, sound.size());
    EXPECT_EQ(info.unpacked_size, 100000u);
    EXPECT_EQ(info.sample_rate, 22050u);
}

// One sample per kind of damage. The test above compares the words; this one pins the status that
// a program would branch on.
TEST(LibraryReader, StatusesOfFaults) {
    struct Case {
        const char* sample;
        int status;
    } cases[] = {{"CUT.TXZ", ZIB_PACKED_SIZE_MISMATCH}, {"SHORT.TXZ", ZIB_STREAM_SHORT},
                 {"LONG.TXZ", ZIB_TRAILING_BYTES},      {"FLAGS.TXZ", ZIB_FLAG_BITS_SET},
                 {"AHEAD.TXZ", ZIB_PAIR_BEFORE_INPUT},  {"SHORT.WAZ", ZIB_BODY_SHORT},
                 {"HALF.WAZ", ZIB_LAST_HALF_NOT_ZERO}};
    for (const Case& c : cases) {
        Bytes packed = read_bytes(SAMPLES / c.sample);
        Bytes out(1 << 16);
        std::size_t size = 0;
        EXPECT_EQ(zib_unpack(packed.data(), packed.size(), out.data(), out.size(), &size), c.status)
            << c.sample;
        // A status without words of its own would get the same text as an unknown number such as
        // -12345.
        EXPECT_STRNE(zib_status_text(c.status), zib_status_text(-12345)) << c.sample;
    }
    zib_info info{};
    Bytes nothing = {1, 2, 3};
    EXPECT_EQ(zib_inspect(nothing.data(), nothing.size(), &info), ZIB_NOT_PACKED);
    // A null pointer with size 0 is an empty input and gets the verdict on its content, while a
    // missing place for the result is a bad argument.
    EXPECT_EQ(zib_inspect(nullptr, 0, &info), ZIB_NOT_PACKED);
    EXPECT_EQ(zib_inspect(nothing.data(), nothing.size(), nullptr), ZIB_BAD_ARGUMENT);
    EXPECT_STREQ(zib_status_text(ZIB_OK), "ok");
    EXPECT_NE(zib_status_text(-1), nullptr);
}

// Streams through callbacks in pieces of a given size.
struct Pieces {
    const Bytes* input = nullptr;
    std::size_t at = 0;
    std::size_t piece = 1;
    Bytes output;
};

// Hands out the least of what is asked for, the piece size and what is left. At the end of the
// input that is 0, which tells the library that there is no more. With pieces of 7, a text of
// 30000 bytes ends on a piece of 5, as long as 7 or more are asked for each time.
long read_piece(void* context, void* bytes, std::size_t size) {
    auto& p = *static_cast<Pieces*>(context);
    std::size_t n = std::min({size, p.piece, p.input->size() - p.at});
    std::memcpy(bytes, p.input->data() + p.at, n);
    p.at += n;
    return static_cast<long>(n);
}

// Takes all the bytes and returns 0 for success; the failing callbacks below return 1 instead.
int write_piece(void* context, const void* bytes, std::size_t size) {
    auto& p = *static_cast<Pieces*>(context);
    const auto* b = static_cast<const uint8_t*>(bytes);
    p.output.insert(p.output.end(), b, b + size);
    return 0;
}

TEST(LibraryStreams, GiveTheBytesOfTheBufferCallsInPiecesOfAnySize) {
    Bytes text = text_like(30000);
    Bytes sound = smooth_sound(20000);
    Called file = pack_file(text, zib_file_bound(text.size()));
    Called coded = pack_sound(sound, 22050, ZIB_BODY_CODED, zib_sound_bound(sound.size()));
    ASSERT_EQ(file.status, ZIB_OK);
    ASSERT_EQ(coded.status, ZIB_OK);
    // From single bytes up to a piece larger than the whole input, which then arrives in as few
    // reads as the library asks for.
    for (std::size_t piece : {1u, 7u, 4096u, 1u << 20}) {
        SCOPED_TRACE(piece);
        Pieces in{&text, 0, piece, {}};
        unsigned char header[8];
        // The 8 header bytes come back through the last argument and not through the write
        // callback, so a caller has to put them in front of the body, as is done here before
        // comparing.
        ASSERT_EQ(zib_file_pack_stream(read_piece, &in, write_piece, &in, header), ZIB_OK);
        Bytes whole(header, header + 8);
        whole.insert(whole.end(), in.output.begin(), in.output.end());
        EXPECT_EQ(whole, file.bytes);

        Pieces samples{&sound, 0, piece, {}};
        // A sound stream is told the number of samples up front and sends its header through the
        // write callback, so the output can be compared as it is.
        ASSERT_EQ(zib_sound_pack_stream(read_piece, &samples, sound.size(), 22050, ZIB_BODY_CODED,
                                        write_piece, &samples),
                  ZIB_OK);
        EXPECT_EQ(samples.output, coded.bytes);

        Pieces back{&file.bytes, 0, piece, {}};
        zib_info info{};
        zib_fault fault{};
        ASSERT_EQ(zib_unpack_stream(read_piece, &back, file.bytes.size(), write_piece, &back, &info,
                                    &fault),
                  ZIB_OK);
        EXPECT_EQ(back.output, text);
        EXPECT_EQ(info.unpacked_size, text.size());
    }
    // Fewer samples than promised, and callbacks that fail.
    Pieces short_sound{&sound, 0, 100, {}};
    // 20001 samples are announced and 20000 delivered, so the end of the input comes one sample
    // early.
    EXPECT_EQ(zib_sound_pack_stream(read_piece, &short_sound, sound.size() + 1, 22050,
                                    ZIB_BODY_STORED, write_piece, &short_sound),
              ZIB_INPUT_SHORT);
    auto failing_read = [](void*, void*, std::size_t) -> long { return -1; };
    auto failing_write = [](void*, const void*, std::size_t) -> int { return 1; };
    Pieces any{&text, 0, 100, {}};
    unsigned char header[8];
    // A negative count from the reader or a non-zero result from the writer means failure. The
    // failing reader does not touch its context, so the next call still starts at the beginning of
    // the text.
    EXPECT_EQ(zib_file_pack_stream(failing_read, &any, write_piece, &any, header), ZIB_READ_FAILED);
    EXPECT_EQ(zib_file_pack_stream(read_piece, &any, failing_write, &any, header),
              ZIB_WRITE_FAILED);
}

// Worker threads for file packing change the time only: the buffer and the stream calls give
// zib_file_pack's bytes with any count, on inputs of one and of many blocks, also when several
// such calls run at once.
TEST(LibraryThreads, WorkerCountsGiveTheBytesOfOneThread) {
    std::vector<Bytes> inputs = {text_like(40), text_like(300000), noise(150000, 21),
                                 Bytes(200000, 'z')};
    for (const Bytes& input : inputs) {
        SCOPED_TRACE(input.size());
        Called alone = pack_file(input, zib_file_bound(input.size()));
        ASSERT_EQ(alone.status, ZIB_OK);
        // One worker, a few, and far more than these inputs can keep busy; the count must not show
        // in the output.
        for (unsigned workers : {1u, 2u, 3u, 8u, 1000u}) {
            SCOPED_TRACE(workers);
            // Zeroing the structure selects the default parse, so only the number of workers
            // differs from the reference call.
            zib_file_options options{};
            options.workers = workers;
            Called with = call_with(zib_file_bound(input.size()), [&](void* out, std::size_t room,
                                                                      std::size_t* size) {
                return zib_file_pack_with(&options, input.data(), input.size(), out, room, size);
            });
            ASSERT_EQ(with.status, ZIB_OK);
            EXPECT_EQ(with.bytes, alone.bytes);
            Pieces in{&input, 0, 5000, {}};
            unsigned char header[8];
            ASSERT_EQ(
                zib_file_pack_stream_with(&options, read_piece, &in, write_piece, &in, header),
                ZIB_OK);
            Bytes whole = in.output;
            whole.insert(whole.begin(), header, header + sizeof header);
            EXPECT_EQ(whole, alone.bytes);
        }
    }
    Bytes large = text_like(500000);
    Bytes expected = pack_file(large, zib_file_bound(large.size())).bytes;
    // Each thread writes its own element. A std::vector<bool> would not do here, because its
    // elements share storage and neighbouring writes would race.
    std::array<bool, 4> same{};
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < same.size(); ++t)
        threads.emplace_back([&, t] {
            zib_file_options options{};
            options.workers = 3;
            Called with = call_with(zib_file_bound(large.size()), [&](void* out, std::size_t room,
                                                                      std::size_t* size) {
                return zib_file_pack_with(&options, large.data(), large.size(), out, room, size);
            });
            same[t] = with.status == ZIB_OK && with.bytes == expected;
        });
    // The results may be read only after the joins, and a thread object that is destroyed without
    // being joined would end the process.
    for (std::thread& thread : threads)
        thread.join();
    for (std::size_t t = 0; t < same.size(); ++t)
        EXPECT_TRUE(same[t]) << "call " << t;
}

#ifndef _WIN32
// This process's address space in bytes (the first field of /proc/self/statm, in pages).
std::size_t address_space() {
    std::ifstream statm("/proc/self/statm");
    std::size_t pages = 0;
    statm >> pages;
    return pages * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

// Packs `input` with three workers once the address space has room for the sorting blocks and
// one thread's stack, not for three; the exit status for the test below: 0 when the bytes are
// `expected`.
int pack_with_room_for_one_thread(const Bytes& input, const Bytes& expected) {
    rlimit limit{};
    // The limit counts everything already mapped, so it is set relative to the present size: 16
    // MiB more than now.
    limit.rlim_cur = limit.rlim_max = address_space() + (16u << 20);
    if (setrlimit(RLIMIT_AS, &limit) != 0) return 2;
    zib_file_options options{};
    options.workers = 3;
    Pieces in{&input, 0, 3000, {}};
    unsigned char header[8];
    if (zib_file_pack_stream_with(&options, read_piece, &in, write_piece, &in, header) != ZIB_OK)
        return 3;
    Bytes whole = in.output;
    whole.insert(whole.begin(), header, header + sizeof header);
    return whole == expected ? 0 : 4;
}
#endif

// When the call's threads cannot all be had, the input is coded on the calling thread: the same
// bytes, from the blocks read ahead and the rest of the input.
TEST(LibraryThreads, WorkersThatCannotStartGiveTheSameBytes) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows has no address-space limit to set";
#else
    if (UNDER_A_SANITIZER)
        GTEST_SKIP() << "an address-space limit leaves no room for the sanitizer";
    Bytes input = text_like(300000);
    // Computed before the child process starts, with no limit in force.
    Bytes expected = pack_file(input, zib_file_bound(input.size())).bytes;
    // EXPECT_EXIT runs the statement in a child process, so the address-space limit ends with that
    // child and does not reach the tests that follow.
    EXPECT_EXIT(std::exit(pack_with_room_for_one_thread(input, expected)),
                ::testing::ExitedWithCode(0), "");
#endif
}

// A read or a write that fails is reported with threads as without.
TEST(LibraryThreads, FailingCallbacksAreReportedWithWorkers) {
    Bytes input = text_like(200000);
    zib_file_options options{};
    options.workers = 4;
    struct Failing {
        const Bytes* input;
        std::size_t at;
    };
    // Delivers good data first and fails at the first call after 100000 bytes or more have been
    // handed out. With requests of 65536 bytes, two reads succeed and the third, at 131072, fails,
    // so packing can already be under way when the error comes.
    auto read_then_fail = [](void* context, void* bytes, std::size_t size) -> long {
        auto& f = *static_cast<Failing*>(context);
        if (f.at >= 100000) return -1;
        std::size_t n = std::min(size, f.input->size() - f.at);
        std::memcpy(bytes, f.input->data() + f.at, n);
        f.at += n;
        return static_cast<long>(n);
    };
    auto failing_write = [](void*, const void*, std::size_t) -> int { return 1; };
    Failing failing{&input, 0};
    Pieces any{&input, 0, 100, {}};
    unsigned char header[8];
    EXPECT_EQ(
        zib_file_pack_stream_with(&options, read_then_fail, &failing, write_piece, &any, header),
        ZIB_READ_FAILED);
    // A fresh context, so the input starts at its beginning and the failure comes from the writer
    // alone.
    Pieces in{&input, 0, 4096, {}};
    EXPECT_EQ(zib_file_pack_stream_with(&options, read_piece, &in, failing_write, &in, header),
              ZIB_WRITE_FAILED);
}

// All other options stay zero, so the parse is the one thing that differs from pack_file.
Called pack_file_with(int parse, const Bytes& input, std::size_t capacity) {
    zib_file_options options{};
    options.parse = parse;
    return call_with(capacity, [&](void* out, std::size_t room, std::size_t* size) {
        return zib_file_pack_with(&options, input.data(), input.size(), out, room, size);
    });
}

// A block of noise stored `times` times: nothing repeats within 4078 bytes unless the block is
// shorter than that.
Bytes repeated_noise(std::size_t block, int times) {
    Bytes one = noise(block, 23);
    Bytes all;
    for (int i = 0; i < times; ++i)
        all.insert(all.end(), one.begin(), one.end());
    return all;
}

TEST(LibraryFileOptions, SmallestFilesUnpackAsUnzibUnpacksThemAndAreNeverLarger) {
    auto inputs = file_inputs();
    inputs.push_back({"spaces, then text", [] {
                          Bytes b(40, ' ');
                          Bytes t = text_like(3000);
                          b.insert(b.end(), t.begin(), t.end());
                          return b;
                      }()});
    inputs.push_back({"4 KB block four times", repeated_noise(4096, 4)});
    for (const auto& [what, input] : inputs) {
        SCOPED_TRACE(what);
        Called zibfile = pack_file(input, zib_file_bound(input.size()));
        ASSERT_EQ(zibfile.status, ZIB_OK);
        // Carries the size from the first parse to the second. The order of the list matters:
        // ZIB_PARSE_SMALLEST must come first to set it, or the whole-ring result would be compared
        // with 0.
        std::size_t narrow = 0;
        for (int parse : {ZIB_PARSE_SMALLEST, ZIB_PARSE_SMALLEST_WHOLE_RING}) {
            SCOPED_TRACE(parse);
            Called packed = pack_file_with(parse, input, zib_file_bound(input.size()));
            ASSERT_EQ(packed.status, ZIB_OK);
            EXPECT_TRUE(packed.guard_intact);
            EXPECT_LE(packed.bytes.size(), zibfile.bytes.size());
            if (parse == ZIB_PARSE_SMALLEST) narrow = packed.bytes.size();
            // In the first round this compares the size with itself; in the second it says that
            // the whole ring may not cost bytes compared with the narrower parse.
            EXPECT_LE(packed.bytes.size(), narrow);
            Called back = unpack(packed.bytes, input.size());
            ASSERT_EQ(back.status, ZIB_OK);
            EXPECT_EQ(back.bytes, input);
            // The library reading its own output is not enough: the built program has to unpack
            // these files to the same bytes too.
            EXPECT_EQ(program_output(UNZIB, {"in.txZ", "out"}, "in.txZ", packed.bytes, "out"),
                      input);
        }
    }
}

TEST(LibraryFileOptions, DefaultParseIsZibfilesAndUnknownOptionsAreRefused) {
    Bytes input = text_like(20000);
    Called zibfile = pack_file(input, zib_file_bound(input.size()));
    Called zeroed = pack_file_with(ZIB_PARSE_ZIBFILE, input, zib_file_bound(input.size()));
    EXPECT_EQ(zeroed.status, ZIB_OK);
    EXPECT_EQ(zeroed.bytes, zibfile.bytes);
    std::size_t size = 0;
    Bytes room(zib_file_bound(input.size()));
    // Null options mean the defaults and must give the same bytes as the zibfile parse chosen by
    // name.
    EXPECT_EQ(
        zib_file_pack_with(nullptr, input.data(), input.size(), room.data(), room.size(), &size),
        ZIB_OK);
    EXPECT_EQ(Bytes(room.begin(), room.begin() + static_cast<std::ptrdiff_t>(size)), zibfile.bytes);
    // The values on either side of the three known parses are refused instead of being treated as
    // the default.
    for (int parse : {-1, 3}) {
        SCOPED_TRACE(parse);
        EXPECT_EQ(pack_file_with(parse, input, room.size()).status, ZIB_BAD_ARGUMENT);
    }
    zib_file_options reserved{};
    reserved.parse = ZIB_PARSE_SMALLEST;
    // A non-zero reserved element is refused even though the parse is valid, so callers have to
    // zero the structure before filling it in.
    reserved.reserved[5] = 1;
    EXPECT_EQ(
        zib_file_pack_with(&reserved, input.data(), input.size(), room.data(), room.size(), &size),
        ZIB_BAD_ARGUMENT);
    zib_file_options smallest{};
    smallest.parse = ZIB_PARSE_SMALLEST;
    // A null input is refused as soon as its size is not 0, and so is a null place for the size.
    EXPECT_EQ(zib_file_pack_with(&smallest, nullptr, 1, room.data(), room.size(), &size),
              ZIB_BAD_ARGUMENT);
    EXPECT_EQ(zib_file_pack_with(&smallest, input.data(), input.size(), room.data(), room.size(),
                                 nullptr),
              ZIB_BAD_ARGUMENT);
}

TEST(LibraryFileOptions, SmallestTextIsSmallerAndTheWholeRingReadsFarRepeats) {
    Bytes text = text_like(200000);
    Called zibfile = pack_file(text, zib_file_bound(text.size()));
    Called smallest = pack_file_with(ZIB_PARSE_SMALLEST, text, zib_file_bound(text.size()));
    EXPECT_LT(smallest.bytes.size(), zibfile.bytes.size());
    // A 4 KB block stored four times repeats only beyond zibfile's reach.
    Bytes blocks = repeated_noise(4096, 4);
    Called narrow = pack_file_with(ZIB_PARSE_SMALLEST, blocks, zib_file_bound(blocks.size()));
    Called whole =
        pack_file_with(ZIB_PARSE_SMALLEST_WHOLE_RING, blocks, zib_file_bound(blocks.size()));
    // With every repeat out of reach the noise does not shrink, and the file comes out larger than
    // its 16384 bytes.
    EXPECT_GT(narrow.bytes.size(), blocks.size());
    // With the whole ring, three of the four blocks can refer back to the one before, so less than
    // a third of the narrow size is asked for; the first block still has to be stored in full.
    EXPECT_LT(whole.bytes.size() * 3, narrow.bytes.size());
}

TEST(LibraryFileOptions, TooSmallRoomGivesTheSizeNeeded) {
    Bytes input = text_like(5000);
    for (int parse : {ZIB_PARSE_SMALLEST, ZIB_PARSE_SMALLEST_WHOLE_RING}) {
        SCOPED_TRACE(parse);
        Called whole = pack_file_with(parse, input, zib_file_bound(input.size()));
        ASSERT_EQ(whole.status, ZIB_OK);
        // The same promise as for zib_file_pack: a refused call names the exact size, here for
        // both smallest parses and down to no room at all.
        for (std::size_t capacity : {std::size_t{0}, std::size_t{7}, whole.size - 1}) {
            Called packed = pack_file_with(parse, input, capacity);
            EXPECT_EQ(packed.status, ZIB_OUTPUT_TOO_SMALL);
            EXPECT_EQ(packed.size, whole.size);
            EXPECT_TRUE(packed.guard_intact);
        }
    }
}

// Pieces of 1, 4096 and 1048576 bytes must all give the buffer call's result, so the choice of
// references may not depend on how the input happens to arrive.
TEST(LibraryFileOptions, StreamsGiveTheBytesOfTheBufferCall) {
    Bytes input = text_like(150000);
    auto failing_read = [](void*, void*, std::size_t) -> long { return -1; };
    auto failing_write = [](void*, const void*, std::size_t) -> int { return 1; };
    for (int parse : {ZIB_PARSE_ZIBFILE, ZIB_PARSE_SMALLEST, ZIB_PARSE_SMALLEST_WHOLE_RING}) {
        SCOPED_TRACE(parse);
        zib_file_options options{};
        options.parse = parse;
        Called buffer = pack_file_with(parse, input, zib_file_bound(input.size()));
        for (std::size_t piece : {1u, 4096u, 1u << 20}) {
            SCOPED_TRACE(piece);
            Pieces in{&input, 0, piece, {}};
            unsigned char header[8];
            ASSERT_EQ(
                zib_file_pack_stream_with(&options, read_piece, &in, write_piece, &in, header),
                ZIB_OK);
            Bytes whole(header, header + 8);
            whole.insert(whole.end(), in.output.begin(), in.output.end());
            EXPECT_EQ(whole, buffer.bytes);
        }
        // The context is shared by the two failing calls: the failing reader leaves its position
        // at 0, so the second call reads from the start and fails at its first write.
        Pieces any{&input, 0, 100, {}};
        unsigned char header[8];
        EXPECT_EQ(
            zib_file_pack_stream_with(&options, failing_read, &any, write_piece, &any, header),
            ZIB_READ_FAILED);
        EXPECT_EQ(
            zib_file_pack_stream_with(&options, read_piece, &any, failing_write, &any, header),
            ZIB_WRITE_FAILED);
        EXPECT_EQ(zib_file_pack_stream_with(&options, nullptr, &any, write_piece, &any, header),
                  ZIB_BAD_ARGUMENT);
    }
}

// The expected bytes are made on one thread first. Each worker then packs and unpacks the same
// inputs and counts the results that differ, so any state shared between calls would show as a
// count above 0.
TEST(LibraryThreads, ManyAtOnceGiveTheBytesOfOne) {
    std::vector<Bytes> inputs = {text_like(60000), noise(50000, 14), smooth_sound(70000)};
    std::vector<Bytes> files, smallest, sounds;
    for (const Bytes& input : inputs) {
        files.push_back(pack_file(input, zib_file_bound(input.size())).bytes);
        smallest.push_back(
            pack_file_with(ZIB_PARSE_SMALLEST, input, zib_file_bound(input.size())).bytes);
        sounds.push_back(
            pack_sound(input, 11025, ZIB_BODY_SMALLER, zib_sound_bound(input.size())).bytes);
    }
    constexpr std::size_t THREADS = 8;
    // One counter per thread, written by that thread alone and read after the joins, so no lock is
    // needed.
    std::array<int, THREADS> wrong{};
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < THREADS; ++t) {
        threads.emplace_back([&, t] {
            for (std::size_t round = 0; round < 4; ++round) {
                // Shifts the inputs from thread to thread: thread 0 takes 0, 1, 2, 0 and thread 1
                // takes 1, 2, 0, 1. In four rounds each thread meets all three, while neighbours
                // work on different ones.
                std::size_t i = (t + round) % inputs.size();
                const Bytes& input = inputs[i];
                wrong[t] += pack_file(input, zib_file_bound(input.size())).bytes != files[i];
                wrong[t] +=
                    pack_file_with(ZIB_PARSE_SMALLEST, input, zib_file_bound(input.size())).bytes !=
                    smallest[i];
                wrong[t] +=
                    pack_sound(input, 11025, ZIB_BODY_SMALLER, zib_sound_bound(input.size()))
                        .bytes != sounds[i];
                wrong[t] += unpack(files[i], input.size()).bytes != input;
                wrong[t] += unpack(sounds[i], input.size()).bytes != input;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (std::size_t t = 0; t < THREADS; ++t)
        EXPECT_EQ(wrong[t], 0) << "thread " << t;
}

// Stored sounds depend on these bytes: the dither's generator and seed are part of the format of
// a converted sound, on every machine and in the browser.
TEST(LibrarySamplesFromFloat, AreDitheredRoundedAndClippedTheSameEveryTime) {
    const float nan = std::nanf("");
    const float infinity = HUGE_VALF;
    std::vector<float> input = {0.0f,  0.25f, -0.5f,    0.999f,    -1.0f, 1.0f,  2.0f,
                                -2.0f, nan,   infinity, -infinity, 0.1f,  -0.1f, 0.0f};
    Bytes out(input.size());
    ASSERT_EQ(zib_samples_from_float(input.data(), input.size(), out.data()), ZIB_OK);
    // The level is 128 + 128 times the sample, plus dither, rounded and held within 0 to 255. So
    // 0.25 gives 160, -0.5 gives 64 and 0.1, at 140.8, gives 141 here, while 1.0 would be 256 and
    // is clipped to 255. Not-a-number becomes 128, the level of silence.
    EXPECT_EQ(out, (Bytes{127, 160, 64, 255, 0, 255, 255, 0, 128, 255, 0, 141, 115, 127}));
    EXPECT_EQ(out[6], 255); // 2.0
    EXPECT_EQ(out[7], 0);   // -2.0
    EXPECT_EQ(out[9], 255); // infinity
    EXPECT_EQ(out[10], 0);  // -infinity

    // Within one step of dither and half a step of rounding of the exact level, and the dither
    // both ways around silence, averaging out.
    std::vector<float> sine(48000);
    // Odd positions are exact silence and even ones follow a sine. Its amplitude of 0.9 keeps the
    // levels between about 12.8 and 243.2, so clipping cannot disturb the distance checked below.
    for (std::size_t i = 0; i < sine.size(); ++i)
        sine[i] = i % 2 ? 0.0f : static_cast<float>(0.9 * std::sin(static_cast<double>(i) * 0.01));
    Bytes samples(sine.size());
    ASSERT_EQ(zib_samples_from_float(sine.data(), sine.size(), samples.data()), ZIB_OK);
    double silence_sum = 0;
    std::array<int, 3> around_silence{};
    for (std::size_t i = 0; i < sine.size(); ++i) {
        double exact = 128.0 + 128.0 * sine[i];
        // An ASSERT, because the array index below relies on it: silence is exactly 128, so a
        // distance under 1.5 leaves just 127, 128 and 129, which become the indexes 0, 1 and 2.
        ASSERT_LT(std::fabs(samples[i] - exact), 1.5) << "sample " << i;
        if (i % 2) {
            silence_sum += samples[i];
            ++around_silence[samples[i] - 127];
        }
    }
    // Over the 24000 silent samples the sum may be off by at most 480 from 3072000, so dither that
    // leaned to one side would fail.
    EXPECT_NEAR(silence_sum / static_cast<double>(sine.size() / 2), 128.0, 0.02);
    // Both neighbours of the silent level must turn up often, which plain rounding without dither
    // would not produce.
    EXPECT_GT(around_silence[0], 1000);
    EXPECT_GT(around_silence[2], 1000);

    Bytes again(sine.size());
    // A second call must start the dither from the same seed and not go on where the first one
    // stopped.
    zib_samples_from_float(sine.data(), sine.size(), again.data());
    EXPECT_EQ(again, samples);

    // With a count of 0 both pointers may be null; with one sample each of them is required.
    EXPECT_EQ(zib_samples_from_float(nullptr, 0, nullptr), ZIB_OK);
    EXPECT_EQ(zib_samples_from_float(nullptr, 1, samples.data()), ZIB_BAD_ARGUMENT);
    EXPECT_EQ(zib_samples_from_float(sine.data(), 1, nullptr), ZIB_BAD_ARGUMENT);
}

// Compares what the linked library reports with the macros of the header it was compiled against,
// so a header and a library from different releases are noticed.
TEST(LibraryVersion, IsTheHeadersVersion) {
    std::string expected = std::to_string(ZIB_VERSION_MAJOR) + "." +
                           std::to_string(ZIB_VERSION_MINOR) + "." +
                           std::to_string(ZIB_VERSION_PATCH);
    EXPECT_EQ(zib_version_string(), expected);
    // The braces refuse a narrowing conversion, so a negative version number would not compile.
    EXPECT_EQ(zib_version_number(), unsigned{ZIB_VERSION_NUMBER});
    // Minor and patch get two decimal digits each, so the numbers sort in the order of the
    // versions as long as both stay below 100.
    EXPECT_EQ(ZIB_VERSION_NUMBER,
              ZIB_VERSION_MAJOR * 10000 + ZIB_VERSION_MINOR * 100 + ZIB_VERSION_PATCH);
}

} // namespace
