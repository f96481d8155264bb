#include "kernel/WorkerTeam.h"

#include "kernel/SpinWait.h"

#include <chrono>
#include <system_error>

namespace {

// How long a member polls for the next job, or the caller for the end of
// one, before it sleeps.
constexpr SegmentationKernel::SpinWait::Pattern BetweenJobs{
    std::chrono::microseconds(50), std::chrono::microseconds(50), std::chrono::microseconds(0)};

} // namespace

WorkerTeam::WorkerTeam(int size)
{
    if (size > 1)
        m_Threads.reserve(std::size_t(size - 1));
    for (int member = 1; member < size; ++member) {
        try {
            m_Threads.emplace_back(&WorkerTeam::serve, this, member);
        } catch (const std::system_error&) {
            // Fewer threads only make the run slower, never different.
            break;
        }
    }
}

WorkerTeam::~WorkerTeam()
{
    {
        const std::lock_guard<std::mutex> lock(m_Mutex);
        m_Closing.store(true);
    }
    m_Start.notify_all();
    for (std::thread& thread : m_Threads)
        thread.join();
}

int WorkerTeam::sizeFor(int requested)
{
    if (requested > 0)
        return requested;
    const unsigned cores = std::thread::hardware_concurrency();
    return cores > 0 ? int(cores) : 1;
}

void WorkerTeam::run(const std::function<void(int member)>& job, int busy)
{
    if (m_Threads.empty() || busy <= 1) {
        job(0);
        return;
    }
    {
        // The lock pairs with the sleeping members' check of the generation.
        const std::lock_guard<std::mutex> lock(m_Mutex);
        m_Job = &job;
        m_Busy = busy;
        m_Running.store(int(m_Threads.size()), std::memory_order_relaxed);
        m_Generation.fetch_add(1, std::memory_order_release);
    }
    m_Start.notify_all();
    job(0);
    const auto finished = [this] { return m_Running.load(std::memory_order_acquire) == 0; };
    SegmentationKernel::SpinWait::waitUntil(finished, m_Mutex, m_Finish, BetweenJobs);
}

void WorkerTeam::share(std::size_t jobs, const std::function<void(std::size_t job)>& job)
{
    std::atomic<std::size_t> next{0};
    run(
        [&](int) {
            for (std::size_t j = next++; j < jobs; j = next++)
                job(j);
        },
        int(std::min(jobs, std::size_t(size()))));
}

void WorkerTeam::serve(int member)
{
    std::uint64_t done = 0;
    for (;;) {
        const auto ready = [&] {
            return m_Closing.load(std::memory_order_acquire)
                || m_Generation.load(std::memory_order_acquire) != done;
        };
        SegmentationKernel::SpinWait::waitUntil(ready, m_Mutex, m_Start, BetweenJobs);
        if (m_Closing.load(std::memory_order_acquire))
            return;
        done = m_Generation.load(std::memory_order_acquire);
        // Jobs share their work out among the busy members only; one that
        // ran on the others too would do parts twice, or parts that do not
        // exist.
        if (member < m_Busy)
            (*m_Job)(member);
        if (m_Running.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            const std::lock_guard<std::mutex> lock(m_Mutex);
            m_Finish.notify_one();
        }
    }
}
