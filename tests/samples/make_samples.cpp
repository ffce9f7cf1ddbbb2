// Remakes the sample files of this folder: the inputs, the packed sounds expected of them (coded
// here straight from the format's definition), and the broken packed files that unzib must refuse.
// Usage: make_samples [FOLDER]  (default: the current folder). PROSE.TXZ is not made here: it is
// what zibfile writes for PROSE.TXT (see README.md).
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

std::string folder = ".";

void save(const std::string& name, const Bytes& bytes) {
    std::ofstream out(folder + "/" + name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out) std::fprintf(stderr, "make_samples: cannot write %s\n", name.c_str());
}

void put16(Bytes& bytes, uint32_t value) {
    bytes.push_back(static_cast<uint8_t>(value));
    bytes.push_back(static_cast<uint8_t>(value >> 8));
}

void put32(Bytes& bytes, uint32_t value) {
    put16(bytes, value & 0xFFFF);
    put16(bytes, value >> 16);
}

void put_text(Bytes& bytes, const std::string& text) {
    bytes.insert(bytes.end(), text.begin(), text.end());
}

void put_bytes(Bytes& bytes, const Bytes& more) {
    bytes.insert(bytes.end(), more.begin(), more.end());
}

// A triangle wave: from `low` up to `high` and back in steps of `step`, `count` samples.
Bytes triangle(int low, int high, int step, int count) {
    Bytes samples;
    int value = low, direction = step;
    for (int i = 0; i < count; ++i) {
        samples.push_back(static_cast<uint8_t>(value));
        if (value + direction > high || value + direction < low) direction = -direction;
        value += direction;
    }
    return samples;
}

// Bytes that jump about: a small linear congruential sequence.
Bytes noise(int count, uint32_t seed) {
    Bytes samples;
    for (int i = 0; i < count; ++i) {
        seed = seed * 1103515245u + 12345u;
        samples.push_back(static_cast<uint8_t>(seed >> 16));
    }
    return samples;
}

// A RIFF WAVE file: the format chunk (16 bytes of record, then `extra`), the chunks in
// `between`, then the data chunk with its pad byte when the count is odd.
Bytes wave(uint16_t channels, uint32_t rate, uint16_t bits, const Bytes& extra,
           const Bytes& between, const Bytes& samples) {
    Bytes body;
    put_text(body, "WAVEfmt ");
    put32(body, static_cast<uint32_t>(16 + extra.size()));
    put16(body, 1);
    put16(body, channels);
    put32(body, rate);
    put32(body, rate * channels * bits / 8);
    put16(body, static_cast<uint32_t>(channels * bits / 8));
    put16(body, bits);
    put_bytes(body, extra);
    put_bytes(body, between);
    put_text(body, "data");
    put32(body, static_cast<uint32_t>(samples.size()));
    put_bytes(body, samples);
    if (samples.size() % 2) body.push_back(0);
    Bytes file;
    put_text(file, "RIFF");
    put32(file, static_cast<uint32_t>(body.size()));
    put_bytes(file, body);
    return file;
}

// The packed sound header: stored flag, rate, count, "Vexo", 32 zero bytes.
Bytes sound_header(uint16_t stored, uint16_t rate, int32_t count) {
    Bytes header;
    put16(header, stored);
    put16(header, rate);
    put32(header, static_cast<uint32_t>(count));
    put_text(header, "Vexo");
    header.resize(44, 0);
    return header;
}

// The coded body, position by position: a sample stored whole puts its low four bits at an even
// position (a low half) and its high four bits at an odd one; a difference of -7 to +7 between
// the samples taken as signed bytes is one nibble, anything else an escape (15) and the sample
// whole.
Bytes coded_body(const Bytes& samples, int& escapes) {
    std::vector<int> positions;
    auto whole = [&](uint8_t sample) {
        for (int k = 0; k < 2; ++k)
            positions.push_back(positions.size() % 2 ? sample >> 4 : sample & 0x0F);
    };
    escapes = 0;
    if (samples.empty()) return Bytes();
    whole(samples[0]);
    for (std::size_t i = 1; i < samples.size(); ++i) {
        int d = static_cast<int8_t>(samples[i]) - static_cast<int8_t>(samples[i - 1]);
        if (d > 7 || d < -7) {
            positions.push_back(15);
            whole(samples[i]);
            ++escapes;
        } else {
            positions.push_back(d >= 0 ? d : 7 - d);
        }
    }
    Bytes body((positions.size() + 1) / 2, 0);
    for (std::size_t p = 0; p < positions.size(); ++p)
        body[p / 2] |= static_cast<uint8_t>(p % 2 ? positions[p] << 4 : positions[p]);
    return body;
}

// Writes the packed sound of `samples` and reports its escape count for the test's table.
void save_sound(const std::string& name, bool stored, uint16_t rate, const Bytes& samples) {
    Bytes file = sound_header(stored ? 1 : 0, rate, static_cast<int32_t>(samples.size()));
    int escapes = 0;
    Bytes body = coded_body(samples, escapes);
    put_bytes(file, stored ? samples : body);
    save(name, file);
    std::printf("%-10s %5zu samples, %3d escapes, %4zu bytes%s\n", name.c_str(), samples.size(),
                escapes, file.size(), stored ? " (stored)" : "");
}

Bytes part(const Bytes& bytes, std::size_t from, std::size_t count) {
    return Bytes(bytes.begin() + static_cast<long>(from),
                 bytes.begin() + static_cast<long>(from + count));
}

// A packed file: unpacked size, packed size (header included), the stream.
Bytes packed_file(uint32_t unpacked, uint32_t packed, const Bytes& stream) {
    Bytes file;
    put32(file, unpacked);
    put32(file, packed);
    put_bytes(file, stream);
    return file;
}

Bytes packed_file(uint32_t unpacked, const Bytes& stream) {
    return packed_file(unpacked, static_cast<uint32_t>(8 + stream.size()), stream);
}

void make_files() {
    const std::string cab = "cab on cab off";
    save("cab.txt", Bytes(cab.begin(), cab.end()));
    // The stream from the worked example: six literals, the pair (4077, 6), a literal; then a
    // second group of one literal.
    const Bytes cab_stream = {0xBF, 0x63, 0x61, 0x62, 0x20, 0x6F,
                              0x6E, 0xED, 0xF3, 0x66, 0x01, 0x66};
    save("cab.txZ", packed_file(14, cab_stream));

    // Text longer than the ring, so that positions wrap, with repeats near and far.
    const char* words[] = {"sound ", "module ", "ring ",   "packed ", "the ",    "of ",
                           "byte ",  "a ",      "nibble ", "tree ",   "header ", "\n"};
    std::string prose;
    uint32_t seed = 7;
    while (prose.size() < 6000) {
        seed = seed * 1103515245u + 12345u;
        prose += words[(seed >> 16) % 12];
    }
    save("PROSE.TXT", Bytes(prose.begin(), prose.end()));

    // Broken packed files, each one fault.
    Bytes cut = packed_file(14, cab_stream);
    cut.resize(cut.size() - 3);
    save("CUT.TXZ", cut);
    save("SIZE.TXZ", packed_file(14, 36, cab_stream));
    Bytes longer = cab_stream;
    longer.push_back(0x20);
    longer.push_back(0x20);
    save("LONG.TXZ", packed_file(14, longer));
    save("SHORT.TXZ", packed_file(20, cab_stream));
    Bytes flags = cab_stream;
    flags[10] = 0x03;
    save("FLAGS.TXZ", packed_file(14, flags));
    // Literals A and B at positions 4078 and 4079, then a pair of length 3 at 4090.
    save("AHEAD.TXZ", packed_file(5, {0x03, 0x41, 0x42, 0xFA, 0xF0}));
}

void make_sounds() {
    // Headerless: 301 bytes, of which the body takes the first 300; steps of 5 and a jump of 40
    // every 100 samples.
    Bytes tone = triangle(0x10, 0x50, 5, 300);
    for (std::size_t i = 100; i < tone.size(); i += 100)
        for (std::size_t j = i; j < std::min(i + 10, tone.size()); ++j)
            tone[j] = static_cast<uint8_t>(tone[j] + 40);
    Bytes tone_file = tone;
    tone_file.push_back(0xEE);
    save("TONE.SOU", tone_file);
    save_sound("TONE.SOZ", false, 11025, tone);

    // A standard .WAV: unsigned samples about the silence level 0x80, crossing it.
    Bytes plain = triangle(0x80 - 45, 0x80 + 45, 3, 400);
    save("PLAIN.WAV", wave(1, 22050, 8, {}, {}, plain));
    save_sound("PLAIN.WAZ", false, 22050, plain);

    // A .WAV with a LIST chunk between the format and the data chunk, and an odd count; the
    // name is in lower case, as a user might type it.
    Bytes list_chunk;
    put_text(list_chunk, "LIST");
    put32(list_chunk, 18);
    put_text(list_chunk, "INFOINAM");
    put32(list_chunk, 6);
    put_text(list_chunk, "Chime");
    list_chunk.push_back(0);
    Bytes chime = triangle(0x20, 0x60, 4, 333);
    for (std::size_t i = 0; i < chime.size(); i += 37)
        chime[i] = static_cast<uint8_t>(chime[i] ^ 0x40);
    save("list.wav", wave(1, 8000, 8, {}, list_chunk, chime));
    save_sound("LIST.WAZ", false, 8000, chime);

    // A .WAV whose format chunk is 18 bytes long (cbSize 0 behind the record); packed with -m,
    // and the coded file is kept.
    Bytes slow = triangle(0x30, 0x50, 1, 256);
    save("FMT18.WAV", wave(1, 16000, 8, {0x00, 0x00}, {}, slow));
    save_sound("FMT18.WAZ", false, 16000, slow);

    // A Sounder file at 6000 Hz, packed with -n: the body is the input from offset 8 without its
    // last byte.
    Bytes drum_file = {0x00, 0x00, 0x70, 0x17, 0x00, 0x00, 0x00, 0x00};
    Bytes drum = noise(200, 11);
    put_bytes(drum_file, drum);
    save("DRUM.SND", drum_file);
    save_sound("DRUM.SNZ", true, 6000, part(drum, 0, 199));

    // A .SFR file: rate word 20000 (gives 22050), a count of 250, and 5 bytes more than that.
    Bytes sfr_file = {'S', 'F', 'R', 0, 0, 0, 0x20, 0x4E, 0, 0, 0, 0, 0, 0, 250, 0, 0, 0};
    Bytes high = triangle(0x08, 0x78, 7, 255);
    put_bytes(sfr_file, high);
    save("HIGH.SFR", sfr_file);
    save_sound("HIGH.SFZ", false, 22050, part(high, 0, 250));

    // Noise packed with -m: coded it grows past the input, so the file is stored.
    Bytes hiss = noise(201, 5);
    save("NOISE.SOU", hiss);
    save_sound("NOISE.SOZ", true, 11025, part(hiss, 0, 200));
    int escapes = 0;
    coded_body(part(hiss, 0, 200), escapes);
    std::printf("NOISE.SOU coded first: %d escapes, %zu bytes\n", escapes,
                44 + coded_body(part(hiss, 0, 200), escapes).size());

    // .WAV files that zibvox refuses.
    save("STEREO.WAV", wave(2, 11025, 8, {}, {}, noise(100, 3)));
    save("WIDE.WAV", wave(1, 11025, 16, {}, {}, noise(100, 4)));

    // Broken packed sounds: eight samples 20 22 24 26 28 60 61 62 code as 20 22 22 6F 10 01.
    Bytes eight = sound_header(0, 11025, 8);
    put_bytes(eight, {0x20, 0x22, 0x22, 0x6F});
    save("SHORT.WAZ", eight);
    put_bytes(eight, {0x10, 0xF1});
    save("HALF.WAZ", eight);
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 1) folder = argv[1];
    make_files();
    make_sounds();
    return 0;
}
