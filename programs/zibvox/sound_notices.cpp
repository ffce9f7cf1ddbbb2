// The header writer's notices printed as zibvox's console lines.
#include "sound_notices.h"

#include "run_support.h"
#include "zibvox_messages.h"

namespace zib {

// Turns the flags and figures left in a SoundNotices into console lines. Each notice is tested on
// its own, so one call may print several or none; the refusal comes last, its reason choosing the
// message into which the refused value is formatted.
static void print_refusal(WaveRefusal refusal, int value) {
    switch (refusal) {
    case WaveRefusal::format_tag:
        print_message(MSG_FORMAT_ERROR, value);
        break;
    case WaveRefusal::channels:
        print_message(MSG_CHANNELS_ERROR, value);
        break;
    case WaveRefusal::bits_per_sample:
        print_message(MSG_BITS_ERROR, value);
        break;
    case WaveRefusal::none:
        break;
    }
}

void print_sound_notices(const SoundNotices& notices) {
    if (notices.file_type_error) print_message("%s", MSG_FILE_TYPE_ERROR);
    // The casts match the %lld and %llu in the message text, so the two must change together.
    if (notices.count_cut)
        print_message(MSG_SOUND_DATA_ENDS, static_cast<long long>(notices.count_present),
                      static_cast<unsigned long long>(notices.count_promised));
    print_refusal(notices.refusal, notices.refused_value);
}

} // namespace zib
