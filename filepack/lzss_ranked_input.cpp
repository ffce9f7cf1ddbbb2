// The ranked coders' input: filling a block of stream positions, and giving the bytes read
// ahead back to the tree.
#include "lzss_ranked_input.h"

#include <algorithm>
#include <cstring>

namespace zib {

// Fills the next block's bytes: the overlap from the block before, then input, then past the
// input's end the ring's older bytes. False when the first block finds the input too short for
// the ranked coder (the bytes read are then in the block, from RING_START on).
bool fill_next_block(RankedRun& run) {
    uint64_t index = run.filled;
    SortedBlock& block = block_of(run, index);
    block.base = block_base(index);
    uint64_t from; // the first stream position read here
    if (index == 0) {
        std::memset(block.bytes, SPACE_FILL, RING_START - FIRST_POSITION);
        from = RING_START;
    } else {
        const SortedBlock& before = block_of(run, index - 1);
        from = block_start(index) + MATCH_MAX - 1;
        std::memcpy(block.bytes, before.bytes + (block.base - before.base),
                    static_cast<std::size_t>(from - block.base));
    }
    uint64_t top = block_start(index) + RANK_BLOCK + MATCH_MAX - 1;
    uint64_t v = from;
    if (!run.ended) {
        v += take_bytes(*run.input, block.bytes + (v - block.base), top - v);
        if (v < top) {
            run.ended = true;
            run.end = v;
            if (index == 0 && v - RING_START < RANKED_MIN_INPUT) return false;
        }
    }
    for (; v < top; ++v)
        block.bytes[v - block.base] =
            v >= block.base + RING_SIZE ? block.bytes[v - RING_SIZE - block.base] : SPACE_FILL;
    uint64_t last = block_start(index) + RANK_BLOCK;
    if (run.ended && run.end < last) last = run.end;
    block.count = static_cast<int>(last - block.base);
    ++run.filled;
    if (run.workers) sort_workers_filled(run.workers, run.filled);
    return true;
}

namespace {

// A source that gives back the bytes read ahead into the first block, then the rest of the
// input: what the input block still holds, then the source itself, or its end as it gave it.
struct ReplaySource {
    const uint8_t* bytes;
    std::size_t size, at;
    InputBlock* rest;
};

std::ptrdiff_t replay_read(void* context, uint8_t* bytes, std::size_t size) {
    auto& replay = *static_cast<ReplaySource*>(context);
    InputBlock& rest = *replay.rest;
    if (replay.at == replay.size) {
        if (rest.at < rest.end) {
            std::size_t n = std::min(size, rest.end - rest.at);
            std::memcpy(bytes, rest.bytes + rest.at, n);
            rest.at += n;
            return static_cast<std::ptrdiff_t>(n);
        }
        if (rest.ended) return rest.failed ? -1 : 0;
        return rest.source->read(rest.source->context, bytes, size);
    }
    std::size_t n = std::min(size, replay.size - replay.at);
    std::memcpy(bytes, replay.bytes + replay.at, n);
    replay.at += n;
    return static_cast<std::ptrdiff_t>(n);
}

} // namespace

// The tree codes the input after all, from its start: the first block's bytes are given again.
LzssOutcome encode_by_tree(LzssState& state, RankedRun& run, ByteSink& output,
                           const LzssProgress& progress) {
    uint64_t read_to = run.ended ? run.end : block_start(0) + RANK_BLOCK + MATCH_MAX - 1;
    ReplaySource replay{run.blocks[0].bytes + (RING_START - FIRST_POSITION),
                        static_cast<std::size_t>(read_to - RING_START), 0, run.input};
    ByteSource replayed{&replay, replay_read, nullptr};
    LzssOutcome outcome = lzss_encode(state, replayed, output, progress);
    outcome.read_failed = outcome.read_failed || run.input->failed;
    return outcome;
}

} // namespace zib
