// libzib's calls on any bytes: zib_inspect and zib_unpack read them as a packed file or sound,
// with the input ending at a page that may not be touched, so that a read past its end faults;
// zib_inspect_head, given the first 44 bytes alone and the length, tells what zib_inspect tells;
// the output buffer is too small or exact, and nothing is written past it. The same bytes also
// go through the packers and back.
#include "guarded_copy.h"

#include <zib.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr uint8_t GUARD_BYTE = 0x5A;
constexpr std::size_t GUARD = 32;

bool guard_intact(const std::vector<uint8_t>& room, std::size_t capacity) {
    for (std::size_t i = capacity; i < room.size(); ++i)
        if (room[i] != GUARD_BYTE) return false;
    return true;
}

void check_reader(const uint8_t* data, std::size_t size) {
    GuardedCopy packed(data, size);
    zib_info info{};
    int inspected = zib_inspect(packed.bytes, size, &info);
    GuardedCopy head(data, size < ZIB_HEAD_SIZE ? size : ZIB_HEAD_SIZE);
    zib_info head_info{};
    zib_fault head_fault{};
    if (zib_inspect_head(head.bytes, head.size, size, &head_info, &head_fault) != inspected ||
        head_fault.status != inspected || std::memcmp(&head_info, &info, sizeof info) != 0)
        std::abort();
    // A little room first, then as much as the header promises.
    std::size_t needed = inspected == ZIB_OK ? info.unpacked_size : 0;
    for (std::size_t capacity : {std::size_t{3}, needed}) {
        if (capacity > (std::size_t{64} << 20)) continue;
        std::vector<uint8_t> room(capacity + GUARD, GUARD_BYTE);
        std::size_t produced = 0;
        zib_fault fault{};
        int status =
            zib_unpack_detailed(packed.bytes, size, room.data(), capacity, &produced, &fault);
        if (!guard_intact(room, capacity)) std::abort();
        if (status != fault.status) std::abort();
        if (status == ZIB_OK && produced > capacity) std::abort();
        if (inspected != ZIB_OK && status == ZIB_OK) std::abort(); // a header inspect refused
        char text[64];
        if (zib_fault_text(&fault, text, sizeof text) && std::strlen(text) >= sizeof text)
            std::abort();
    }
}

void check_round_trips(const uint8_t* data, std::size_t size) {
    std::vector<uint8_t> packed(zib_file_bound(size));
    std::size_t packed_size = 0, back_size = 0;
    std::vector<uint8_t> back(size + 1);
    if (zib_file_pack(data, size, packed.data(), packed.size(), &packed_size) != ZIB_OK ||
        zib_unpack(packed.data(), packed_size, back.data(), back.size(), &back_size) != ZIB_OK ||
        back_size != size || (size && std::memcmp(back.data(), data, size) != 0))
        std::abort();
    packed.assign(zib_sound_bound(size), 0);
    // Every body word zib_sound_pack takes: 2 is the smaller body's value before 1.4.
    const int bodies[] = {ZIB_BODY_CODED, ZIB_BODY_STORED, 2, ZIB_BODY_SMALLER};
    int body = size ? bodies[data[0] % 4] : ZIB_BODY_CODED;
    if (zib_sound_pack(data, size, 11025, body, packed.data(), packed.size(), &packed_size) !=
            ZIB_OK ||
        zib_unpack(packed.data(), packed_size, back.data(), back.size(), &back_size) != ZIB_OK ||
        back_size != size || (size && std::memcmp(back.data(), data, size) != 0))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    check_reader(data, size);
    check_round_trips(data, size);
    return 0;
}
