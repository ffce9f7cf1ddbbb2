// The reader's calls over stdio streams, for the tests that read and write through a FILE*; a
// null output stream checks without writing.
#pragma once

#include "packed_reader.h"

#include <cstdio>

namespace zib {

Outcome read_packed_head(UnpackState& state, std::FILE* in, int64_t length, PackedHead& head);

Outcome unpack_sound(UnpackState& state, const PackedHead& head, SoundOutput form, std::FILE* out);

Outcome unpack_file(UnpackState& state, const PackedHead& head, std::FILE* out);

} // namespace zib
