// libzib's contracts as its header states them: every call on a thread with a small stack, the
// statuses each call's comment in zib.h names against those the call returns, broken read
// callbacks, and the words of a fault against those of its status.
#include "program_harness.h"

#include <zib.h>

#include <pthread.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace {

const fs::path SAMPLES = SAMPLES_DIR;
// Read as text while the tests run. The declarations in it give the list of calls that
// small_stack_calls() must cover, and its comments give the statuses that status_cases() is held
// against.
const fs::path HEADER = ZIB_HEADER_PATH;
// One more than the largest signed 32-bit number: 2147483648 against 2147483647. The shift is done
// on a std::size_t because the same shift of a plain int would leave its range.
constexpr std::size_t TWO_GIB = std::size_t{1} << 31;

// The stack of many thread pools and of small C libraries' threads.
constexpr std::size_t SMALL_STACK = 64 * 1024;

// Runs `call` on a new thread with a stack of `stack_size` bytes; false when none could start.
bool run_on_stack(std::size_t stack_size, std::function<void()>& call) {
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, stack_size);
    pthread_t thread;
    // A lambda without captures converts to the plain function pointer pthread_create wants. The
    // callable itself therefore travels as the context pointer and is called through it on the new
    // thread.
    auto body = [](void* context) -> void* {
        (*static_cast<std::function<void()>*>(context))();
        return nullptr;
    };
    bool started = pthread_create(&thread, &attributes, body, &call) == 0;
    // The attributes matter only while the thread is created, so they can go whether or not it
    // started and before it has finished.
    pthread_attr_destroy(&attributes);
    // Without a started thread `thread` holds no valid handle, so there is nothing to join. The
    // join also keeps `call`, which the thread uses by pointer, alive until the thread is done,
    // and lets the caller read what the call wrote.
    if (started) pthread_join(thread, nullptr);
    return started;
}

// Makes repeatable text of exactly `size` bytes from five short words, so that it has many repeats
// for a packer to find. The seed is fixed, so a shorter text is the beginning of a longer one, and
// tests that pack the same size compare the same bytes.
Bytes text_like(std::size_t size) {
    const char* words[] = {"module ", "sound ", "ring ", "packed ", "\n"};
    Bytes bytes;
    for (uint32_t seed = 3; bytes.size() < size;) {
        // Unsigned arithmetic wraps at 32 bits by definition, which this generator relies on. The
        // first step gives 3 * 1664525 + 1013904223 = 1018897798.
        seed = seed * 1664525u + 1013904223u;
        // The choice uses the top eight bits because the low bits of such a generator repeat after
        // few steps. For the first seed, 1018897798 >> 24 is 60, and 60 % 5 is 0, so the text
        // starts with "module ".
        const char* word = words[(seed >> 24) % 5];
        bytes.insert(bytes.end(), word, word + std::strlen(word));
    }
    // The last word may run past the end by up to six bytes, as "module " has seven, so the
    // surplus is cut off here.
    bytes.resize(size);
    return bytes;
}

// Streams through callbacks; `extra` is added to every count a read returns.
struct Stream {
    // Borrowed, not owned: the bytes must outlive the stream. Reading uses `input` and `at` while
    // writing uses `output`, which is why one Stream can serve as the context of both callbacks in
    // the same call.
    const Bytes* input = nullptr;
    std::size_t at = 0;
    // Above zero, the callback claims more bytes than it copied; far below zero, it gives a
    // negative count other than -1. Zero makes it an honest reader.
    long extra = 0;
    // Makes write_stream refuse from its first call on, so `output` stays empty.
    bool write_fails = false;
    Bytes output;
};

Stream stream_of(const Bytes& input, long extra = 0, bool write_fails = false) {
    Stream stream;
    // Keeps the address of `input`, so the argument must be a named object that lives as long as
    // the stream, not a temporary.
    stream.input = &input;
    stream.extra = extra;
    stream.write_fails = write_fails;
    return stream;
}

long read_stream(void* context, void* bytes, std::size_t size) {
    auto& s = *static_cast<Stream*>(context);
    // Near the end fewer bytes are given than asked for: with 10 bytes of input, `at` 8 and a
    // request for 4, n is 2 and `at` becomes 10. The next call then gives 0, the end of the input.
    std::size_t n = std::min(size, s.input->size() - s.at);
    std::memcpy(bytes, s.input->data() + s.at, n);
    s.at += n;
    // The copy above stays within the requested size whatever `extra` is; just the reported count
    // is wrong. At the end of the input `extra` is left out, so the end still reads as a plain 0.
    return static_cast<long>(n) + (n ? s.extra : 0);
}

int write_stream(void* context, const void* bytes, std::size_t size) {
    auto& s = *static_cast<Stream*>(context);
    // Any result but 0 tells the library that the write failed. Nothing is kept of the refused
    // bytes.
    if (s.write_fails) return 1;
    const auto* b = static_cast<const uint8_t*>(bytes);
    s.output.insert(s.output.end(), b, b + size);
    return 0;
}

// Fails at once and touches neither the context nor the buffer, so it can replace read_stream with
// any context.
long failing_read(void*, void*, std::size_t) {
    return -1;
}

Bytes packed_file(const Bytes& input) {
    // The room comes from the library's own bound, so ZIB_OK is expected here for any input; a
    // bound that is too small would show up as a failure in this helper.
    Bytes packed(zib_file_bound(input.size()));
    std::size_t size = 0;
    // EXPECT and not ASSERT, because GoogleTest's ASSERT macros return without a value and this
    // function has one to return.
    EXPECT_EQ(zib_file_pack(input.data(), input.size(), packed.data(), packed.size(), &size),
              ZIB_OK);
    packed.resize(size);
    return packed;
}

// Packs at a fixed rate of 11025. A test that compares its own packing with these bytes must pass
// the same rate, as the small-stack cases do.
Bytes packed_sound(const Bytes& samples, int body) {
    Bytes packed(zib_sound_bound(samples.size()));
    std::size_t size = 0;
    EXPECT_EQ(zib_sound_pack(samples.data(), samples.size(), 11025, body, packed.data(),
                             packed.size(), &size),
              ZIB_OK);
    packed.resize(size);
    return packed;
}

void put_le32(Bytes& bytes, std::size_t at, int32_t value) {
    // Going through an unsigned type makes the shifts well defined for negative values too: -5
    // becomes 0xFFFFFFFB and is stored as FB FF FF FF, lowest byte first. The four bytes from `at`
    // on must already exist, since they are overwritten and not appended.
    auto v = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i)
        bytes[at + static_cast<std::size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}

// The status that unpacking `packed` gives through the buffer and the detailed call, which must
// agree (the detailed call's fault too).
int unpack_status(const Bytes& packed, std::size_t capacity = 1 << 16) {
    // `capacity` is the room offered for the output, so a small one brings about
    // ZIB_OUTPUT_TOO_SMALL. Both calls get the same buffer, one after the other.
    Bytes out(capacity);
    std::size_t size = 0;
    int status = zib_unpack(packed.data(), packed.size(), out.data(), out.size(), &size);
    zib_fault fault{};
    EXPECT_EQ(
        zib_unpack_detailed(packed.data(), packed.size(), out.data(), out.size(), &size, &fault),
        status);
    EXPECT_EQ(fault.status, status);
    return status;
}

// ---- Every call on a small stack ----

struct SmallStackCall {
    // Must be spelled as in zib.h: the test compares the set of these names with the names
    // declared there.
    const char* name;
    std::function<bool()> holds; // the call on the small stack gives what it gives on this one
};

std::vector<SmallStackCall> small_stack_calls() {
    // Static, because the lambdas below run after this function has returned and use these five
    // without capturing them. The expected bytes are also made here, on the calling thread's
    // ordinary stack, before any case runs on the small one.
    static const Bytes text = text_like(40000);
    static const Bytes sound = noise(30000, 5);
    static const Bytes file = packed_file(text);
    static const Bytes coded = packed_sound(sound, ZIB_BODY_CODED);
    // Has to be longer than 100 bytes, as a case below cuts that many off its end.
    static const Bytes wave = read_bytes(SAMPLES / "PLAIN.WAV");
    auto packs = [](const Bytes& expected, auto call) {
        // Runs a packing call and compares its whole result. The 64 spare bytes leave room for a
        // result that is longer than expected, so that it fails by its size instead of by a
        // refused call.
        Bytes out(expected.size() + 64);
        std::size_t size = 0;
        // The status is tested first, so the size is used only after a call that succeeded.
        return call(out.data(), out.size(), &size) == ZIB_OK &&
               Bytes(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(size)) == expected;
    };
    return {
        {"zib_version_string", [] { return std::strlen(zib_version_string()) > 0; }},
        {"zib_status_text", [] { return std::strlen(zib_status_text(ZIB_STREAM_SHORT)) > 0; }},
        {"zib_file_bound", [] { return zib_file_bound(8) > 8; }},
        {"zib_sound_bound", [] { return zib_sound_bound(8) > 8; }},
        {"zib_file_pack",
         [&] {
             return packs(file, [](void* out, std::size_t room, std::size_t* size) {
                 return zib_file_pack(text.data(), text.size(), out, room, size);
             });
         }},
        {"zib_file_pack_with",
         [&] {
             // Options of all zeros must give the same bytes as zib_file_pack, which made `file`.
             bool zeroed = packs(file, [](void* out, std::size_t room, std::size_t* size) {
                 zib_file_options options{};
                 return zib_file_pack_with(&options, text.data(), text.size(), out, room, size);
             });
             // With workers: sorted on threads of the call's own while this one codes, also a
             // text of several blocks with a run longer than one.
             Bytes longer = text_like(150000);
             // Makes 200000 bytes in all, a quarter of them the one repeated letter.
             longer.insert(longer.end(), 50000, 'a');
             bool threaded = true;
             // Both pointers in the list must have the same type for the loop to accept it. `text`
             // is const and `longer` is not, hence the cast. The loop's && also skips the second
             // input once the first has failed.
             for (const Bytes* input : {&text, static_cast<const Bytes*>(&longer)})
                 threaded = threaded &&
                            packs(packed_file(*input),
                                  [input](void* out, std::size_t room, std::size_t* size) {
                                      zib_file_options options{};
                                      // Threads must not change the result: the bytes are compared
                                      // with those of packed_file, which packs without options.
                                      // That call is made inside this lambda, so it runs on the
                                      // small stack as well.
                                      options.workers = 3;
                                      return zib_file_pack_with(&options, input->data(),
                                                                input->size(), out, room, size);
                                  });
             return zeroed && threaded;
         }},
        {"zib_sound_pack",
         [&] {
             // Compares two packings made on the small stack, one by packed_sound and one by the
             // call itself, for three body kinds. ZIB_BODY_FALLBACK is tried in the
             // zib_zibvox_pack case instead.
             bool all = true;
             for (int body : {ZIB_BODY_CODED, ZIB_BODY_STORED, ZIB_BODY_SMALLER})
                 all = all && packs(packed_sound(sound, body),
                                    [body](void* out, std::size_t room, std::size_t* size) {
                                        return zib_sound_pack(sound.data(), sound.size(), 11025,
                                                              body, out, room, size);
                                    });
             return all;
         }},
        {"zib_zibvox_pack",
         [&] {
             bool all = true;
             // One sample for each of four extensions, since the call is given the file's name
             // along with its bytes. This case checks the status and not the packed bytes; its
             // purpose is that all four kinds get through on the small stack.
             for (const char* name : {"PLAIN.WAV", "HIGH.SFR", "DRUM.SND", "TONE.SOU"}) {
                 Bytes input = read_bytes(SAMPLES / name);
                 for (int body :
                      {ZIB_BODY_CODED, ZIB_BODY_STORED, ZIB_BODY_SMALLER, ZIB_BODY_FALLBACK}) {
                     // The bound is taken from the whole file, whatever header it has, as the call
                     // is given the whole file too.
                     Bytes out(zib_sound_bound(input.size()));
                     std::size_t size = 0;
                     all = all && zib_zibvox_pack(name, input.data(), input.size(), body,
                                                  out.data(), out.size(), &size) == ZIB_OK;
                 }
             }
             return all;
         }},
        {"zib_zibvox_pack_detailed",
         [&] {
             // A .WAV file cut short: zibvox's notice that its data ends early.
             Bytes cut(wave.begin(), wave.end() - 100);
             Bytes out(zib_sound_bound(cut.size()));
             std::size_t size = 0;
             zib_notice notice{};
             return zib_zibvox_pack_detailed("PLAIN.WAV", cut.data(), cut.size(), ZIB_BODY_SMALLER,
                                             out.data(), out.size(), &size, &notice) == ZIB_OK &&
                    notice.notice == ZIB_NOTICE_DATA_ENDS;
         }},
        {"zib_notice_text",
         [] {
             zib_notice notice{ZIB_NOTICE_DATA_ENDS, 2956, 11025};
             char said[64];
             // The returned length must match the 44 characters of the sentence, which shows that
             // the text was not cut to fit the 64 bytes. The figures 2956 and 11025 of the notice
             // appear in that order.
             return zib_notice_text(&notice, said, sizeof said) == std::strlen(said) &&
                    std::strcmp(said, "Sound data ends after 2956 of 11025 samples.") == 0;
         }},
        {"zib_version_number", [] { return zib_version_number() == ZIB_VERSION_NUMBER; }},
        {"zib_samples_from_float",
         [] {
             // 20000 floats take 80000 bytes, more than the whole stack of 65536, so a call that
             // copied them onto its stack would overflow here. The vector keeps them on the heap.
             std::vector<float> levels(20000, 0.5f);
             Bytes samples(levels.size());
             // On an unsigned 8-bit scale with its middle at 128, a level of 0.5 lies at 128 + 0.5
             // * 128 = 192. One step either way leaves room for the rounding.
             return zib_samples_from_float(levels.data(), levels.size(), samples.data()) ==
                        ZIB_OK &&
                    samples[0] >= 191 && samples[0] <= 193;
         }},
        {"zib_inspect",
         [&] {
             zib_info info{};
             return zib_inspect(coded.data(), coded.size(), &info) == ZIB_OK &&
                    info.unpacked_size == sound.size();
         }},
        {"zib_inspect_head",
         [&] {
             zib_info info{};
             zib_fault fault{};
             // Passes just the first ZIB_HEAD_SIZE bytes and gives the whole file's length as a
             // separate number, so the answer has to come from the head alone.
             return zib_inspect_head(coded.data(), ZIB_HEAD_SIZE, coded.size(), &info, &fault) ==
                        ZIB_OK &&
                    info.unpacked_size == sound.size() && fault.status == ZIB_OK;
         }},
        {"zib_unpack",
         [&] {
             // Room for exactly the unpacked size and no more: the call must not need spare bytes
             // behind its output.
             Bytes out(text.size());
             std::size_t size = 0;
             return zib_unpack(file.data(), file.size(), out.data(), out.size(), &size) == ZIB_OK &&
                    out == text;
         }},
        {"zib_unpack_detailed",
         [&] {
             Bytes out(sound.size());
             std::size_t size = 0;
             zib_fault fault{};
             return zib_unpack_detailed(coded.data(), coded.size(), out.data(), out.size(), &size,
                                        &fault) == ZIB_OK &&
                    out == sound;
         }},
        {"zib_fault_text",
         [] {
             // The two figures behind the status are the 10 and the 11 of the sentence below. The
             // length check works as for the notice: 36 characters, which fit with their closing
             // zero.
             zib_fault fault{ZIB_STREAM_SHORT, 10, 11, 0, 0};
             char said[64];
             return zib_fault_text(&fault, said, sizeof said) == std::strlen(said) &&
                    std::strcmp(said, "the stream ends after 10 of 11 bytes") == 0;
         }},
        {"zib_wave_header",
         [] {
             unsigned char header[44];
             // A WAVE file opens with the letters "RIFF", so the first byte is a quick sign that
             // the 44 bytes were written.
             return zib_wave_header(11025, 100, header) == ZIB_OK && header[0] == 'R';
         }},
        {"zib_file_pack_stream",
         [&] {
             Stream s = stream_of(text);
             unsigned char header[8];
             // The first 8 bytes of the packed file come back through `header` and not through the
             // write callback. The collected output therefore has to equal the packed file from
             // byte 8 on.
             return zib_file_pack_stream(read_stream, &s, write_stream, &s, header) == ZIB_OK &&
                    Bytes(file.begin() + 8, file.end()) == s.output;
         }},
        {"zib_file_pack_stream_with",
         [&] {
             Stream s = stream_of(text);
             unsigned char header[8];
             bool plain = zib_file_pack_stream_with(nullptr, read_stream, &s, write_stream, &s,
                                                    header) == ZIB_OK &&
                          Bytes(file.begin() + 8, file.end()) == s.output;
             // A second stream is needed, because the first has been read to its end and already
             // holds output.
             Stream t = stream_of(text);
             zib_file_options options{};
             options.workers = 3;
             bool threaded = zib_file_pack_stream_with(&options, read_stream, &t, write_stream, &t,
                                                       header) == ZIB_OK &&
                             Bytes(file.begin() + 8, file.end()) == t.output;
             return plain && threaded;
         }},
        {"zib_sound_pack_stream",
         [&] {
             Stream s = stream_of(sound);
             // Here the head does go through the write callback, so the output is compared with
             // the whole packed sound. The count and the rate must be those that `coded` was made
             // with.
             return zib_sound_pack_stream(read_stream, &s, sound.size(), 11025, ZIB_BODY_CODED,
                                          write_stream, &s) == ZIB_OK &&
                    s.output == coded;
         }},
        {"zib_unpack_stream",
         [&] {
             Stream s = stream_of(file);
             zib_info info{};
             zib_fault fault{};
             // The packed length is given up front, and the input and the output share one Stream:
             // packed bytes are read from `input` while the unpacked text gathers in `output`.
             return zib_unpack_stream(read_stream, &s, file.size(), write_stream, &s, &info,
                                      &fault) == ZIB_OK &&
                    s.output == text;
         }},
    };
}

TEST(LibraryContract, EveryCallRunsOnASixtyFourKilobyteStack) {
    // A call added to zib.h needs an entry in small_stack_calls() before this test passes again.
    // The names are compared first, then each call runs in a child process.
    std::vector<SmallStackCall> calls = small_stack_calls();
    // Every call of the header is here.
    std::string header = read_text(HEADER);
    // From ZIB_API on, takes the first name in lower case that stands right before an opening
    // bracket, without crossing a semicolon. "ZIB_API int zib_unpack(" gives zib_unpack, and a
    // return type that itself begins with zib_ is passed over, as no bracket follows it.
    std::regex declaration(R"(ZIB_API [^;]*?\b(zib_[a-z_]+)\()");
    // As sets, the two show a difference either way: a declared call that has no case, and a case
    // for a call that zib.h no longer declares.
    std::set<std::string> declared, tried;
    for (std::sregex_iterator it(header.begin(), header.end(), declaration), end; it != end; ++it)
        declared.insert((*it)[1]);
    for (const SmallStackCall& call : calls)
        tried.insert(call.name);
    EXPECT_EQ(tried, declared);
    // The child exits with 0 only if the thread started and the check held. `held` is written on
    // that thread and read after run_on_stack has joined it, which is why run_on_stack stands
    // first in the condition.
    for (const SmallStackCall& call : calls) {
        // In a child of its own, so that a stack overflow names the call that overflowed.
        EXPECT_EXIT(
            {
                bool held = false;
                std::function<void()> run = [&] { held = call.holds(); };
                std::exit(run_on_stack(SMALL_STACK, run) && held ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "")
            << call.name;
    }
}

// ---- Documented statuses ----

std::map<std::string, int> status_numbers() {
    // The link between the names in the text of zib.h and the values the compiler knows. A status
    // missing here is skipped when the comments are searched, so a new status needs its line in
    // this table; the last test takes its list of statuses from here too.
    return {{"ZIB_OK", ZIB_OK},
            {"ZIB_BAD_ARGUMENT", ZIB_BAD_ARGUMENT},
            {"ZIB_OUTPUT_TOO_SMALL", ZIB_OUTPUT_TOO_SMALL},
            {"ZIB_TOO_LARGE", ZIB_TOO_LARGE},
            {"ZIB_NOT_PACKED", ZIB_NOT_PACKED},
            {"ZIB_NO_MEMORY", ZIB_NO_MEMORY},
            {"ZIB_READ_FAILED", ZIB_READ_FAILED},
            {"ZIB_WRITE_FAILED", ZIB_WRITE_FAILED},
            {"ZIB_INPUT_SHORT", ZIB_INPUT_SHORT},
            {"ZIB_PACKED_SIZE_MISMATCH", ZIB_PACKED_SIZE_MISMATCH},
            {"ZIB_NEGATIVE_SIZE", ZIB_NEGATIVE_SIZE},
            {"ZIB_STREAM_SHORT", ZIB_STREAM_SHORT},
            {"ZIB_PAIR_PAST_END", ZIB_PAIR_PAST_END},
            {"ZIB_PAIR_BEFORE_INPUT", ZIB_PAIR_BEFORE_INPUT},
            {"ZIB_FLAG_BITS_SET", ZIB_FLAG_BITS_SET},
            {"ZIB_TRAILING_BYTES", ZIB_TRAILING_BYTES},
            {"ZIB_BODY_SHORT", ZIB_BODY_SHORT},
            {"ZIB_BODY_LONG", ZIB_BODY_LONG},
            {"ZIB_LAST_HALF_NOT_ZERO", ZIB_LAST_HALF_NOT_ZERO},
            {"ZIB_WAVE_FORMAT", ZIB_WAVE_FORMAT},
            {"ZIB_WAVE_CHANNELS", ZIB_WAVE_CHANNELS},
            {"ZIB_WAVE_BITS", ZIB_WAVE_BITS}};
}

// The statuses that the comment above each call of zib.h that returns a status names: "A to B"
// names the statuses between, and a comment that opens with another call's name, or says "Returns
// as" one, takes in that call's statuses.
std::map<std::string, std::set<int>> documented_statuses(const std::string& header) {
    std::map<std::string, int> numbers = status_numbers();
    std::map<std::string, std::string> comments;
    // Matches one comment and the int call declared directly below it. Stars are allowed inside
    // only when neither a slash nor another star ends their run, so the match stops at the first
    // end of a comment and cannot run over into the next one. Calls that return another type are
    // left out.
    std::regex block(R"(/\*((?:[^*]|\*+[^*/])*)\*+/\s*ZIB_API int (zib_[a-z_]+)\()");
    for (std::sregex_iterator it(header.begin(), header.end(), block), end; it != end; ++it)
        comments[(*it)[2]] = (*it)[1];
    std::map<std::string, std::set<int>> documented;
    // A std::function, so that the lambda can call itself by name for the call a comment refers
    // to. Results are kept in `documented`, so no comment is searched twice. An entry is stored
    // only once its search is over, so comments must not refer to each other in a circle.
    std::function<std::set<int>(const std::string&)> of = [&](const std::string& call) {
        if (documented.count(call)) return documented[call];
        std::set<int> statuses;
        // A name without a collected comment gets an empty text here and so adds no statuses. This
        // may insert into `comments` while the loop below walks through it, which a std::map
        // allows: its iterators and references stay valid.
        const std::string& text = comments[call];
        std::regex name(R"(ZIB_[A-Z_]+)"), range(R"((ZIB_[A-Z_]+)\s+to\s+(ZIB_[A-Z_]+))");
        // Comments also name constants that are not statuses, such as the body kinds. They match
        // the pattern but are not in the table, so they are passed over.
        for (std::sregex_iterator it(text.begin(), text.end(), name), end; it != end; ++it)
            if (numbers.count(it->str())) statuses.insert(numbers[it->str()]);
        // Both ends belong to the range, and what lies between is decided by the statuses'
        // numbers, not by their order in the table or in the text. The names at both ends must be
        // in status_numbers().
        for (std::sregex_iterator it(text.begin(), text.end(), range), end; it != end; ++it)
            for (const auto& [n, number] : numbers)
                if (number >= numbers[(*it)[1]] && number <= numbers[(*it)[2]])
                    statuses.insert(number);
        // At most one other call is followed: the second pattern is tried only if the comment does
        // not open with a call's name. A comment that opens with its own call's name adds nothing,
        // and the check for that keeps the search from calling itself without end.
        std::smatch base;
        if (std::regex_search(text, base, std::regex(R"(^\s*(zib_[a-z_]+)\b)")) ||
            std::regex_search(text, base, std::regex(R"(Returns as\s+(zib_[a-z_]+))")))
            if (base[1] != call)
                for (int status : of(base[1]))
                    statuses.insert(status);
        return documented[call] = statuses;
    };
    // The results are gathered in `documented` as a side effect, so the returned set is not used
    // here.
    for (const auto& [call, text] : comments)
        of(call);
    return documented;
}

struct StatusCase {
    // The key under which documented_statuses() holds the statuses of this call, so it has to
    // match the spelling in zib.h.
    const char* call;
    int status;
    // Gives the call's status, or -1 where a case also looks at the fault or the notice and finds
    // that it does not agree with the status.
    std::function<int()> run;
};

std::vector<StatusCase> status_cases() {
    // What the cases share is static, since they run after this function has returned. Local
    // helpers such as `wave` are captured by value instead.
    static const Bytes text = text_like(3000);
    static const Bytes sound = noise(2000, 8);
    // The sound above through zib_sound_pack_stream at 8000 Hz.
    static const auto pack_sound_stream = [](bool write_fails, zib_read_fn read, std::size_t count,
                                             int body) {
        // `count` is what the caller promises, not what the stream holds: a count of 2001 for
        // these 2000 bytes brings about ZIB_INPUT_SHORT. ZIB_BODY_SMALLER, which zib_sound_pack
        // takes, is expected to be refused here as a bad argument.
        Stream s = stream_of(sound, 0, write_fails);
        return zib_sound_pack_stream(read, &s, count, 8000, body, write_stream, &s);
    };
    static const Bytes file = packed_file(text);
    static const Bytes stored = packed_sound(sound, ZIB_BODY_STORED);
    // One output buffer and one size for all the cases, so they must run one after another, and
    // none may rely on what an earlier one left behind. Cases that need too little room state a
    // smaller capacity than the buffer really has.
    static Bytes room(1 << 16);
    static std::size_t size = 0;
    // A copy of the sample with one byte changed. The offsets used below are those of the plain
    // 44-byte WAVE header: 20 for the format tag, 22 for the channels and 34 for the bits of a
    // sample. Each field has two bytes, the lower first, so one byte is enough to set a small
    // value.
    auto wave = [](std::size_t at, uint8_t value) {
        Bytes input = read_bytes(SAMPLES / "PLAIN.WAV");
        input[at] = value;
        return input;
    };
    // The formats refuse 2 GiB before they read a byte: a short buffer stands for the input.
    static const Bytes stand_in(64);
    std::vector<StatusCase> cases = {
        {"zib_file_pack", ZIB_OK,
         [] { return zib_file_pack(text.data(), text.size(), room.data(), room.size(), &size); }},
        {"zib_file_pack", ZIB_OUTPUT_TOO_SMALL,
         [] { return zib_file_pack(text.data(), text.size(), room.data(), 20, &size); }},
        {"zib_file_pack", ZIB_TOO_LARGE,
         [] { return zib_file_pack(stand_in.data(), TWO_GIB, room.data(), room.size(), &size); }},
        {"zib_file_pack", ZIB_BAD_ARGUMENT,
         [] { return zib_file_pack(text.data(), text.size(), room.data(), room.size(), nullptr); }},
        {"zib_file_pack_with", ZIB_BAD_ARGUMENT,
         [] {
             zib_file_options options{};
             // A value that the call is expected to refuse before it packs anything; the other
             // options stay zero, so `parse` alone is at fault.
             options.parse = 99;
             return zib_file_pack_with(&options, text.data(), text.size(), room.data(), room.size(),
                                       &size);
         }},
        {"zib_sound_pack", ZIB_OK,
         [] {
             return zib_sound_pack(sound.data(), sound.size(), 8000, ZIB_BODY_SMALLER, room.data(),
                                   room.size(), &size);
         }},
        {"zib_sound_pack", ZIB_OUTPUT_TOO_SMALL,
         [] {
             return zib_sound_pack(sound.data(), sound.size(), 8000, ZIB_BODY_CODED, room.data(),
                                   50, &size);
         }},
        {"zib_sound_pack", ZIB_BAD_ARGUMENT,
         [] {
             // A rate of 0 is the one wrong argument here; the sound, the body and the room would
             // do for a successful call.
             return zib_sound_pack(sound.data(), sound.size(), 0, ZIB_BODY_CODED, room.data(),
                                   room.size(), &size);
         }},
        {"zib_sound_pack", ZIB_TOO_LARGE,
         [] {
             return zib_sound_pack(stand_in.data(), TWO_GIB, 8000, ZIB_BODY_CODED, room.data(),
                                   room.size(), &size);
         }},
        {"zib_zibvox_pack", ZIB_OK,
         [] {
             return zib_zibvox_pack("S.SOU", sound.data(), sound.size(), ZIB_BODY_FALLBACK,
                                    room.data(), room.size(), &size);
         }},
        {"zib_zibvox_pack", ZIB_OUTPUT_TOO_SMALL,
         [] {
             return zib_zibvox_pack("S.SOU", sound.data(), sound.size(), 0, room.data(), 10, &size);
         }},
        {"zib_zibvox_pack", ZIB_TOO_LARGE,
         [] {
             return zib_zibvox_pack("S.SOU", stand_in.data(), TWO_GIB, 0, room.data(), room.size(),
                                    &size);
         }},
        {"zib_zibvox_pack", ZIB_BAD_ARGUMENT,
         [] {
             return zib_zibvox_pack(nullptr, sound.data(), sound.size(), 0, room.data(),
                                    room.size(), &size);
         }},
        {"zib_zibvox_pack", ZIB_WAVE_FORMAT,
         [wave] {
             Bytes input = wave(20, 2); // the format tag behind "WAVEfmt " and its length
             return zib_zibvox_pack("X.WAV", input.data(), input.size(), 0, room.data(),
                                    room.size(), &size);
         }},
        {"zib_zibvox_pack", ZIB_WAVE_CHANNELS,
         [wave] {
             // Two channels: the low byte of the channel count.
             Bytes input = wave(22, 2);
             return zib_zibvox_pack("X.WAV", input.data(), input.size(), 0, room.data(),
                                    room.size(), &size);
         }},
        {"zib_zibvox_pack", ZIB_WAVE_BITS,
         [wave] {
             // Sixteen bits for each sample instead of eight.
             Bytes input = wave(34, 16);
             return zib_zibvox_pack("X.WAV", input.data(), input.size(), 0, room.data(),
                                    room.size(), &size);
         }},
        {"zib_samples_from_float", ZIB_OK,
         [] {
             float level = 0.0f;
             return zib_samples_from_float(&level, 1, room.data());
         }},
        {"zib_samples_from_float", ZIB_BAD_ARGUMENT,
         [] { return zib_samples_from_float(nullptr, 1, room.data()); }},
        {"zib_wave_header", ZIB_OK, [] { return zib_wave_header(8000, 3, room.data()); }},
        {"zib_wave_header", ZIB_BAD_ARGUMENT,
         [] { return zib_wave_header(70000, 3, room.data()); }},
        {"zib_wave_header", ZIB_TOO_LARGE,
         [] { return zib_wave_header(8000, TWO_GIB, room.data()); }},
        {"zib_file_pack_stream", ZIB_OK,
         [] {
             Stream s = stream_of(text);
             return zib_file_pack_stream(read_stream, &s, write_stream, &s, room.data());
         }},
        {"zib_file_pack_stream", ZIB_READ_FAILED,
         [] {
             Stream s = stream_of(text);
             return zib_file_pack_stream(failing_read, &s, write_stream, &s, room.data());
         }},
        {"zib_file_pack_stream", ZIB_WRITE_FAILED,
         [] {
             Stream s = stream_of(text, 0, true);
             return zib_file_pack_stream(read_stream, &s, write_stream, &s, room.data());
         }},
        {"zib_file_pack_stream", ZIB_BAD_ARGUMENT,
         [] {
             Stream s = stream_of(text);
             return zib_file_pack_stream(read_stream, &s, write_stream, &s, nullptr);
         }},
        {"zib_file_pack_stream_with", ZIB_BAD_ARGUMENT,
         [] {
             Stream s = stream_of(text);
             zib_file_options options{};
             // The reserved fields must be zero. One nonzero entry, wherever it stands among them,
             // is enough for a refusal.
             options.reserved[2] = 1;
             return zib_file_pack_stream_with(&options, read_stream, &s, write_stream, &s,
                                              room.data());
         }},
        {"zib_sound_pack_stream", ZIB_OK,
         [] { return pack_sound_stream(false, read_stream, sound.size(), ZIB_BODY_STORED); }},
        {"zib_sound_pack_stream", ZIB_INPUT_SHORT,
         [] { return pack_sound_stream(false, read_stream, sound.size() + 1, ZIB_BODY_CODED); }},
        {"zib_sound_pack_stream", ZIB_READ_FAILED,
         [] { return pack_sound_stream(false, failing_read, sound.size(), ZIB_BODY_CODED); }},
        {"zib_sound_pack_stream", ZIB_WRITE_FAILED,
         [] { return pack_sound_stream(true, read_stream, sound.size(), ZIB_BODY_CODED); }},
        {"zib_sound_pack_stream", ZIB_BAD_ARGUMENT,
         [] { return pack_sound_stream(false, read_stream, sound.size(), ZIB_BODY_SMALLER); }},
        {"zib_sound_pack_stream", ZIB_TOO_LARGE,
         [] { return pack_sound_stream(false, read_stream, TWO_GIB, ZIB_BODY_CODED); }},
        {"zib_unpack_stream", ZIB_READ_FAILED,
         [] {
             Stream s = stream_of(file);
             return zib_unpack_stream(failing_read, &s, file.size(), write_stream, &s, nullptr,
                                      nullptr);
         }},
        {"zib_unpack_stream", ZIB_WRITE_FAILED,
         [] {
             Stream s = stream_of(file, 0, true);
             return zib_unpack_stream(read_stream, &s, file.size(), write_stream, &s, nullptr,
                                      nullptr);
         }},
        {"zib_unpack_stream", ZIB_BAD_ARGUMENT,
         [] {
             // A null read callback is the bad argument. The missing info and fault are allowed,
             // as the two cases above leave them out as well.
             return zib_unpack_stream(nullptr, nullptr, file.size(), write_stream, nullptr, nullptr,
                                      nullptr);
         }},
    };

    // The calls with options, with none, give what the calls without them give.
    cases.push_back({"zib_file_pack_with", ZIB_OK, [] {
                         return zib_file_pack_with(nullptr, text.data(), text.size(), room.data(),
                                                   room.size(), &size);
                     }});
    cases.push_back({"zib_file_pack_with", ZIB_OUTPUT_TOO_SMALL, [] {
                         return zib_file_pack_with(nullptr, text.data(), text.size(), room.data(),
                                                   20, &size);
                     }});
    cases.push_back({"zib_file_pack_with", ZIB_TOO_LARGE, [] {
                         return zib_file_pack_with(nullptr, stand_in.data(), TWO_GIB, room.data(),
                                                   room.size(), &size);
                     }});
    // One lambda covers three outcomes: the captured status decides whether the read callback, the
    // write callback or neither of them fails.
    for (int status : {ZIB_OK, ZIB_READ_FAILED, ZIB_WRITE_FAILED})
        cases.push_back({"zib_file_pack_stream_with", status, [status] {
                             Stream s = stream_of(text, 0, status == ZIB_WRITE_FAILED);
                             return zib_file_pack_stream_with(
                                 nullptr, status == ZIB_READ_FAILED ? failing_read : read_stream,
                                 &s, write_stream, &s, room.data());
                         }});

    // The packed inputs, each through zib_inspect where its header tells the fault, and through
    // every unpacking call.
    struct Packed {
        // The two statuses differ when the fault lies behind the head. Inspecting then still gives
        // ZIB_OK, and only unpacking finds the fault.
        int inspected;
        int unpacked;
        Bytes bytes;
    };
    Bytes negative = file;
    // The first four bytes of a packed file hold its unpacked size, lowest byte first, so this
    // makes that size negative.
    put_le32(negative, 0, -5);
    Bytes past_end = packed_file(Bytes(40, 'a')); // one long pair covers most of it
    // The head now promises 30 bytes while the stream still describes 40, so the pair that copies
    // the run of letters crosses the end at byte 30. The packed size stays true, so inspecting
    // finds nothing wrong.
    put_le32(past_end, 0, 30);
    Bytes long_body = stored;
    // One byte more than the stored body should have. The head is unchanged, so unpacking is what
    // has to notice it.
    long_body.push_back(0);
    std::vector<Packed> packed = {
        {ZIB_OK, ZIB_OK, file},
        {ZIB_NOT_PACKED, ZIB_NOT_PACKED, Bytes{1, 2, 3}},
        {ZIB_PACKED_SIZE_MISMATCH, ZIB_PACKED_SIZE_MISMATCH, Bytes(file.begin(), file.end() - 1)},
        {ZIB_NEGATIVE_SIZE, ZIB_NEGATIVE_SIZE, negative},
        {ZIB_OK, ZIB_PAIR_PAST_END, past_end},
        {ZIB_OK, ZIB_BODY_LONG, long_body},
    };
    // Faults inside the stream or the body, kept as ready-made sample files. All six pass
    // inspection and are refused on unpacking.
    const std::pair<const char*, int> samples[] = {
        {"SHORT.TXZ", ZIB_STREAM_SHORT},  {"LONG.TXZ", ZIB_TRAILING_BYTES},
        {"FLAGS.TXZ", ZIB_FLAG_BITS_SET}, {"AHEAD.TXZ", ZIB_PAIR_BEFORE_INPUT},
        {"SHORT.WAZ", ZIB_BODY_SHORT},    {"HALF.WAZ", ZIB_LAST_HALF_NOT_ZERO}};
    for (const auto& [name, status] : samples)
        packed.push_back({ZIB_OK, status, read_bytes(SAMPLES / name)});
    // Each input becomes five cases: two that inspect and three that unpack. The twelve inputs
    // make sixty cases.
    for (const Packed& p : packed) {
        // Shared, because the cases outlive this loop and std::function copies what it holds: all
        // copies of the five lambdas point to the same bytes.
        auto bytes = std::make_shared<Bytes>(p.bytes);
        cases.push_back({"zib_inspect", p.inspected, [bytes] {
                             zib_info info{};
                             return zib_inspect(bytes->data(), bytes->size(), &info);
                         }});
        // The header's bytes alone, and the fault that says the status.
        cases.push_back({"zib_inspect_head", p.inspected, [bytes] {
                             zib_info info{};
                             zib_fault fault{};
                             // An input shorter than a head is passed whole: of the three bytes
                             // {1, 2, 3} the head is 3 bytes long, not ZIB_HEAD_SIZE. A head
                             // longer than the file would be a bad argument instead.
                             std::size_t head = std::min<std::size_t>(bytes->size(), ZIB_HEAD_SIZE);
                             int status = zib_inspect_head(bytes->data(), head, bytes->size(),
                                                           &info, &fault);
                             return fault.status == status ? status : -1;
                         }});
        for (const char* call : {"zib_unpack", "zib_unpack_detailed", "zib_unpack_stream"}) {
            // A std::string, so that the comparison in the lambda looks at the letters; comparing
            // two char pointers would compare addresses.
            std::string c = call;
            cases.push_back({call, p.unpacked, [bytes, c] {
                                 // unpack_status() makes both the buffer call and the detailed one
                                 // and requires them to agree, so it serves under either name.
                                 if (c != "zib_unpack_stream") return unpack_status(*bytes);
                                 Stream s = stream_of(*bytes);
                                 zib_fault fault{};
                                 int status = zib_unpack_stream(read_stream, &s, bytes->size(),
                                                                write_stream, &s, nullptr, &fault);
                                 return fault.status == status ? status : -1;
                             }});
        }
    }
    // zib_zibvox_pack_detailed returns as zib_zibvox_pack, and sets the notice on every status:
    // none of these inputs has anything to say.
    auto detailed = [](const char* name, const Bytes& input, std::size_t input_size, int body,
                       std::size_t capacity) {
        // Filled with a notice that does not apply. A call that returns without setting it leaves
        // ZIB_NOTICE_NOT_WAVE behind, and the case then gives -1.
        zib_notice notice{ZIB_NOTICE_NOT_WAVE, 1, 2};
        int status = zib_zibvox_pack_detailed(name, input.data(), input_size, body, room.data(),
                                              capacity, &size, &notice);
        return notice.notice == ZIB_NOTICE_NONE ? status : -1;
    };
    cases.push_back({"zib_zibvox_pack_detailed", ZIB_OK, [detailed] {
                         return detailed("S.SOU", sound, sound.size(), ZIB_BODY_FALLBACK,
                                         room.size());
                     }});
    cases.push_back({"zib_zibvox_pack_detailed", ZIB_OUTPUT_TOO_SMALL, [detailed] {
                         return detailed("S.SOU", sound, sound.size(), ZIB_BODY_CODED, 10);
                     }});
    cases.push_back({"zib_zibvox_pack_detailed", ZIB_TOO_LARGE, [detailed] {
                         // The size is passed apart from the bytes so that this case can claim 2
                         // GiB for the 64 bytes of `stand_in`.
                         return detailed("S.SOU", stand_in, TWO_GIB, ZIB_BODY_CODED, room.size());
                     }});
    cases.push_back({"zib_zibvox_pack_detailed", ZIB_BAD_ARGUMENT, [detailed] {
                         return detailed("S.SOU", sound, sound.size(), 99, room.size());
                     }});
    for (auto [status, at, value] :
         {std::tuple{ZIB_WAVE_FORMAT, 20, 2}, std::tuple{ZIB_WAVE_CHANNELS, 22, 2},
          std::tuple{ZIB_WAVE_BITS, 34, 16}}) {
        // Made anew in each round and captured by copy, as it is gone before the case runs. The
        // tuples hold plain ints, hence the casts to the types `wave` takes.
        Bytes input = wave(static_cast<std::size_t>(at), static_cast<uint8_t>(value));
        cases.push_back({"zib_zibvox_pack_detailed", status, [detailed, input] {
                             return detailed("X.WAV", input, input.size(), ZIB_BODY_CODED,
                                             room.size());
                         }});
    }
    cases.push_back({"zib_inspect", ZIB_NOT_PACKED, [] {
                         zib_info info{};
                         return zib_inspect(stand_in.data(), TWO_GIB, &info);
                     }});
    cases.push_back({"zib_inspect", ZIB_BAD_ARGUMENT,
                     [] { return zib_inspect(file.data(), file.size(), nullptr); }});
    // A header of a file beyond 2 GiB, and beyond 4 GiB, which no size_t of 32 bits holds; a head
    // that cannot tell the kind (fewer than 44 bytes of a longer file), one longer than the whole,
    // and no room for the answer.
    for (uint64_t length : {uint64_t{TWO_GIB}, uint64_t{5} << 30})
        cases.push_back({"zib_inspect_head", ZIB_NOT_PACKED, [length] {
                             // The second length is 5368709120. Cut to 32 bits it would be
                             // 1073741824, a length below the limit, so this case also shows that
                             // the whole number arrives.
                             zib_info info{};
                             return zib_inspect_head(file.data(), ZIB_HEAD_SIZE, length, &info,
                                                     nullptr);
                         }});
    // The first pair spells out its type, from which the list takes the type of its elements; the
    // other two are then converted to it.
    for (std::pair<std::size_t, uint64_t> given :
         {std::pair<std::size_t, uint64_t>{8, 100}, {44, 43}, {1, 0}})
        cases.push_back({"zib_inspect_head", ZIB_BAD_ARGUMENT, [given] {
                             zib_info info{};
                             zib_fault fault{};
                             int status = zib_inspect_head(file.data(), given.first, given.second,
                                                           &info, &fault);
                             return fault.status == status ? status : -1;
                         }});
    cases.push_back({"zib_inspect_head", ZIB_BAD_ARGUMENT, [] {
                         return zib_inspect_head(file.data(), ZIB_HEAD_SIZE, file.size(), nullptr,
                                                 nullptr);
                     }});
    // Ten bytes of room for a text of 3000.
    for (const char* call : {"zib_unpack", "zib_unpack_detailed"})
        cases.push_back({call, ZIB_OUTPUT_TOO_SMALL, [] { return unpack_status(file, 10); }});
    cases.push_back(
        {"zib_unpack", ZIB_BAD_ARGUMENT,
         [] { return zib_unpack(file.data(), file.size(), room.data(), room.size(), nullptr); }});
    // A refused call still tells its status in the fault.
    cases.push_back({"zib_unpack_detailed", ZIB_BAD_ARGUMENT, [] {
                         zib_fault fault{};
                         int status = zib_unpack_detailed(file.data(), file.size(), room.data(),
                                                          room.size(), nullptr, &fault);
                         return fault.status == status ? status : -1;
                     }});
    return cases;
}

// What no test here brings about: the working memory cannot be withheld from one call alone,
// and a packed file of 2 GiB takes minutes to stream.
const std::set<std::pair<std::string, int>> NOT_BROUGHT_ABOUT = {
    {"zib_file_pack_stream", ZIB_TOO_LARGE}, {"zib_file_pack_stream_with", ZIB_TOO_LARGE}};

TEST(LibraryContract, EveryCallReturnsExactlyTheStatusesItsCommentNames) {
    // Not const, since the lookups below use operator[]: a call that zib.h does not document gets
    // an empty set, and its cases then fail the check against the comment.
    std::map<std::string, std::set<int>> documented = documented_statuses(read_text(HEADER));
    // Guards against a search that found nothing. With no statuses read from zib.h, the loop over
    // the documented ones would have nothing to check and would pass.
    ASSERT_FALSE(documented["zib_unpack"].empty());
    std::map<std::string, std::set<int>> returned;
    for (const StatusCase& c : status_cases()) {
        int status = c.run();
        EXPECT_EQ(status, c.status) << c.call << " should give " << zib_status_text(c.status);
        EXPECT_TRUE(documented[c.call].count(status))
            << c.call << " returns " << status << ", which zib.h does not name for it";
        // Keeps what was really returned, not what was expected, so a case that gives the wrong
        // status does not count as covering the right one below.
        returned[c.call].insert(status);
    }
    // The other direction: each status a comment names must have been returned by some case. A
    // call without cases gets an empty set from `returned`, so all its named statuses are
    // reported, apart from the exceptions listed here.
    for (const auto& [call, statuses] : documented)
        for (int status : statuses) {
            bool brought_about = returned[call].count(status) || (status == ZIB_NO_MEMORY) ||
                                 NOT_BROUGHT_ABOUT.count({call, status});
            EXPECT_TRUE(brought_about)
                << call << ": zib.h names " << status << ", which no case here gives";
        }
    // Calls that allocate nothing do not promise ZIB_NO_MEMORY.
    for (const char* call :
         {"zib_inspect", "zib_inspect_head", "zib_wave_header", "zib_samples_from_float"})
        EXPECT_FALSE(documented[call].count(ZIB_NO_MEMORY)) << call;
}

// ---- Broken read callbacks and the words of faults ----

TEST(LibraryContract, AReadCallbackThatGivesMoreThanAskedIsAReadFailure) {
    Bytes text = text_like(20000);
    Bytes sound = noise(20000, 9);
    Bytes file = packed_file(text);
    // read_stream adds `extra` to the bytes it copied, so a request for 4096 bytes comes back as
    // 4097 or as 5096. The count passes the request only while more input is left than was asked
    // for, so the inputs must not be made much shorter.
    for (long extra : {1L, 1000L}) {
        SCOPED_TRACE(extra);
        // Each call gets a stream of its own, as a failed call may leave the position anywhere in
        // the input.
        Stream in = stream_of(text, extra);
        unsigned char header[8];
        EXPECT_EQ(zib_file_pack_stream(read_stream, &in, write_stream, &in, header),
                  ZIB_READ_FAILED);
        Stream samples = stream_of(sound, extra);
        EXPECT_EQ(zib_sound_pack_stream(read_stream, &samples, sound.size(), 8000, ZIB_BODY_CODED,
                                        write_stream, &samples),
                  ZIB_READ_FAILED);
        Stream packed = stream_of(file, extra);
        zib_fault fault{};
        EXPECT_EQ(zib_unpack_stream(read_stream, &packed, file.size(), write_stream, &packed,
                                    nullptr, &fault),
                  ZIB_READ_FAILED);
        EXPECT_EQ(fault.status, ZIB_READ_FAILED);
    }
    // Any other negative count too.
    Stream in = stream_of(text, -1000000);
    unsigned char header[8];
    EXPECT_EQ(zib_file_pack_stream(read_stream, &in, write_stream, &in, header), ZIB_READ_FAILED);
}

TEST(LibraryContract, AFaultWithoutFiguresHasTheWordsOfItsStatus) {
    for (const auto& [name, status] : status_numbers()) {
        zib_fault fault{status, 0, 0, 0, 0};
        char text[256];
        zib_fault_text(&fault, text, sizeof text);
        // Statuses in this range put numbers into their fault text, so that text need not match
        // the status's general words, and they are left out here. The test relies on them being
        // numbered without a gap or a stranger between the two ends.
        bool figured = status >= ZIB_PACKED_SIZE_MISMATCH && status <= ZIB_LAST_HALF_NOT_ZERO;
        if (!figured) {
            EXPECT_STREQ(text, zib_status_text(status)) << name;
        }
    }
    // A read that fails while unpacking: the status and the fault in the same words.
    Bytes file = packed_file(text_like(100));
    // The first read fails, so the packed bytes are never looked at. Their length still has to be
    // that of a real file, so that the call gets as far as reading.
    Stream s = stream_of(file);
    zib_fault fault{};
    // ASSERT, because the words compared below mean something only if the call failed in this way
    // and filled the fault.
    ASSERT_EQ(zib_unpack_stream(failing_read, &s, file.size(), write_stream, &s, nullptr, &fault),
              ZIB_READ_FAILED);
    char text[256];
    zib_fault_text(&fault, text, sizeof text);
    EXPECT_STREQ(text, zib_status_text(ZIB_READ_FAILED));
    // A null fault is accepted and has nothing to say, so the length of its text is 0.
    EXPECT_EQ(zib_fault_text(nullptr, text, sizeof text), 0u);
    EXPECT_STREQ(text, "");
}

} // namespace
