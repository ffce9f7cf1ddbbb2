// The one size limit of both packed formats: their headers hold sizes and counts as signed
// 32-bit integers, so an input, a packed file or a sample count stays below 2 GiB (2^31).
#pragma once

#include <cstdint>

namespace zib {

constexpr uint64_t PACKED_SIZE_LIMIT = uint64_t{1} << 31; // the first size that does not fit

} // namespace zib
