#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

// How the kernel's threads wait for each other: they poll first, since most
// waits last less than waking a sleeping thread would (tens of
// microseconds), and sleep only when the wait goes on.
namespace SegmentationKernel::SpinWait {

struct Pattern
{
    // Polling time before sleeping.
    std::chrono::microseconds spin{50};
    // From this much polling on, other threads run between two looks.
    std::chrono::microseconds yieldAfter{50};
    // A sleeper looks again this often in case its waker did not see it;
    // 0: it sleeps until woken.
    std::chrono::microseconds recheck{0};
};

inline void relax()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

// Polls done() as pattern says; true as soon as it holds, false when the
// polling time has passed.
template <typename Condition> bool poll(const Condition& done, const Pattern& pattern)
{
    const auto start = std::chrono::steady_clock::now();
    for (unsigned spins = 1;; ++spins) {
        if (done())
            return true;
        if (spins % 64 != 0) {
            relax();
            continue;
        }
        const auto waited = std::chrono::steady_clock::now() - start;
        if (waited > pattern.spin)
            return false;
        if (waited > pattern.yieldAfter)
            std::this_thread::yield();
    }
}

// Returns once done() holds: polls, then sleeps on wake under mutex. The
// waker makes done() hold, then notifies wake. With sleepers (may be null)
// the sleepers are counted there, so that a waker can skip the notification
// when it sees none: it makes done() hold, then calls
// std::atomic_thread_fence(std::memory_order_seq_cst), then reads sleepers.
// pattern.recheck bounds what a lost notification would cost.
template <typename Condition>
void waitUntil(const Condition& done, std::mutex& mutex, std::condition_variable& wake,
               const Pattern& pattern, std::atomic<int>* sleepers = nullptr)
{
    if (poll(done, pattern))
        return;
    std::unique_lock<std::mutex> lock(mutex);
    if (sleepers) {
        sleepers->fetch_add(1, std::memory_order_relaxed);
        // Pairs with the waker's fence between making done() hold and
        // reading sleepers: either it sees this sleeper or done() sees its
        // change.
        std::atomic_thread_fence(std::memory_order_seq_cst);
    }
    if (pattern.recheck.count() > 0)
        while (!wake.wait_for(lock, pattern.recheck, done)) { }
    else
        wake.wait(lock, done);
    if (sleepers)
        sleepers->fetch_sub(1, std::memory_order_relaxed);
}

} // namespace SegmentationKernel::SpinWait
