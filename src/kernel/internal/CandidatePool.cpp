/*
 * Runs jobs on threads that claim positions of order from one shared atomic counter, while the
 * calling thread waits on a condition variable and reports with the mutex released. The count of
 * running threads, guarded by that mutex, ends the wait. The threads are joined before the last
 * report.
 */
#include "internal/CandidatePool.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

namespace {

// How often the waiting thread looks at the jobs' progress.
constexpr std::chrono::milliseconds ReportInterval(25);

} // namespace

void CandidatePool::run(const std::vector<std::size_t>& order, int threads,
                        const std::function<bool(std::size_t job)>& job,
                        const std::function<void()>& report)
{
    std::atomic<std::size_t> next{0};
    std::atomic<bool> stopped{false};
    std::mutex mutex;
    std::condition_variable ended;
    int running = 0;

    const auto work = [&] {
        // The increment hands each position to one thread. After a stop, jobs already begun still
        // finish, but a position claimed too late is dropped.
        for (std::size_t j = next++; j < order.size() && !stopped.load(); j = next++) {
            if (!job(order[j]))
                stopped.store(true);
            const std::lock_guard<std::mutex> lock(mutex);
            ended.notify_one();
        }
    };

    std::vector<std::thread> pool;
    const std::size_t wanted = std::min(order.size(), std::size_t(std::max(threads, 1)));
    pool.reserve(wanted);
    for (std::size_t t = 0; t < wanted; ++t) {
        try {
            {
                const std::lock_guard<std::mutex> lock(mutex);
                // Counted before the thread starts, so the waiting loop cannot see zero while a
                // started thread is still uncounted; the catch takes it back.
                ++running;
            }
            pool.emplace_back([&] {
                work();
                const std::lock_guard<std::mutex> lock(mutex);
                --running;
                ended.notify_one();
            });
        } catch (const std::system_error&) {
            const std::lock_guard<std::mutex> lock(mutex);
            --running;
            break;
        }
    }
    if (pool.empty()) {
        // Fewer threads only take longer, never give other results.
        for (std::size_t j = 0; j < order.size(); ++j) {
            if (!job(order[j]))
                break;
            report();
        }
        return;
    }
    {
        std::unique_lock<std::mutex> lock(mutex);
        while (running > 0) {
            // A notification sent during report() finds no waiter; the timeout bounds that delay,
            // and running is read again under the lock.
            ended.wait_for(lock, ReportInterval);
            lock.unlock();
            report();
            lock.lock();
        }
    }
    for (std::thread& thread : pool)
        thread.join();
    report();
}
