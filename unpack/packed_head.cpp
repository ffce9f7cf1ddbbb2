// Telling the two packed formats apart by their headers.
#include "packed_reader.h"

#include <algorithm>
#include <cstring>

namespace zib {

namespace {

bool looks_like_sound(const uint8_t* head, std::size_t available, int64_t length) {
    if (length < static_cast<int64_t>(SOUND_HEADER_SIZE) || available < SOUND_HEADER_SIZE)
        return false;
    if (std::memcmp(head + OFFSET_MAGIC, SOUND_MAGIC, sizeof SOUND_MAGIC) != 0) return false;
    const uint8_t* reserved = head + OFFSET_RESERVED;
    if (std::any_of(reserved, reserved + SOUND_RESERVED_SIZE, [](uint8_t b) { return b != 0; }))
        return false;
    return get_le16(head + OFFSET_STORED_RAW) <= 1;
}

// A byte that text holds: a tab, a line end, a printable character or a byte of a UTF-8
// sequence.
bool text_byte(uint8_t byte) {
    return byte == '\t' || byte == '\n' || byte == '\r' || (byte >= 0x20 && byte != 0x7F);
}

// Whether a header that gives another length than the file's own could be a packed file's, cut
// short or with bytes behind it: not when its eight bytes are all text, as the first bytes of a
// text file are (a packed file below 151 MB has a byte below 9 among them: the high bytes of its
// sizes), whose figures would mean nothing.
bool could_be_packed(const uint8_t* bytes) {
    return !std::all_of(bytes, bytes + FILE_HEADER_SIZE, text_byte);
}

} // namespace

PackedKind identify_packed(const uint8_t* head, std::size_t available, int64_t length) {
    if (looks_like_sound(head, available, length)) return PackedKind::sound;
    if (length >= static_cast<int64_t>(FILE_HEADER_SIZE) && available >= FILE_HEADER_SIZE &&
        static_cast<int32_t>(get_le32(head + 4)) == length)
        return PackedKind::file;
    return PackedKind::none;
}

ReaderOutcome decode_packed_head(const uint8_t* bytes, std::size_t available, int64_t length,
                                 PackedHead& head) {
    ReaderOutcome outcome;
    head.length = length;
    head.kind = identify_packed(bytes, available, length);
    if (head.kind == PackedKind::sound) {
        std::array<uint8_t, SOUND_HEADER_SIZE> header;
        std::copy_n(bytes, SOUND_HEADER_SIZE, header.begin());
        head.sound = decode_sound_header(header);
    } else if (available >= FILE_HEADER_SIZE) {
        std::array<uint8_t, FILE_HEADER_SIZE> header;
        std::copy_n(bytes, FILE_HEADER_SIZE, header.begin());
        head.file = decode_file_header(header);
        if (head.kind == PackedKind::none && !could_be_packed(bytes)) {
            outcome.problem = Problem::not_packed;
        } else if (head.kind == PackedKind::none) {
            outcome.problem = Problem::packed_size_mismatch;
            outcome.expected = head.file.packed_size;
            outcome.detail = length;
        }
    } else {
        outcome.problem = Problem::not_packed;
    }
    return outcome;
}

ReaderOutcome read_packed_head(UnpackState& state, ByteSource& in, int64_t length,
                               PackedHead& head) {
    InputBlocks& input = state.input;
    input.source = in;
    input.unread = length;
    head.length = length;
    fill_block(input);
    if (input.failed) {
        ReaderOutcome outcome;
        outcome.problem = Problem::read_failed;
        return outcome;
    }
    ReaderOutcome outcome = decode_packed_head(input.bytes, input.length, length, head);
    if (head.kind == PackedKind::sound)
        input.at = SOUND_HEADER_SIZE;
    else if (input.length >= FILE_HEADER_SIZE)
        input.at = FILE_HEADER_SIZE;
    return outcome;
}

} // namespace zib
