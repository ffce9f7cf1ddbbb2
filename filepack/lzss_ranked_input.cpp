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

// The stream position past the last one that block `block` was filled with.
uint64_t block_top(uint64_t block) {
    return block_start(block) + RANK_BLOCK + MATCH_MAX - 1;
}

// A source that gives back the bytes read ahead into the filled blocks, then the rest of the
// input: what the input block still holds, then the source itself, or its end as it gave it.
struct ReplaySource {
    RankedRun* run;
    uint64_t next;    // the stream position of the next byte to give back
    uint64_t read_to; // past the last one read ahead
};

std::ptrdiff_t replay_read(void* context, uint8_t* bytes, std::size_t size) {
    auto& replay = *static_cast<ReplaySource*>(context);
    InputBlock& rest = *replay.run->input;
    if (replay.next == replay.read_to) {
        if (rest.at < rest.end) {
            std::size_t n = std::min(size, rest.end - rest.at);
            std::memcpy(bytes, rest.bytes + rest.at, n);
            rest.at += n;
            return static_cast<std::ptrdiff_t>(n);
        }
        if (rest.ended) return rest.failed ? -1 : 0;
        return rest.source->read(rest.source->context, bytes, size);
    }
    // Block k was filled from block_top(k - 1) (the first block from RING_START) to block_top(k).
    uint64_t block = (replay.next - (MATCH_MAX - 1)) / RANK_BLOCK;
    const SortedBlock& filled = block_of(*replay.run, block);
    uint64_t end = std::min(block_top(block), replay.read_to);
    std::size_t n = static_cast<std::size_t>(std::min<uint64_t>(size, end - replay.next));
    std::memcpy(bytes, filled.bytes + (replay.next - filled.base), n);
    replay.next += n;
    return static_cast<std::ptrdiff_t>(n);
}

} // namespace

// The tree codes the input after all, from its start: the filled blocks' bytes are given again.
LzssOutcome encode_by_tree(LzssState& state, RankedRun& run, ByteSink& output,
                           const LzssProgress& progress) {
    uint64_t read_to = run.ended ? run.end : block_top(run.filled - 1);
    ReplaySource replay{&run, RING_START, read_to};
    ByteSource replayed{&replay, replay_read, nullptr};
    LzssOutcome outcome = lzss_encode(state, replayed, output, progress);
    outcome.read_failed = outcome.read_failed || run.input->failed;
    return outcome;
}

} // namespace zib
