// Microbenchmarks of the LZSS coder, the nibble delta coder and the reader, in MB/s of the
// unpacked data, on the memory sources and sinks that the library uses, so that no disk, stream
// or console time is counted; and the same work through the library's buffer calls.
#include "corpus.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#ifdef ZIB_BENCH_FILEPACK
#include "lzss_coder.h"
#endif
#ifdef ZIB_BENCH_SOUNDPACK
#include "sound_header.h"
#endif
#ifdef ZIB_BENCH_UNPACK
#include "packed_reader.h"
#endif
#ifdef ZIB_BENCH_LIBRARY
#include <zib.h>
#endif

#if defined(ZIB_BENCH_FILEPACK) || defined(ZIB_BENCH_SOUNDPACK) || defined(ZIB_BENCH_UNPACK)
using namespace zib;
#endif

namespace {

// Small, fixed inputs: one pass takes milliseconds, so a whole run takes seconds. The deep-tree
// input is far slower per byte than text, hence its smaller size (its paths still lengthen over
// the first 700 KB or so, so this measures its opening stretch).
constexpr std::size_t MICRO_SIZE = 512 * 1024;
constexpr std::size_t MICRO_DEEP_SIZE = 256 * 1024;
// Used by the benchmarks that handle sound alone; the SOUND kind of corpus_input takes MICRO_SIZE
// instead.
constexpr std::size_t MICRO_SOUND_SIZE = 1024 * 1024;

// KIND_COUNT must stay last: it sizes KIND_NAMES and the per-kind caches and ends the registration
// loops. KIND_NAMES is indexed by these values, so both lists need the same order.
enum CorpusKind { TEXT, BINARY, RANDOM, RUNS, SOUND, DEEP, KIND_COUNT };
constexpr const char* KIND_NAMES[KIND_COUNT] = {"text", "binary", "random",
                                                "runs", "sound",  "deep"};

// The seeds match those of make_corpus, so the text, random and runs inputs are the opening bytes
// of the files it writes, cut at MICRO_SIZE.
std::vector<uint8_t> make_input(CorpusKind kind) {
    switch (kind) {
    case TEXT:
        return make_text_corpus(MICRO_SIZE, 1);
    case BINARY:
        // On Linux this path is the running benchmark program itself, so the binary input needs no
        // argument but changes with each build that changes the program. The result is empty if it
        // can't be read.
        return make_binary_corpus(MICRO_SIZE, {"/proc/self/exe"});
    case RANDOM:
        return make_random_corpus(MICRO_SIZE, 3);
    case RUNS:
        return make_runs_corpus(MICRO_SIZE, 4);
    case SOUND:
        return make_sound_corpus(MICRO_SIZE, 5);
    case DEEP:
        return make_deep_corpus(MICRO_DEEP_SIZE);
    // Named so that the switch covers the whole enum; it falls through to the empty vector.
    case KIND_COUNT:
        break;
    }
    return {};
}

// Each input is made once, on first use.
const std::vector<uint8_t>& corpus_input(CorpusKind kind) {
    static std::vector<uint8_t> inputs[KIND_COUNT];
    static bool made[KIND_COUNT] = {};
    if (!made[kind]) {
        inputs[kind] = make_input(kind);
        made[kind] = true;
    }
    return inputs[kind];
}

#if defined(ZIB_BENCH_FILEPACK) || defined(ZIB_BENCH_SOUNDPACK) || defined(ZIB_BENCH_UNPACK)

// The coders and the reader read and write memory through the byte sources and sinks that the
// library gives them, so that no stream or console time is counted.
struct MemoryRun {
    MemorySource in_memory;
    MemorySink out_memory;
    ByteSource in;
    ByteSink out;
};

// A run over `input`, into `buffer` made `capacity` bytes long.
void start_run(MemoryRun& run, const std::vector<uint8_t>& input, std::vector<uint8_t>& buffer,
               std::size_t capacity) {
    buffer.assign(capacity, 0);
    run.in_memory = MemorySource{input.data(), input.size(), 0};
    run.out_memory = MemorySink{buffer.data(), buffer.size(), 0};
    run.in = memory_source(run.in_memory);
    run.out = memory_sink(run.out_memory);
}

#endif

// Room for any LZSS stream of `size` input bytes: all literals add one flag byte per eight.
std::size_t lzss_capacity(std::size_t size) {
    // For 512 KB that is 524288 + 65536 + 64 = 589888 bytes. The division rounds down, so the 64
    // also covers the flag byte of a last, incomplete group of eight.
    return size + size / 8 + 64;
}

#ifdef ZIB_BENCH_FILEPACK

// The LZSS stream of `input` behind its 8-byte header, as a packed file holds it.
std::vector<uint8_t> pack_file(const std::vector<uint8_t>& input) {
    auto state = std::make_unique<LzssState>();
    std::vector<uint8_t> stream;
    MemoryRun run;
    start_run(run, input, stream, lzss_capacity(input.size()));
    lzss_encode(*state, run.in, run.out, LzssProgress{});
    std::size_t length = run.out_memory.length;
    PackedFileHeader header{static_cast<int32_t>(input.size()),
                            static_cast<int32_t>(FILE_HEADER_SIZE + length)};
    auto bytes = encode_file_header(header);
    std::vector<uint8_t> packed(bytes.begin(), bytes.end());
    packed.insert(packed.end(), stream.begin(), stream.begin() + static_cast<long>(length));
    return packed;
}

void lzss_encode_bench(benchmark::State& bench, CorpusKind kind) {
    const std::vector<uint8_t>& input = corpus_input(kind);
    if (input.empty()) {
        bench.SkipWithError("no input");
        return;
    }
    auto coder = std::make_unique<LzssState>();
    std::vector<uint8_t> output;
    std::size_t packed_length = 0;
    for (auto _ : bench) {
        *coder = LzssState{};
        MemoryRun run;
        start_run(run, input, output, lzss_capacity(input.size()));
        lzss_encode(*coder, run.in, run.out, LzssProgress{});
        packed_length = run.out_memory.length;
        benchmark::DoNotOptimize(output.data());
    }
    bench.SetBytesProcessed(bench.iterations() * static_cast<int64_t>(input.size()));
    bench.counters["packed%"] =
        100.0 * static_cast<double>(packed_length) / static_cast<double>(input.size());
}

#endif

#ifdef ZIB_BENCH_SOUNDPACK

// The sound corpus is a whole .WAV file, so the header writer finds the samples and their count
// as zibvox does; the name tells it the kind.
constexpr char SOUND_NAME[] = "BENCH.WAV";

// Writes the header and the coded body of `input` through `run`; the escapes, or -1 when the
// header was refused.
int32_t pack_sound_into(SoundPackState& state, MemoryRun& run, const std::vector<uint8_t>& input) {
    auto reader = std::make_unique<SoundReader>();
    start_reader(*reader, run.in);
    SoundNotices notices{};
    if (write_sound_header(state, *reader, run.out, SOUND_NAME, static_cast<int32_t>(input.size()),
                           notices))
        return -1;
    return delta_encode(state, *reader, run.out);
}

// A packed sound: 44-byte header and coded body.
std::vector<uint8_t> pack_sound(const std::vector<uint8_t>& input) {
    auto state = std::make_unique<SoundPackState>();
    std::vector<uint8_t> packed;
    MemoryRun run;
    start_run(run, input, packed, input.size() * 2 + 64);
    pack_sound_into(*state, run, input);
    packed.resize(run.out_memory.length);
    return packed;
}

void delta_encode_bench(benchmark::State& bench) {
    const std::vector<uint8_t> input = make_sound_corpus(MICRO_SOUND_SIZE, 5);
    std::vector<uint8_t> output;
    std::size_t packed_length = 0;
    int32_t escapes = 0;
    auto state = std::make_unique<SoundPackState>();
    for (auto _ : bench) {
        *state = SoundPackState{};
        MemoryRun run;
        start_run(run, input, output, input.size() * 2 + 64);
        escapes = pack_sound_into(*state, run, input);
        if (escapes < 0) {
            bench.SkipWithError("the sound header was refused");
            return;
        }
        packed_length = run.out_memory.length;
        benchmark::DoNotOptimize(output.data());
    }
    bench.SetBytesProcessed(bench.iterations() * static_cast<int64_t>(input.size()));
    bench.counters["packed%"] =
        100.0 * static_cast<double>(packed_length) / static_cast<double>(input.size());
    bench.counters["escapes"] = escapes;
}

#endif

#if defined(ZIB_BENCH_UNPACK)

// Decodes `packed` once per iteration into memory and checks once that it gives `original`
// (after `skip` bytes, the .WAV header that the raw samples leave out) back.
void unpack_bench(benchmark::State& bench, const std::vector<uint8_t>& packed,
                  const std::vector<uint8_t>& original, std::size_t skip, bool sound) {
    auto reader = std::make_unique<UnpackState>();
    std::vector<uint8_t> output;
    ReaderOutcome outcome;
    for (auto _ : bench) {
        *reader = UnpackState{};
        MemoryRun run;
        start_run(run, packed, output, original.size() + 64);
        PackedHead head;
        outcome = read_packed_head(*reader, run.in, static_cast<int64_t>(packed.size()), head);
        if (outcome.problem == Problem::none)
            outcome = sound ? unpack_sound(*reader, head, SoundOutput::raw, run.out)
                            : unpack_file(*reader, head, run.out);
        if (outcome.problem != Problem::none) {
            bench.SkipWithError("the reader found a fault in the packed data");
            return;
        }
        benchmark::DoNotOptimize(output.data());
    }
    std::size_t length = original.size() - skip;
    if (std::memcmp(output.data(), original.data() + skip, length) != 0) {
        bench.SkipWithError("the reader did not give the original back");
        return;
    }
    bench.SetBytesProcessed(bench.iterations() * static_cast<int64_t>(length));
}

#endif

#if defined(ZIB_BENCH_UNPACK) && defined(ZIB_BENCH_FILEPACK)
void unpack_file_bench(benchmark::State& bench, CorpusKind kind) {
    const std::vector<uint8_t>& input = corpus_input(kind);
    static std::vector<uint8_t> packed[KIND_COUNT];
    if (packed[kind].empty()) packed[kind] = pack_file(input);
    unpack_bench(bench, packed[kind], input, 0, false);
}
#endif

#if defined(ZIB_BENCH_UNPACK) && defined(ZIB_BENCH_SOUNDPACK)
void unpack_sound_bench(benchmark::State& bench) {
    static const std::vector<uint8_t> input = make_sound_corpus(MICRO_SOUND_SIZE, 5);
    static const std::vector<uint8_t> packed = pack_sound(input);
    constexpr std::size_t WAVE_HEADER_BYTES = 44;
    unpack_bench(bench, packed, input, WAVE_HEADER_BYTES, true);
}
#endif

#ifdef ZIB_BENCH_LIBRARY

// A buffer call of the library, timed: `call` packs or unpacks `input` into a buffer of `room`
// bytes and gives the size it wrote.
template <class Call>
void library_bench(benchmark::State& bench, const std::vector<uint8_t>& input, std::size_t room,
                   std::size_t processed, Call call) {
    std::vector<uint8_t> output(room);
    std::size_t size = 0;
    for (auto _ : bench) {
        if (call(input, output, size) != ZIB_OK) {
            bench.SkipWithError("the call did not succeed");
            return;
        }
        benchmark::DoNotOptimize(output.data());
    }
    bench.SetBytesProcessed(bench.iterations() * static_cast<int64_t>(processed));
}

// This and the next two functions give the library's calls one common shape, so that library_bench
// and library_output can take any of them. The whole vector is offered as room and the written
// size comes back in size.
int file_pack_call(const std::vector<uint8_t>& input, std::vector<uint8_t>& output,
                   std::size_t& size) {
    return zib_file_pack(input.data(), input.size(), output.data(), output.size(), &size);
}

int unpack_call(const std::vector<uint8_t>& packed, std::vector<uint8_t>& output,
                std::size_t& size) {
    return zib_unpack(packed.data(), packed.size(), output.data(), output.size(), &size);
}

int zibvox_pack_call(const std::vector<uint8_t>& input, std::vector<uint8_t>& output,
                     std::size_t& size) {
    return zib_zibvox_pack("BENCH.WAV", input.data(), input.size(), 0, output.data(), output.size(),
                           &size);
}

// Runs a call once, untimed, to prepare packed data for the unpack benchmarks. The buffer is cut
// from the offered room to the size written; an empty vector stands for a failed call.
std::vector<uint8_t> library_output(const std::vector<uint8_t>& input, std::size_t room,
                                    int (*call)(const std::vector<uint8_t>&, std::vector<uint8_t>&,
                                                std::size_t&)) {
    std::vector<uint8_t> output(room);
    std::size_t size = 0;
    if (call(input, output, size) != ZIB_OK) return {};
    output.resize(size);
    return output;
}

void lib_file_pack_bench(benchmark::State& bench, CorpusKind kind) {
    const std::vector<uint8_t>& input = corpus_input(kind);
    library_bench(bench, input, zib_file_bound(input.size()), input.size(), file_pack_call);
}

void lib_unpack_file_bench(benchmark::State& bench, CorpusKind kind) {
    const std::vector<uint8_t>& input = corpus_input(kind);
    std::vector<uint8_t> packed =
        library_output(input, zib_file_bound(input.size()), file_pack_call);
    // The first input.size() is the room, exactly the unpacked size with nothing spare; the second
    // is the byte count for the rate.
    library_bench(bench, packed, input.size(), input.size(), unpack_call);
}

void lib_zibvox_pack_bench(benchmark::State& bench) {
    const std::vector<uint8_t> input = make_sound_corpus(MICRO_SOUND_SIZE, 5);
    library_bench(bench, input, zib_sound_bound(input.size()), input.size(), zibvox_pack_call);
}

void lib_unpack_sound_bench(benchmark::State& bench) {
    const std::vector<uint8_t> input = make_sound_corpus(MICRO_SOUND_SIZE, 5);
    std::vector<uint8_t> packed =
        library_output(input, zib_sound_bound(input.size()), zibvox_pack_call);
    // The rate here counts the whole .WAV file, 1048576 bytes, whereas unpack_sound_bench leaves
    // out the 44-byte header.
    library_bench(bench, packed, input.size(), input.size(), unpack_call);
}

#endif

// The names have the form operation/kind, so --benchmark_filter can pick out one operation or one
// kind. Which groups exist depends on the ZIB_BENCH_ macros set for the build.
void register_benchmarks() {
#ifdef ZIB_BENCH_FILEPACK
    for (int kind = 0; kind < KIND_COUNT; ++kind)
        benchmark::RegisterBenchmark((std::string("lzss_encode/") + KIND_NAMES[kind]).c_str(),
                                     lzss_encode_bench, static_cast<CorpusKind>(kind))
            ->Unit(benchmark::kMillisecond);
#endif
#ifdef ZIB_BENCH_SOUNDPACK
    benchmark::RegisterBenchmark("delta_encode/sound", delta_encode_bench)
        ->Unit(benchmark::kMillisecond);
#endif
#if defined(ZIB_BENCH_UNPACK) && defined(ZIB_BENCH_FILEPACK)
    for (int kind = 0; kind < KIND_COUNT; ++kind)
        benchmark::RegisterBenchmark((std::string("unpack_file/") + KIND_NAMES[kind]).c_str(),
                                     unpack_file_bench, static_cast<CorpusKind>(kind))
            ->Unit(benchmark::kMillisecond);
#endif
#if defined(ZIB_BENCH_UNPACK) && defined(ZIB_BENCH_SOUNDPACK)
    benchmark::RegisterBenchmark("unpack_sound/sound", unpack_sound_bench)
        ->Unit(benchmark::kMillisecond);
#endif
#ifdef ZIB_BENCH_LIBRARY
    // Packing and unpacking are registered in the same turn of the loop, which keeps the two
    // entries of a kind next to each other.
    for (int kind = 0; kind < KIND_COUNT; ++kind) {
        std::string name = KIND_NAMES[kind];
        auto corpus = static_cast<CorpusKind>(kind);
        benchmark::RegisterBenchmark(("lib_file_pack/" + name).c_str(), lib_file_pack_bench, corpus)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("lib_unpack_file/" + name).c_str(), lib_unpack_file_bench,
                                     corpus)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark("lib_zibvox_pack/sound", lib_zibvox_pack_bench)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("lib_unpack_sound/sound", lib_unpack_sound_bench)
        ->Unit(benchmark::kMillisecond);
#endif
}

} // namespace

int main(int argc, char** argv) {
    // Removes the benchmark library's own flags from argv, so whatever is left is unknown and ends
    // the program with status 1 before anything is measured.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    // Has to come before RunSpecifiedBenchmarks, which runs what has been registered by then.
    register_benchmarks();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
