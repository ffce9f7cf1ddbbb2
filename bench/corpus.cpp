// The generators of the benchmark corpus: text, binary, random, run, sound and deep-tree inputs,
// every byte from fixed seeds so that every run measures the same data.
#include "corpus.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace {

constexpr uint32_t SOUND_RATE = 11025;
constexpr std::size_t WAVE_HEADER_SIZE = 44;
constexpr std::size_t MATCH_MAX = 18; // the longest repeat, and the length of a tree string
constexpr std::size_t DEEP_RUN = MATCH_MAX - 1;

// splitmix64: small, fast and the same on every machine.
struct Random {
    uint64_t state;
};

uint64_t next_random(Random& random) {
    uint64_t z = (random.state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// A number from 0 to bound - 1.
uint32_t random_below(Random& random, uint32_t bound) {
    return static_cast<uint32_t>((next_random(random) >> 32) % bound);
}

// A number from 0 to 1.
double random_unit(Random& random) {
    return static_cast<double>(next_random(random) >> 11) / 9007199254740992.0;
}

// Words of ordinary prose, the commonest first; the text draws early words more often.
constexpr const char* VOCABULARY[] = {
    "the",       "of",        "and",    "to",      "a",         "in",      "is",
    "that",      "it",        "was",    "for",     "on",        "are",     "with",
    "as",        "his",       "they",   "be",      "at",        "one",     "have",
    "this",      "from",      "or",     "had",     "by",        "not",     "but",
    "what",      "all",       "were",   "when",    "we",        "there",   "can",
    "an",        "your",      "which",  "their",   "said",      "if",      "do",
    "will",      "each",      "about",  "how",     "up",        "out",     "them",
    "then",      "she",       "many",   "some",    "so",        "these",   "would",
    "other",     "into",      "has",    "more",    "her",       "two",     "like",
    "him",       "see",       "time",   "could",   "no",        "make",    "than",
    "first",     "been",      "its",    "who",     "now",       "people",  "my",
    "made",      "over",      "did",    "down",    "only",      "way",     "find",
    "use",       "may",       "water",  "long",    "little",    "very",    "after",
    "words",     "called",    "just",   "where",   "most",      "know",    "get",
    "through",   "back",      "much",   "before",  "go",        "good",    "new",
    "write",     "our",       "used",   "me",      "man",       "too",     "any",
    "day",       "same",      "right",  "look",    "think",     "also",    "around",
    "another",   "came",      "come",   "work",    "three",     "word",    "must",
    "because",   "does",      "part",   "even",    "place",     "well",    "such",
    "here",      "take",      "why",    "things",  "help",      "put",     "years",
    "different", "away",      "again",  "off",     "went",      "old",     "number",
    "great",     "tell",      "men",    "say",     "small",     "every",   "found",
    "still",     "between",   "name",   "should",  "home",      "big",     "give",
    "air",       "line",      "set",    "own",     "under",     "read",    "last",
    "never",     "us",        "left",   "end",     "along",     "while",   "might",
    "next",      "sound",     "below",  "saw",     "something", "thought", "both",
    "few",       "those",     "always", "looked",  "show",      "large",   "often",
    "together",  "asked",     "house",  "don't",   "world",     "going",   "want",
    "school",    "important", "until",  "form",    "food",      "keep",    "children",
    "feet",      "land",      "side",   "without", "boy",       "once",    "animals",
    "life",      "enough",    "took",   "four",    "head",      "above",   "kind",
    "began",     "almost",    "live",   "page",    "got",       "earth",   "need",
    "far",       "hand",      "high",   "year",    "mother",    "light",   "country",
    "father",    "let",       "night",  "picture", "being",     "study",   "second",
    "soon",      "story",     "since",  "white",   "ever",      "paper",   "hard",
    "near",      "sentence",  "better", "best",    "across",    "during",  "today",
    "however",   "sure",      "knew",   "it's",    "try",       "told",    "young",
    "sun",       "thing",     "whole",  "hear",    "example",   "heard",   "several",
    "change",    "answer",    "room",   "sea",     "against",   "top",     "turned",
    "learn",     "point",     "city",   "play",    "toward",    "five",    "himself",
    "usually",   "money",     "seen",   "didn't",  "car",       "morning", "I'm",
    "body",      "upon",      "family", "later",   "turn",      "move",    "face",
    "door",      "cut",       "done",   "group",   "true",      "leave",   "red",
    "module",    "sound",     "packer", "window",  "tessivane", "quest",   "dungeon",
    "castle",    "river",     "forest", "lantern", "sword",     "scroll",  "tower",
};
constexpr uint32_t VOCABULARY_SIZE = sizeof VOCABULARY / sizeof VOCABULARY[0];

// Syllables of the made-up words that follow the common ones: names, places, rarer words.
constexpr const char* SYLLABLES[] = {"ka",  "ro",  "mi",  "tel", "an",  "or",  "es",  "vin",
                                     "dar", "lo",  "shi", "ne",  "ul",  "bra", "fen", "gor",
                                     "is",  "ath", "mor", "el",  "qua", "den", "ri",  "sto",
                                     "ven", "lu",  "pe",  "cal", "thi", "wen", "ox",  "tra"};
constexpr uint32_t SYLLABLE_COUNT = sizeof SYLLABLES / sizeof SYLLABLES[0];
constexpr uint32_t MADE_UP_WORDS = 4000;
constexpr uint32_t PHRASE_COUNT = 800;
constexpr uint32_t PHRASE_ODDS = 3; // one word slot in this many opens a phrase

// The words, the phrases that recur as a language's do, and for each a running total of
// weights falling as 1 / rank, so that a few are common and most are rare.
struct Lexicon {
    std::vector<std::string> words;
    std::vector<double> word_weights;
    std::vector<std::vector<uint32_t>> phrases;
    std::vector<double> phrase_weights;
};

std::vector<double> rank_weights(std::size_t count) {
    std::vector<double> totals(count);
    double total = 0;
    for (std::size_t rank = 0; rank < count; ++rank)
        totals[rank] = total += 1.0 / static_cast<double>(rank + 1);
    return totals;
}

uint32_t draw_ranked(Random& random, const std::vector<double>& totals) {
    double target = random_unit(random) * totals.back();
    auto at = std::upper_bound(totals.begin(), totals.end(), target);
    return static_cast<uint32_t>(
        std::min<std::size_t>(static_cast<std::size_t>(at - totals.begin()), totals.size() - 1));
}

Lexicon make_lexicon(Random& random) {
    Lexicon lexicon;
    lexicon.words.assign(VOCABULARY, VOCABULARY + VOCABULARY_SIZE);
    for (uint32_t i = 0; i < MADE_UP_WORDS; ++i) {
        std::string word;
        uint32_t syllables = 2 + random_below(random, 3);
        for (uint32_t k = 0; k < syllables; ++k)
            word += SYLLABLES[random_below(random, SYLLABLE_COUNT)];
        lexicon.words.push_back(word);
    }
    lexicon.word_weights = rank_weights(lexicon.words.size());
    for (uint32_t i = 0; i < PHRASE_COUNT; ++i) {
        std::vector<uint32_t> phrase(2 + random_below(random, 5));
        for (uint32_t& word : phrase)
            word = draw_ranked(random, lexicon.word_weights);
        lexicon.phrases.push_back(phrase);
    }
    lexicon.phrase_weights = rank_weights(lexicon.phrases.size());
    return lexicon;
}

} // namespace

// Sentences of 4 to 20 words, some of them recurring phrases, with commas, ending in . ! or ?,
// lines of at most 72 columns and a blank line between paragraphs.
std::vector<uint8_t> make_text_corpus(std::size_t size, uint64_t seed) {
    Random random{seed};
    const Lexicon lexicon = make_lexicon(random);
    std::vector<uint8_t> text;
    text.reserve(size + 128);
    std::size_t column = 0;
    uint32_t sentences_left = 3 + random_below(random, 6);
    auto put_word = [&](const std::string& word) {
        if (column > 0 && column + 1 + word.size() > 72) {
            text.push_back('\n');
            column = 0;
        } else if (column > 0) {
            text.push_back(' ');
            ++column;
        }
        text.insert(text.end(), word.begin(), word.end());
        column += word.size();
    };
    while (text.size() < size) {
        uint32_t length = 4 + random_below(random, 17);
        std::vector<uint32_t> sentence;
        while (sentence.size() < length) {
            if (random_below(random, PHRASE_ODDS) == 0) {
                const auto& phrase = lexicon.phrases[draw_ranked(random, lexicon.phrase_weights)];
                sentence.insert(sentence.end(), phrase.begin(), phrase.end());
            } else {
                sentence.push_back(draw_ranked(random, lexicon.word_weights));
            }
        }
        for (std::size_t i = 0; i < sentence.size(); ++i) {
            std::string word = lexicon.words[sentence[i]];
            if (i == 0)
                word[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(word[0])));
            if (i + 1 == sentence.size()) {
                uint32_t end = random_below(random, 10);
                word += end < 8 ? "." : end == 8 ? "!" : "?";
            } else if (random_below(random, 9) == 0) {
                word += random_below(random, 4) == 0 ? ";" : ",";
            }
            put_word(word);
        }
        if (--sentences_left == 0) {
            text.insert(text.end(), {'\n', '\n'});
            column = 0;
            sentences_left = 3 + random_below(random, 6);
        }
    }
    text.resize(size);
    return text;
}

// The given programs end to end, repeated until the size is reached.
std::vector<uint8_t> make_binary_corpus(std::size_t size,
                                        const std::vector<std::string>& programs) {
    std::vector<uint8_t> whole;
    for (const std::string& program : programs) {
        std::FILE* file = std::fopen(program.c_str(), "rb");
        if (!file) {
            std::fprintf(stderr, "make_corpus: can't read %s\n", program.c_str());
            continue;
        }
        uint8_t block[65536];
        std::size_t got;
        while ((got = std::fread(block, 1, sizeof block, file)) > 0)
            whole.insert(whole.end(), block, block + got);
        std::fclose(file);
    }
    std::vector<uint8_t> binary;
    if (whole.empty()) return binary;
    binary.reserve(size);
    while (binary.size() < size) {
        std::size_t take = std::min(whole.size(), size - binary.size());
        binary.insert(binary.end(), whole.begin(), whole.begin() + static_cast<long>(take));
    }
    return binary;
}

std::vector<uint8_t> make_random_corpus(std::size_t size, uint64_t seed) {
    Random random{seed};
    std::vector<uint8_t> bytes(size);
    for (uint8_t& byte : bytes)
        byte = static_cast<uint8_t>(next_random(random) >> 56);
    return bytes;
}

// Runs of one byte value, 16 to 4111 bytes long.
std::vector<uint8_t> make_runs_corpus(std::size_t size, uint64_t seed) {
    Random random{seed};
    std::vector<uint8_t> bytes;
    bytes.reserve(size + 4112);
    while (bytes.size() < size) {
        uint8_t value = static_cast<uint8_t>(random_below(random, 256));
        std::size_t length = 16 + random_below(random, 4096);
        bytes.insert(bytes.end(), length, value);
    }
    bytes.resize(size);
    return bytes;
}

namespace {

// The RIFF WAVE header of 8-bit mono PCM: "RIFF", "WAVEfmt ", a 16-byte format chunk, then the
// data chunk, so that the samples start at offset 44.
void put_wave_header(std::vector<uint8_t>& bytes, uint32_t sample_count) {
    auto put32 = [&](uint32_t value) {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
    };
    auto put16 = [&](uint16_t value) {
        bytes.push_back(static_cast<uint8_t>(value));
        bytes.push_back(static_cast<uint8_t>(value >> 8));
    };
    auto put_tag = [&](const char* tag) {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<uint8_t>(tag[i]));
    };
    put_tag("RIFF");
    put32(static_cast<uint32_t>(WAVE_HEADER_SIZE - 8) + sample_count);
    put_tag("WAVE");
    put_tag("fmt ");
    put32(16);         // format chunk length
    put16(1);          // PCM
    put16(1);          // one channel
    put32(SOUND_RATE); // samples per second
    put32(SOUND_RATE); // bytes per second
    put16(1);          // block align
    put16(8);          // bits per sample
    put_tag("data");
    put32(sample_count);
}

} // namespace

// Notes of three voices with a decaying envelope, some held, some gliding, over a noise floor
// that swells and fades, with stretches of near silence between phrases; unsigned 8-bit samples
// around 0x80.
std::vector<uint8_t> make_sound_corpus(std::size_t size, uint64_t seed) {
    Random random{seed};
    uint32_t sample_count = static_cast<uint32_t>(size - WAVE_HEADER_SIZE);
    std::vector<uint8_t> bytes;
    bytes.reserve(size);
    put_wave_header(bytes, sample_count);

    constexpr double PI = 3.14159265358979323846;
    double phase[3] = {0, 0, 0};
    double frequency[3] = {220, 330, 440};
    double glide[3] = {1, 1, 1};
    double level[3] = {0, 0, 0};
    double noise_level = 2;
    double noise_target = 2;
    uint32_t note_left = 0;
    bool silent = false;
    for (uint32_t n = 0; n < sample_count; ++n) {
        if (note_left == 0) {
            note_left = 800 + random_below(random, 6000);
            silent = random_below(random, 8) == 0;
            for (int v = 0; v < 3; ++v) {
                frequency[v] = 110.0 * std::pow(2.0, random_below(random, 36) / 12.0);
                glide[v] =
                    random_below(random, 4) == 0 ? 1.0 + (random_unit(random) - 0.5) * 1e-4 : 1.0;
                level[v] = silent ? 0.0 : 10.0 + 30.0 * random_unit(random);
            }
            noise_target = silent ? 0.5 : 1.0 + 12.0 * random_unit(random) * random_unit(random);
        }
        --note_left;
        double value = 0;
        for (int v = 0; v < 3; ++v) {
            phase[v] += 2 * PI * frequency[v] / SOUND_RATE;
            if (phase[v] > 2 * PI) phase[v] -= 2 * PI;
            frequency[v] = std::min(4000.0, std::max(40.0, frequency[v] * glide[v]));
            value += level[v] * std::sin(phase[v]);
            level[v] *= 0.99985;
        }
        noise_level += (noise_target - noise_level) * 0.001;
        value += noise_level * (random_unit(random) + random_unit(random) - 1.0);
        long sample = std::lround(128.0 + value);
        bytes.push_back(static_cast<uint8_t>(std::min(255L, std::max(0L, sample))));
    }
    return bytes;
}

// Records of 17 bytes 0xFF and one counter byte that climbs from 0 to 254 and starts again.
// Every 18-byte string then holds exactly one counter byte, and every string that starts inside
// a run lands in the one tree of 0xFF. Within the window no string repeats (255 records span
// more than the ring), and each record's strings arrive greater than the strings of the same
// offset in the record before, all below 0xFF: each is placed behind its predecessors along one
// long path, comparing several equal bytes at each node. Runs of 16 bytes or fewer put two
// counters into a string and keep the paths far shorter.
std::vector<uint8_t> make_deep_corpus(std::size_t size) {
    std::vector<uint8_t> bytes;
    bytes.reserve(size + DEEP_RUN + 1);
    uint8_t counter = 0;
    while (bytes.size() < size) {
        bytes.insert(bytes.end(), DEEP_RUN, 0xFF);
        bytes.push_back(counter);
        counter = static_cast<uint8_t>((counter + 1) % 255);
    }
    bytes.resize(size);
    return bytes;
}
