// Worker threads that rank the ranked coder's blocks ahead of the coding thread, in the order
// they were filled.
#pragma once

#include "lzss_block_sort.h"

#include <cstdint>

namespace zib {

struct SortWorkers;

// Starts `workers` threads (at least 1) over `buffers` blocks: block i lies in blocks[i % buffers].
// Null when the threads cannot be had; what did start is stopped again.
SortWorkers* start_sort_workers(SortedBlock* blocks, int buffers, unsigned workers);

// Blocks 0 to `filled` - 1 are filled and may be ranked.
void sort_workers_filled(SortWorkers* pool, uint64_t filled);

// Waits until block `index` is ranked.
void sort_workers_wait(SortWorkers* pool, uint64_t index);

// Stops the threads once they finish the block at hand, and frees the pool.
void stop_sort_workers(SortWorkers* pool);

} // namespace zib
