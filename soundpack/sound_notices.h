// The header writer's notices on zibvox's console.
#pragma once

#include "sound_header.h"

// Prints the notices exactly as zibvox shows them, in the order that they arise.
void print_sound_notices(const SoundNotices& notices);
