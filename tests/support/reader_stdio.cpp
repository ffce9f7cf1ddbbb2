// The reader's calls over stdio streams: each stream becomes a byte source or sink, which the
// reader copies into its state, so the stream itself is all that must outlive the calls.
#include "reader_stdio.h"

#include "stdio_bytes.h"

namespace zib {

namespace {

ByteSink sink_of(std::FILE* out) {
    return out ? stdio_sink(out) : ByteSink{};
}

} // namespace

ReaderOutcome read_packed_head(UnpackState& state, std::FILE* in, int64_t length,
                               PackedHead& head) {
    ByteSource source = stdio_source(in);
    return read_packed_head(state, source, length, head);
}

ReaderOutcome unpack_sound(UnpackState& state, const PackedHead& head, SoundOutput form,
                           std::FILE* out) {
    ByteSink sink = sink_of(out);
    return unpack_sound(state, head, form, sink);
}

ReaderOutcome unpack_file(UnpackState& state, const PackedHead& head, std::FILE* out) {
    ByteSink sink = sink_of(out);
    return unpack_file(state, head, sink);
}

} // namespace zib
