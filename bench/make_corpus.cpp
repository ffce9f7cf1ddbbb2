// make_corpus: writes the benchmark corpus into one folder, the same bytes on every run.
#include "corpus.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// False means that the file couldn't be opened, came out short or failed on closing; a message
// goes to stderr and main carries on with the next file.
bool write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        std::fprintf(stderr, "make_corpus: can't write %s\n", path.c_str());
        return false;
    }
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose stands first so that the file is closed even after a short write. It also flushes
    // what stdio still buffers, so a full disk may show up only here.
    ok = (std::fclose(file) == 0) && ok;
    if (!ok)
        std::fprintf(stderr, "make_corpus: write failed on %s\n", path.c_str());
    else
        std::printf("%-16s %10zu bytes\n", path.substr(path.rfind('/') + 1).c_str(), bytes.size());
    return ok;
}

void print_usage() {
    std::fprintf(stderr, "usage: make_corpus DIR [--large] [programs...]\n"
                         "  writes text.txt binary.bin random.bin runs.bin sound.wav deep.bin\n"
                         "  into DIR; --large adds text_large.txt and sound_large.wav (100 MB);\n"
                         "  binary.bin is the named programs end to end, repeated\n");
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2 || std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0) {
        print_usage();
        return argc < 2 ? 1 : 0;
    }
    std::string dir = argv[1];
    bool large = false;
    std::vector<std::string> programs;
    // --large may stand anywhere after DIR; other arguments are taken as program paths.
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--large") == 0)
            large = true;
        else
            programs.push_back(argv[i]);
    }

    bool ok = write_file(dir + "/text.txt", make_text_corpus(CORPUS_CASE_SIZE, 1));
    if (programs.empty()) {
        std::fprintf(stderr, "make_corpus: no programs named, binary.bin not written\n");
    } else {
        std::vector<uint8_t> binary = make_binary_corpus(CORPUS_CASE_SIZE, programs);
        // An empty result means that no byte could be read from the named programs, which makes
        // the exit status 1. Naming no programs at all leaves ok as it was.
        ok = !binary.empty() && write_file(dir + "/binary.bin", binary) && ok;
    }
    // write_file stands before && ok here and below: the other way round, one failed file would
    // short-circuit the rest and they would not be written.
    ok = write_file(dir + "/random.bin", make_random_corpus(CORPUS_CASE_SIZE, 3)) && ok;
    ok = write_file(dir + "/runs.bin", make_runs_corpus(CORPUS_CASE_SIZE, 4)) && ok;
    ok = write_file(dir + "/sound.wav", make_sound_corpus(CORPUS_CASE_SIZE, 5)) && ok;
    ok = write_file(dir + "/deep.bin", make_deep_corpus(CORPUS_DEEP_SIZE)) && ok;
    if (large) {
        ok = write_file(dir + "/text_large.txt", make_text_corpus(CORPUS_LARGE_SIZE, 11)) && ok;
        ok = write_file(dir + "/sound_large.wav", make_sound_corpus(CORPUS_LARGE_SIZE, 15)) && ok;
    }
    return ok ? 0 : 1;
}
