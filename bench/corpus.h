// The benchmark corpus: deterministic inputs of each kind the packers meet, shared by the corpus
// writer and the microbenchmarks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr std::size_t CORPUS_MB = 1024 * 1024;
constexpr std::size_t CORPUS_CASE_SIZE = 4 * CORPUS_MB;    // each ordinary file
constexpr std::size_t CORPUS_DEEP_SIZE = 1 * CORPUS_MB;    // the deep-tree file, slow by design
constexpr std::size_t CORPUS_LARGE_SIZE = 100 * CORPUS_MB; // the large files of --large

// Words of a fixed vocabulary, commonest most often, in sentences with punctuation, lines of at
// most 72 columns and blank lines between paragraphs.
std::vector<uint8_t> make_text_corpus(std::size_t size, uint64_t seed);

// The named files end to end, repeated up to `size`; empty when none could be read.
std::vector<uint8_t> make_binary_corpus(std::size_t size, const std::vector<std::string>& programs);

// Uniformly random bytes.
std::vector<uint8_t> make_random_corpus(std::size_t size, uint64_t seed);

// Runs of one byte value, 16 to 4111 bytes each.
std::vector<uint8_t> make_runs_corpus(std::size_t size, uint64_t seed);

// A whole RIFF WAVE file of `size` bytes: 44-byte header, then 8-bit mono samples at 11025 Hz of
// mixed tones and noise.
std::vector<uint8_t> make_sound_corpus(std::size_t size, uint64_t seed);

// An input whose strings build one long path in the coder's search tree.
std::vector<uint8_t> make_deep_corpus(std::size_t size);
