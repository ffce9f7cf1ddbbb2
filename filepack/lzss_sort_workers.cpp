// Worker threads that rank blocks: a counter of filled blocks, one of blocks taken, and per
// buffer the block last ranked in it, under one lock.
#include "lzss_sort_workers.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

namespace zib {

// The fields blocks and buffers are set before any thread starts and are then read without the
// lock; filled, next_to_rank, ranked and stop change under it once threads run.
struct SortWorkers {
    std::mutex lock;
    std::condition_variable work_ready;
    std::condition_variable block_ranked;
    SortedBlock* blocks = nullptr;
    int buffers = 0;
    uint64_t filled = 0;
    uint64_t next_to_rank = 0;
    std::vector<uint64_t> ranked; // per buffer: 1 + the block ranked in it, 0 for none
    bool stop = false;
    std::vector<std::thread> threads;
};

namespace {

void sort_work(SortWorkers& pool) {
    std::unique_lock<std::mutex> guard(pool.lock);
    for (;;) {
        pool.work_ready.wait(guard, [&] { return pool.stop || pool.next_to_rank < pool.filled; });
        // Tested before taking work, so filled blocks not yet taken are dropped on a stop.
        if (pool.stop) return;
        uint64_t block = pool.next_to_rank++;
        std::size_t buffer = static_cast<std::size_t>(block % static_cast<uint64_t>(pool.buffers));
        // Sorting runs unlocked so that other workers can take blocks meanwhile; blocks may
        // therefore finish out of order.
        guard.unlock();
        sort_block(pool.blocks[buffer]);
        guard.lock();
        pool.ranked[buffer] = block + 1;
        pool.block_ranked.notify_all();
    }
}

} // namespace

SortWorkers* start_sort_workers(SortedBlock* blocks, int buffers, unsigned workers) {
    auto pool = std::unique_ptr<SortWorkers>(new (std::nothrow) SortWorkers);
    if (!pool) return nullptr;
    try {
        pool->blocks = blocks;
        pool->buffers = buffers;
        pool->ranked.assign(static_cast<std::size_t>(buffers), 0);
        for (unsigned i = 0; i < workers; ++i)
            pool->threads.emplace_back(sort_work, std::ref(*pool));
    } catch (const std::exception&) {
        // Threads already started must be joined before their std::thread objects are destroyed,
        // or the program terminates; release() leaves the deletion to stop_sort_workers.
        stop_sort_workers(pool.release());
        return nullptr;
    }
    return pool.release();
}

void sort_workers_filled(SortWorkers* pool, uint64_t filled) {
    {
        std::lock_guard<std::mutex> guard(pool->lock);
        pool->filled = filled;
    }
    // One wake-up is enough for one more block: a busy worker tests the counters again before it
    // sleeps.
    pool->work_ready.notify_one();
}

void sort_workers_wait(SortWorkers* pool, uint64_t index) {
    std::unique_lock<std::mutex> guard(pool->lock);
    std::size_t buffer = static_cast<std::size_t>(index % static_cast<uint64_t>(pool->buffers));
    // Equality tells a buffer's successive blocks apart: with 4 buffers, ranked[1] is 2 after
    // block 1 and 6 after block 5. Waiting for a block already replaced would never end.
    pool->block_ranked.wait(guard, [&] { return pool->ranked[buffer] == index + 1; });
}

void stop_sort_workers(SortWorkers* pool) {
    {
        std::lock_guard<std::mutex> guard(pool->lock);
        pool->stop = true;
    }
    pool->work_ready.notify_all();
    // The threads use the pool's lock and fields until they return, so all are joined before the
    // delete.
    for (std::thread& thread : pool->threads)
        thread.join();
    delete pool;
}

} // namespace zib
