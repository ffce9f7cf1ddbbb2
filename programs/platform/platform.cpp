// The platform calls that need nothing of the system but the layer's own, for every system.
#include "platform.h"

namespace zib {

bool name_exists(const char* path) {
    FileInfo info;
    return look_through_name(path, info);
}

bool length_of(int descriptor, int64_t& length) {
    FileInfo info;
    if (!look_at_descriptor(descriptor, info) || info.kind != FileKind::regular) return false;
    length = info.size;
    return true;
}

} // namespace zib
