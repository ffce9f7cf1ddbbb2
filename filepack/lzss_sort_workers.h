// Worker threads that rank the ranked coder's blocks ahead of the coding thread, in the order
// they were filled.
#pragma once

#include "lzss_block_sort.h"

#include <cstdint>

namespace zib {

struct RankPool;

// Starts `workers` threads (at least 1) over `buffers` blocks: block i lies in blocks[i % buffers].
// Null when the threads cannot be had; what did start is stopped again.
RankPool* start_rank_pool(RankedBlock* blocks, int buffers, unsigned workers);

// Blocks 0 to `filled` - 1 are filled and may be ranked.
void rank_pool_filled(RankPool* pool, uint64_t filled);

// Waits until block `index` is ranked.
void rank_pool_wait(RankPool* pool, uint64_t index);

// Stops the threads once they finish the block at hand, and frees the pool.
void stop_rank_pool(RankPool* pool);

} // namespace zib
