// The sound packer's buffered reader over a ByteSource.
#include "sound_input.h"

#include <algorithm>
#include <cstring>

namespace zib {

// Every source call goes through read_source, which turns its result into a count and the ended or
// failed flag. Held bytes are handed out first, then the source is asked directly, while position
// moves only with bytes handed out, so reading ahead does not shift it. A successful seek empties
// the buffer, because its bytes belong to the old place.
void start_reader(SoundReader& input, ByteSource source, int64_t position) {
    input.source = source;
    input.position = position;
    input.ended = false;
    input.failed = false;
    input.next = 0;
    input.held = 0;
}

static std::size_t take_held(SoundReader& input, uint8_t* bytes, std::size_t size) {
    std::size_t taken = std::min(size, held_bytes(input));
    if (taken > 0) std::memcpy(bytes, input.buffer + input.next, taken);
    input.next += taken;
    return taken;
}

// One source call into `bytes`; the count read, 0 at the end or on an error, which it records.
static std::size_t read_source(SoundReader& input, uint8_t* bytes, std::size_t size) {
    std::ptrdiff_t got = input.source.read(input.source.context, bytes, size);
    if (got > 0) return static_cast<std::size_t>(got);
    if (got == 0) input.ended = true;
    if (got < 0) input.failed = true;
    return 0;
}

std::size_t read_input(SoundReader& input, uint8_t* bytes, std::size_t size) {
    std::size_t got = take_held(input, bytes, size);
    // A source may deliver fewer bytes than asked without being at its end, so the loop asks again
    // for the rest.
    while (got < size && !input.ended) {
        std::size_t more = read_source(input, bytes + got, size - got);
        if (more == 0) break;
        got += more;
    }
    input.position += static_cast<int64_t>(got);
    return got;
}

void fill_reader(SoundReader& input, std::size_t most) {
    if (held_bytes(input) > 0 || input.ended || most == 0) return;
    input.next = 0;
    // At the end or on an error held becomes 0, which leaves the buffer empty.
    input.held = read_source(input, input.buffer, std::min(most, SOUND_READER_BUFFER_SIZE));
}

bool seek_input(SoundReader& input, int64_t offset) {
    if (!input.source.seek || !input.source.seek(input.source.context, offset)) return false;
    input.position = offset;
    input.ended = false;
    input.next = 0;
    input.held = 0;
    return true;
}

} // namespace zib
