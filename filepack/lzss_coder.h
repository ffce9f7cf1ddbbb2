// The LZSS coder: reads a byte source to its end and hands the LZSS stream of a packed file to a
// byte sink. It never prints: progress goes out as numbers, and the counts stay in the state.
#pragma once

#include "byte_stream.h"
#include "lzss_plain_tree.h"
#include "lzss_tree.h"

#include <cstdint>

namespace zib {

// Progress as numbers: `report` (when not null) is called with the count of input bytes read,
// at exactly the points where zibfile prints its "%12ld\r" progress line (about once per 1024
// bytes), so that its console is the same byte for byte whoever drives the coder.
struct LzssProgress {
    void* context = nullptr;
    void (*report)(void* context, uint64_t bytes_read) = nullptr;
};
struct LzssOutcome {
    bool read_failed = false;  // the source reported an error (-1)
    bool write_failed = false; // the sink refused bytes
};

// Codes all of `input` onto `output`. The input is read in blocks of 16 KiB until `read` gives 0
// (its end) or -1 (an error, which ends the input the same way and sets read_failed); finished
// groups go to `output` 16 KiB at a time, and the last ones before the call returns. Once the
// sink refuses bytes nothing more is handed to it (write_failed), but coding goes on to the end
// of the input, so that the counts and the progress are those of a run whose writes succeed.
// An empty input writes and reports nothing. state.size_in and state.size_out give the bytes read
// and the bytes of the stream. `state` must be freshly value-initialised: the coder relies on its
// zero start.
LzssOutcome lzss_encode(LzssState& state, ByteSource& input, ByteSink& output,
                        const LzssProgress& progress);

// The same stream, found with the step-by-step tree: the definition the fast tree is checked
// against.
LzssOutcome lzss_encode(PlainLzssState& state, ByteSource& input, ByteSink& output,
                        const LzssProgress& progress);

// The same stream as lzss_encode's, found by the ranked coder (lzss_rank_search.h) on inputs long
// enough for it (shorter ones go to the tree), with `workers` threads ranking blocks of the input
// ahead of the calling thread (0: all on the calling thread). With workers asked for, an input
// of one block, or threads that cannot be started, leave the input to the tree: the calling
// thread ranks nothing then, as its stack may be small. The input is read further ahead, a block
// for each block in flight; the bytes never depend on `workers`.
LzssOutcome lzss_encode_ranked(LzssState& state, ByteSource& input, ByteSink& output,
                               const LzssProgress& progress, unsigned workers);

// The same stream as lzss_encode's, found by the split coder (lzss_split_coder.cpp): the ranked
// coder's search spread over `workers` threads beside the calling one, which carries the search
// state from block to block and writes the groups. An input of one block, no workers, or threads
// that cannot be started leave the input to the tree; the bytes never depend on `workers`.
LzssOutcome lzss_encode_split(LzssState& state, ByteSource& input, ByteSink& output,
                              const LzssProgress& progress, unsigned workers);

// The same stream again, by whichever coder is the faster with up to `workers` threads beside
// the calling one: the tree on the calling thread alone below THREADED_MIN_WORKERS, the split
// coder from there on (with at most THREADED_MAX_WORKERS workers, more gaining nothing once the
// coding thread is the bound).
constexpr unsigned THREADED_MIN_WORKERS = 2;
constexpr unsigned THREADED_MAX_WORKERS = 8;
LzssOutcome lzss_encode_threaded(LzssState& state, ByteSource& input, ByteSink& output,
                                 const LzssProgress& progress, unsigned workers);

} // namespace zib
