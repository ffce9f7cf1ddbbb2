// pack_with: a packed file made through libzib's zib_file_pack_stream_with, as zibfile makes
// one, for timing and measuring a parse (and zibfile's parse with worker threads) as a whole
// process beside zibfile.
//
//   pack_with zibfile|smallest|smallest_whole_ring INPUT OUTPUT [WORKERS]
#include <zib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Gives the count read, 0 at the end of the input and -1 on an error. An error after some bytes
// still hands those over; the stream's error flag stays set, so a later call that gets nothing
// returns -1.
long read_file(void* context, void* bytes, size_t size) {
    auto* file = static_cast<std::FILE*>(context);
    size_t got = std::fread(bytes, 1, size, file);
    return got == 0 && std::ferror(file) ? -1 : static_cast<long>(got);
}

// Zero means success here, so a short write gives 1.
int write_file(void* context, const void* bytes, size_t size) {
    return std::fwrite(bytes, 1, size, static_cast<std::FILE*>(context)) == size ? 0 : 1;
}

// Leaves `parse` as it was when no name matches; the match is exact, case included.
bool parse_named(const char* name, int& parse) {
    const struct {
        const char* name;
        int parse;
    } parses[] = {{"zibfile", ZIB_PARSE_ZIBFILE},
                  {"smallest", ZIB_PARSE_SMALLEST},
                  {"smallest_whole_ring", ZIB_PARSE_SMALLEST_WHOLE_RING}};
    for (const auto& known : parses) {
        if (std::strcmp(name, known.name) != 0) continue;
        parse = known.parse;
        return true;
    }
    return false;
}

} // namespace

int main(int argc, char** argv) {
    zib_file_options options{};
    // The count is tested first, so argv[1] is read only when it exists.
    if ((argc != 4 && argc != 5) || !parse_named(argv[1], options.parse)) {
        std::fprintf(
            stderr,
            "usage: pack_with zibfile|smallest|smallest_whole_ring INPUT OUTPUT [WORKERS]\n");
        return 2;
    }
    if (argc == 5) options.workers = static_cast<unsigned>(std::strtoul(argv[4], nullptr, 10));
    std::FILE* input = std::fopen(argv[2], "rb");
    // Opened only once the input is open: "wb" empties an existing file, which a mistyped INPUT
    // must not cost.
    std::FILE* output = input ? std::fopen(argv[3], "wb") : nullptr;
    if (!input || !output) {
        std::fprintf(stderr, "pack_with: cannot open %s\n", input ? argv[3] : argv[2]);
        return 1;
    }
    unsigned char header[8] = {};
    // Eight zero bytes hold the header's place, so the packed stream starts at offset 8.
    std::fwrite(header, 1, sizeof header, output); // the sizes are known at the end
    int status = zib_file_pack_stream_with(&options, read_file, input, write_file, output, header);
    // The real header overwrites the zeros only after packing succeeded.
    bool written = status == ZIB_OK && std::fseek(output, 0, SEEK_SET) == 0 &&
                   std::fwrite(header, 1, sizeof header, output) == sizeof header;
    std::fclose(input);
    // Closing flushes buffered bytes, so a full disk may show only here.
    if (std::fclose(output) != 0) written = false;
    if (!written) {
        std::fprintf(stderr, "pack_with: %s: %s\n", argv[2], zib_status_text(status));
        return 1;
    }
    return 0;
}
