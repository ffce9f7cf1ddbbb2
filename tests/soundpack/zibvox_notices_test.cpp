// The header writer's notices, printed by print_sound_notices, against the console of the built
// zibvox on the same input: the warning, each count cut down and each refusal.
#include "sound_header.h"
#include "sound_notices.h"
#include "zibvox_harness.h"

using namespace zib;

namespace {

// The values climb by 5 and wrap at 23, so they stay between 0x70 and 0x86, and a given length
// gives the same bytes each time.
Bytes sound(std::size_t length) {
    Bytes samples(length);
    for (std::size_t i = 0; i < length; ++i)
        samples[i] = static_cast<uint8_t>(0x70 + (i * 5) % 23);
    return samples;
}

enum class Notice { none, file_type_error, count_cut, refusal };

// One input that goes both to write_sound_header in this process and to the built program. The
// name matters as well as the bytes, since its ending tells what kind of sound file to expect.
struct NoticeCase {
    const char* what;
    const char* name;
    Bytes input;
    Notice notice;
};

const Bytes SAMPLES = sound(100);

const NoticeCase NOTICE_CASES[] = {
    {"no signature", "N.WAV", SAMPLES, Notice::file_type_error},
    {"an empty .WAV", "E.WAV", {}, Notice::file_type_error},
    {"WAV count above", "C.WAV", with_data_length(wave_file(wave_format(), SAMPLES), 20000),
     Notice::count_cut},
    {"WAV count above, by the chunk walk", "W.WAV",
     with_data_length(wave_file(wave_format(), SAMPLES, list_chunk()), 0x80000000),
     Notice::count_cut},
    {"SFR count above", "S.SFR", sfr_file(0, 70000, SAMPLES), Notice::count_cut},
    {"SFR count FFFFFFFF", "F.SFR", sfr_file(16050, 0xFFFFFFFF, SAMPLES), Notice::count_cut},
    {"format tag 2", "T.WAV", wave_file(wave_format(2), SAMPLES), Notice::refusal},
    {"format tag FFFE", "U.WAV", wave_file(wave_format(0xFFFE), SAMPLES), Notice::refusal},
    {"two channels", "ST.WAV", wave_file(wave_format(1, 2), SAMPLES), Notice::refusal},
    {"16 bits", "B.WAV", wave_file(wave_format(1, 1, 22050, 16), SAMPLES), Notice::refusal},
    {"bits FFFF", "D.WAV", wave_file(wave_format(1, 1, 22050, 0xFFFF), SAMPLES), Notice::refusal},
    {"a standard .WAV", "P.WAV", wave_file(wave_format(), SAMPLES), Notice::none},
};

// Gives the first notice found in this order, so a second one raised by the same input would not
// show here. The full console comparison in the test would still show its text.
Notice notice_of(const SoundNotices& notices) {
    if (notices.file_type_error) return Notice::file_type_error;
    if (notices.count_cut) return Notice::count_cut;
    if (notices.refusal != WaveRefusal::none) return Notice::refusal;
    return Notice::none;
}

// Each case runs twice: first in this process, to collect the notices and their printed text, then
// through the program, whose console must hold that same text right behind the "ZIBing" line.
TEST(SoundNotices, PrintAsZibvoxPrintsThem) {
    for (const NoticeCase& c : NOTICE_CASES) {
        SCOPED_TRACE(c.what);
        SoundPackState state{};
        // Matches the -n given to the program below, which keeps the clear code count and the size
        // report off its console.
        state.no_compression = 1;
        MemoryInput input(c.input);
        MemoryOutput output(room_for(c.input.size()));
        SoundNotices notices;
        uint16_t status = write_sound_header(state, input.reader, output.sink, c.name,
                                             static_cast<int32_t>(c.input.size()), notices);
        EXPECT_EQ(notice_of(notices), c.notice);
        testing::internal::CaptureStdout();
        print_sound_notices(notices);
        const std::string text = testing::internal::GetCapturedStdout();
        EXPECT_EQ(text.empty(), c.notice == Notice::none);

        Folder folder;
        folder.put(c.name, c.input);
        std::string output_name = c.name;
        output_name.back() = 'Z';
        expect_ran(run_zibvox(folder, {"-n", c.name}), status == 0 ? 0 : 1,
                   "ZIBing " + std::string(c.name) + "...into " + output_name + "\n" + text);
        // A refusal leaves no packed file, while a warning or a cut count still does.
        EXPECT_EQ(folder.has(output_name), status == 0);
    }
}

} // namespace
