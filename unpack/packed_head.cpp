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
        if (head.kind == PackedKind::none) {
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
