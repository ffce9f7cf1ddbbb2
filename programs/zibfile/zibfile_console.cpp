// zibfile's console lines while it packs, printed from the coder's counts.
#include "zibfile_console.h"

#include "messages.h"

namespace zib {

namespace {

constexpr char PROGRESS_LINE[] = "%12lld\r";

// The counts are 64-bit, so that "%lld" never shows a wrapped value (long has 32 bits on Windows).
static_assert(sizeof(long long) >= sizeof(uint64_t),
              "the console lines print 64-bit counts as long long");

void print_progress(void* context, uint64_t bytes_read) {
    auto* console = static_cast<std::FILE*>(context);
    std::fprintf(console, PROGRESS_LINE, static_cast<long long>(bytes_read));
    std::fflush(console);
}

} // namespace

LzssProgress console_progress(std::FILE* console) {
    LzssProgress progress;
    if (console) {
        progress.context = console;
        progress.report = print_progress;
    }
    return progress;
}

void print_size_report(std::FILE* console, uint64_t size_in, uint64_t size_out) {
    uint64_t saved = 100 - (size_out * 100) / size_in;
    std::fprintf(console, MSG_SIZE_IN, static_cast<long long>(size_in));
    std::fprintf(console, MSG_SIZE_OUT, static_cast<long long>(size_out));
    std::fprintf(console, MSG_SAVED, static_cast<long long>(saved));
    std::fflush(console);
}

} // namespace zib
