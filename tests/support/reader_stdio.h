// The reader's calls over stdio streams, for the tests that read and write through a FILE*; a
// null output stream checks without writing.
#pragma once

#include "packed_reader.h"

#include <cstdio>

namespace zib {

ReaderOutcome read_packed_head(UnpackState& state, std::FILE* in, int64_t length, PackedHead& head);

ReaderOutcome unpack_sound(UnpackState& state, const PackedHead& head, SoundOutput form,
                           std::FILE* out);

ReaderOutcome unpack_file(UnpackState& state, const PackedHead& head, std::FILE* out);

} // namespace zib
