// The worker pool: a shared index into the jobs, one result slot a job, emitted in order.
#include "worker_pool.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace zib {

namespace {

struct Pool {
    const std::vector<Job>& jobs;
    std::vector<std::size_t> order; // the jobs by size, largest first: no large job left to last
    RunContext& context;
    std::vector<JobResult> results;
    std::unique_ptr<std::atomic<bool>[]> done;
    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> finished{0};
    std::mutex lock{};
    std::condition_variable changed{};
};

// A worker takes jobs until none is left; `slot` is its own temporary-file slot.
void work(Pool& pool, int slot) {
    for (;;) {
        std::size_t taken = pool.next.fetch_add(1);
        if (taken >= pool.jobs.size()) return;
        pool.context.jobs_waiting.fetch_sub(1);
        std::size_t index = pool.order[taken];
        pool.context.threads_busy.fetch_add(1);
        pool.results[index] = do_job(pool.jobs[index], pool.context, slot);
        pool.context.threads_busy.fetch_sub(1);
        {
            std::lock_guard<std::mutex> held(pool.lock);
            pool.done[index].store(true);
            pool.finished.fetch_add(1);
        }
        pool.changed.notify_one();
    }
}

} // namespace

unsigned borrow_threads(RunContext& context, unsigned most) {
    if (context.jobs_waiting.load() > 0) return 0;
    unsigned busy = context.threads_busy.load();
    unsigned count;
    do {
        unsigned idle = context.options.jobs > busy ? context.options.jobs - busy : 0;
        count = std::min(idle, most);
        if (count == 0) return 0;
    } while (!context.threads_busy.compare_exchange_weak(busy, busy + count));
    return count;
}

void return_threads(RunContext& context, unsigned count) {
    context.threads_busy.fetch_sub(count);
}

void run_jobs(const std::vector<Job>& jobs, RunContext& context, unsigned workers,
              const std::function<void(const Job&, const JobResult&)>& emit,
              const std::function<void(std::size_t)>& tick) {
    Pool pool{jobs, std::vector<std::size_t>(jobs.size()), context,
              std::vector<JobResult>(jobs.size()),
              std::make_unique<std::atomic<bool>[]>(jobs.size())};
    for (std::size_t i = 0; i < jobs.size(); ++i)
        pool.order[i] = i;
    std::stable_sort(pool.order.begin(), pool.order.end(),
                     [&](std::size_t a, std::size_t b) { return jobs[a].size > jobs[b].size; });
    for (std::size_t i = 0; i < jobs.size(); ++i)
        pool.done[i].store(false);
    context.jobs_waiting.store(jobs.size());
    unsigned count = static_cast<unsigned>(std::min<std::size_t>(workers, jobs.size()));
    std::vector<std::thread> threads;
    threads.reserve(count);
    // A thread that cannot be started (a process limit, no memory) leaves the jobs to those
    // that could; with none, the calling thread does them all before it emits.
    try {
        for (unsigned slot = 0; slot < count; ++slot)
            threads.emplace_back(work, std::ref(pool), static_cast<int>(slot));
    } catch (const std::system_error&) {
    }
    if (threads.empty() && count > 0) work(pool, 0);

    std::size_t emitted = 0;
    try {
        while (emitted < jobs.size()) {
            {
                std::unique_lock<std::mutex> held(pool.lock);
                pool.changed.wait_for(held, std::chrono::milliseconds(100),
                                      [&] { return pool.done[emitted].load(); });
            }
            for (; emitted < jobs.size() && pool.done[emitted].load(); ++emitted) {
                emit(jobs[emitted], pool.results[emitted]);
                pool.results[emitted] = JobResult{}; // its memory back at once
            }
            tick(pool.finished.load());
        }
    } catch (...) {
        // What the caller does with a result failed (no memory): the workers finish the jobs
        // in hand and take no more, and the failure goes on up once they have stopped.
        pool.next.store(jobs.size());
        for (std::thread& thread : threads)
            thread.join();
        throw;
    }
    for (std::thread& thread : threads)
        thread.join();
}

} // namespace zib
