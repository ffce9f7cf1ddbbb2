// code_with: a packed file made by one of the LZSS coders directly, as the library's threaded
// calls would make it with that coder, for timing the coders against each other as whole
// processes (the bytes are zibfile's whichever coder makes them).
//
//   code_with tree|ranked|split INPUT OUTPUT [WORKERS]
#include "byte_stream.h"
#include "lzss_coder.h"
#include "lzss_format.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

using namespace zib;

namespace {

// A short read still returns its bytes even if an error cut it short; -1 comes only when an error
// leaves nothing to hand over, and 0 means end of file.
std::ptrdiff_t read_file(void* context, uint8_t* bytes, std::size_t size) {
    auto* file = static_cast<std::FILE*>(context);
    std::size_t got = std::fread(bytes, 1, size, file);
    return got == 0 && std::ferror(file) ? -1 : static_cast<std::ptrdiff_t>(got);
}

bool write_file(void* context, const uint8_t* bytes, std::size_t size) {
    return std::fwrite(bytes, 1, size, static_cast<std::FILE*>(context)) == size;
}

} // namespace

int main(int argc, char** argv) {
    const char* coders[] = {"tree", "ranked", "split"};
    int coder = -1;
    // With fewer than three arguments the loop never runs, so argv[1] is not compared and coder
    // stays -1, which leads to the usage message.
    for (int i = 0; argc >= 4 && i < 3; ++i)
        if (std::strcmp(argv[1], coders[i]) == 0) coder = i;
    if ((argc != 4 && argc != 5) || coder < 0) {
        std::fprintf(stderr, "usage: code_with tree|ranked|split INPUT OUTPUT [WORKERS]\n");
        return 2;
    }
    // Text that is not a number gives 0, the same as leaving the argument out; the tree coder
    // takes no worker count.
    unsigned workers = argc == 5 ? static_cast<unsigned>(std::strtoul(argv[4], nullptr, 10)) : 0;
    std::FILE* input = std::fopen(argv[2], "rb");
    // The output is opened only once the input is, so a mistyped input name does not truncate an
    // existing output file.
    std::FILE* output = input ? std::fopen(argv[3], "wb") : nullptr;
    if (!input || !output) {
        std::fprintf(stderr, "code_with: cannot open %s\n", input ? argv[3] : argv[2]);
        return 1;
    }
    auto state = std::make_unique<LzssState>();
    ByteSource source{input, read_file, nullptr};
    ByteSink sink{output, write_file};
    // The header holds sizes known only after coding, so its space is skipped here and filled in
    // afterwards.
    std::fseek(output, FILE_HEADER_SIZE, SEEK_SET);
    LzssOutcome outcome = coder == 0 ? lzss_encode(*state, source, sink, LzssProgress{})
                          : coder == 1
                              ? lzss_encode_ranked(*state, source, sink, LzssProgress{}, workers)
                              : lzss_encode_split(*state, source, sink, LzssProgress{}, workers);
    // The packed size counts the header too: 1000 coded bytes behind the 8-byte header are
    // recorded as 1008.
    auto header = encode_file_header({static_cast<int32_t>(state->size_in),
                                      static_cast<int32_t>(state->size_out + FILE_HEADER_SIZE)});
    bool written = !outcome.read_failed && !outcome.write_failed &&
                   std::fseek(output, 0, SEEK_SET) == 0 &&
                   std::fwrite(header.data(), 1, header.size(), output) == header.size();
    std::fclose(input);
    // Closing flushes buffered bytes, so a full disk may show up only here; the result has to be
    // checked before success is reported.
    if (std::fclose(output) != 0) written = false;
    if (!written) {
        std::fprintf(stderr, "code_with: %s: failed\n", argv[2]);
        return 1;
    }
    return 0;
}
