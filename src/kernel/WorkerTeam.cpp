#include "kernel/WorkerTeam.h"

#include "internal/SpinWait.h"

#include <chrono>
#include <system_error>
#include <vector>

#if defined(__linux__)
#include <sched.h>
#endif

namespace {

// How long a member polls for the next job, or the caller for the end of
// one, before it sleeps.
constexpr SegmentationKernel::SpinWait::Pattern BetweenJobs{
    std::chrono::microseconds(50), std::chrono::microseconds(50), std::chrono::microseconds(0)};

// The core each member starts on: the cores the caller may run on in turn,
// from the one after the caller's own; -1 (wherever the system puts it)
// where they are not known. New threads are otherwise placed by how busy
// the system believes each core to be, which still counts the threads of a
// team that has just ended: two members of the next run's team often share
// a core for the tens of milliseconds until the system moves one, and the
// sweeps of all members wait for the two.
std::vector<int> startingCores(int members)
{
    std::vector<int> cores(std::size_t(std::max(members, 0)), -1);
#if defined(__linux__)
    const std::vector<int> usable = WorkerTeam::allowedCores();
    const auto own = std::find(usable.begin(), usable.end(), sched_getcpu());
    if (own == usable.end())
        return cores;
    const std::size_t first = std::size_t(own - usable.begin());
    for (std::size_t member = 0; member < cores.size(); ++member)
        cores[member] = usable[(first + member) % usable.size()];
#endif
    return cores;
}

// Moves the calling thread to core, then allows it every core it was
// allowed before, so that it starts there but is not held there.
void startOn(int core)
{
#if defined(__linux__)
    cpu_set_t allowed;
    if (core < 0 || sched_getaffinity(0, sizeof allowed, &allowed) != 0)
        return;
    cpu_set_t only;
    CPU_ZERO(&only);
    CPU_SET(core, &only);
    if (sched_setaffinity(0, sizeof only, &only) == 0)
        sched_setaffinity(0, sizeof allowed, &allowed);
#else
    (void)core;
#endif
}

} // namespace

WorkerTeam::WorkerTeam(int size)
{
    if (size <= 1)
        return;
    const std::vector<int> cores = startingCores(size);
    m_Threads.reserve(std::size_t(size - 1));
    for (int member = 1; member < size; ++member) {
        try {
            m_Threads.emplace_back(&WorkerTeam::serve, this, member, cores[std::size_t(member)]);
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
    return availableCores();
}

int WorkerTeam::availableCores()
{
    // The cores the process may run on, not those of the machine: a batch
    // system or taskset grants a few of many, and a team larger than its
    // cores has members that wait for each other's time slices.
    const std::vector<int> allowed = allowedCores();
    if (!allowed.empty())
        return int(allowed.size());
    const unsigned cores = std::thread::hardware_concurrency();
    return cores > 0 ? int(cores) : 1;
}

std::vector<int> WorkerTeam::allowedCores()
{
    std::vector<int> cores;
#if defined(__linux__)
    cpu_set_t allowed;
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0)
        return cores;
    for (int core = 0; core < CPU_SETSIZE; ++core)
        if (CPU_ISSET(core, &allowed))
            cores.push_back(core);
#endif
    return cores;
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

void WorkerTeam::serve(int member, int core)
{
    startOn(core);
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
