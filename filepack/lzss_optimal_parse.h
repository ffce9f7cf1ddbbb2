// The smallest LZSS stream of an input: an optimal parse of literals and pairs, block by block,
// over the longest repeat that the coder's search tree finds at every position. Within the greedy
// coder's reach every reader of packed files reads it; it is never larger than the greedy
// coder's stream of the same input.
#pragma once

#include "byte_stream.h"
#include "lzss_coder.h"
#include "lzss_coding.h"
#include "lzss_format.h"
#include "lzss_tree.h"

#include <cstddef>
#include <cstdint>

namespace zib {

// Which ring positions a pair may read.
enum class LzssReach {
    // What the greedy coder's streams read: distances 1 to 4078 back, and of the space fill
    // only positions 4060 to 4077 (the 18 before the first input byte).
    greedy_coder,
    // Distances 1 to 4096 back and the whole space fill, for readers that keep the whole ring
    // and take each byte of a repeat from it before storing the byte they give out.
    whole_ring,
};

// The parse is optimal within blocks of about this many input bytes; a block ends where the
// greedy parse has an item boundary, so that the greedy parse's items of the block are among
// those the block chooses from.
constexpr int OPTIMAL_BLOCK = 65536;
// Input bytes kept before a block: the farthest a pair reads back.
constexpr int OPTIMAL_HISTORY = RING_SIZE;
// Positions whose repeats are known at once: the block and the greedy item that may end it.
constexpr int OPTIMAL_SPAN = OPTIMAL_BLOCK + MATCH_MAX;
// The history, the span, the look-ahead behind it, and room for one 8-byte load past the end.
constexpr int OPTIMAL_WINDOW = OPTIMAL_HISTORY + OPTIMAL_SPAN + MATCH_MAX + 8;

// Everything one call keeps, about 0.8 MB. It must be freshly value-initialised: the search
// tree relies on its zero start.
struct OptimalParseState {
    LzssState tree;
    // Input bytes from window_start on; positions before the input hold the space fill.
    uint8_t window[OPTIMAL_WINDOW];
    // For the positions from the block's start on: the longest repeat that may be coded there
    // (0 when shorter than MATCH_MIN), the ring position it starts at, and the greedy coder's
    // own length there.
    uint8_t repeat_length[OPTIMAL_SPAN];
    uint8_t greedy_length[OPTIMAL_SPAN];
    uint16_t repeat_position[OPTIMAL_SPAN];
    // The parse of the block, worked back from its end: the fewest bits from each position to
    // the end and the length of the item that gives them (1 for a literal).
    uint32_t bits_to_end[OPTIMAL_SPAN + 1];
    uint8_t item_length[OPTIMAL_SPAN];
    uint8_t output[LZSS_OUTPUT_BLOCK_SIZE + LZSS_GROUP_BUFFER_SIZE];
    GroupWriter writer;   // its groups, in `output`
    int64_t window_start; // the input byte in window[0]; negative in front of the input
    uint64_t read_end;    // input bytes read into the window
    uint64_t stored;      // input bytes that went into the ring
    uint64_t block_start; // the block's first position
    uint64_t scanned;     // positions whose repeats are known
    uint16_t current;     // the ring position the tree has just searched
    uint16_t oldest;      // the ring position that the next input byte replaces
    int lookahead;        // input bytes from `current` on in the ring
    bool input_ended, read_failed;
    uint64_t size_in;  // input bytes read
    uint64_t size_out; // bytes of the LZSS stream handed to the output
};

// Codes all of `input` onto `output` with the smallest stream that reads only what `reach`
// allows. Reads, errors and refused writes behave as with lzss_encode: a read error ends the
// input (read_failed), and once the sink refuses bytes nothing more is handed to it
// (write_failed) while the coding goes on, so that the counts are those of a run whose writes
// succeed. state.size_in and state.size_out give the bytes read and the bytes of the stream.
LzssOutcome lzss_encode_optimal(OptimalParseState& state, LzssReach reach, ByteSource& input,
                                ByteSink& output);

} // namespace zib
