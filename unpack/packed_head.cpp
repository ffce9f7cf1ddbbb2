// Telling the two packed formats apart by their headers.
#include "packed_reader.h"

#include <algorithm>
#include <cstring>

namespace zib {

namespace {

bool looks_like_sound(const uint8_t* head, std::size_t available, int64_t length) {
    // Both are checked: `length` is the size of the file, `available` the bytes that may be read
    // from `head`.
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

// The fewest and the most bytes that a packed file of `unpacked_size` bytes can have: its header
// and items of at most 18 bytes each, every one a pair, with a flag byte for each eight of them;
// or every byte a literal with a flag byte for each eight.
int64_t fewest_packed_bytes(int64_t unpacked_size) {
    int64_t items = (unpacked_size + MATCH_MAX - 1) / MATCH_MAX;
    return static_cast<int64_t>(FILE_HEADER_SIZE) + 2 * items + (items + 7) / 8;
}
int64_t most_packed_bytes(int64_t unpacked_size) {
    return static_cast<int64_t>(FILE_HEADER_SIZE) + unpacked_size + (unpacked_size + 7) / 8;
}

// Whether a header that gives another length than the file's own could be a packed file's, cut
// short or with bytes behind it: not when its eight bytes are all text, as the first bytes of a
// text file are (a packed file below 151 MB has a byte below 9 among them: the high bytes of its
// sizes), nor when no packed file of its unpacked size can have its packed size (the first bytes
// of a sound or of any other file, read as sizes); such figures would mean nothing.
bool could_be_packed(const uint8_t* bytes, const PackedFileHeader& header) {
    if (std::all_of(bytes, bytes + FILE_HEADER_SIZE, text_byte)) return false;
    if (header.unpacked_size < 0) return true; // told as a negative size once its length fits
    return header.packed_size >= fewest_packed_bytes(header.unpacked_size) &&
           header.packed_size <= most_packed_bytes(header.unpacked_size);
}

} // namespace

// The sound test comes first, so a head that fits both formats is a sound.
PackedKind identify_packed(const uint8_t* head, std::size_t available, int64_t length) {
    if (looks_like_sound(head, available, length)) return PackedKind::sound;
    // packed_size is read as signed: a value with its top bit set turns negative and cannot equal
    // a length that passed the first test.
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
        if (head.kind == PackedKind::none && !could_be_packed(bytes, head.file)) {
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
