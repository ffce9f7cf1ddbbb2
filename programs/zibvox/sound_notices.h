// The header writer's notices on zibvox's console.
#pragma once

#include "sound_header.h"

namespace zib {

// Prints the notices exactly as zibvox shows them, in the order that they arise.
void print_sound_notices(const SoundNotices& notices);

} // namespace zib
