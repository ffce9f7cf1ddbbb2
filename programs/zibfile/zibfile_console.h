// zibfile's console lines while it packs: the progress count and the size report.
#pragma once

#include "lzss_coder.h"

#include <cstdint>
#include <cstdio>

namespace zib {

// A progress that prints each count as "%12ld\r" to `console` and flushes it; with a nullptr
// console it reports nowhere.
LzssProgress console_progress(std::FILE* console);

// "Size In : ...", "Size Out: ...", "Saved   : ...%" and a flush, for a run that read `size_in`
// bytes (at least 1: an empty input has no report) and gave a stream of `size_out` bytes. The
// saving is worked unsigned, so a grown stream wraps to a value printed as negative: zibfile's own
// figure, which zibvox's and zib's differ from on purpose (zibvox_run.h tells how).
void print_size_report(std::FILE* console, uint64_t size_in, uint64_t size_out);

} // namespace zib
