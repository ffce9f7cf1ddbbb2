// The platform calls that need nothing of the system but the layer's own, for every system.
#include "platform.h"

namespace zib {

bool name_exists(const char* path) {
    struct stat info {};
    return look_through_name(path, info);
}

bool length_of(int descriptor, int64_t& length) {
    struct stat info {};
    if (!look_at_descriptor(descriptor, info) || !S_ISREG(info.st_mode)) return false;
    length = static_cast<int64_t>(info.st_size);
    return true;
}

} // namespace zib
