#pragma once

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// The threads of one segmentation run. run() hands one job to every member
// at once, the calling thread being member 0, and returns when all of them
// have finished it, so consecutive jobs never overlap and everything a job
// wrote is visible to the next one. Between jobs the members wait a few
// tens of microseconds busily before they sleep, so that the short jobs of
// a small image follow each other quickly. Each started thread begins on a
// core of its own among those the caller may run on (as far as there are
// enough), and the system may move it from there as usual.
class WorkerTeam final
{
public:
    // A team of size members (at least 1): size - 1 threads are started.
    // When the system refuses a thread, the team is smaller.
    explicit WorkerTeam(int size);
    ~WorkerTeam();

    WorkerTeam(const WorkerTeam&) = delete;
    WorkerTeam& operator=(const WorkerTeam&) = delete;

    int size() const { return int(m_Threads.size()) + 1; }

    // Calls job(member) for every member 0 .. busy - 1 (at most size()),
    // each in its own thread, and waits for all; with one busy member, in
    // the calling thread alone. job must not throw.
    void run(const std::function<void(int member)>& job, int busy);
    void run(const std::function<void(int member)>& job) { run(job, size()); }
    // Calls job(j) once for every j in 0 .. jobs - 1, the members claiming
    // the js in increasing order as they finish the ones before, so that
    // jobs of uneven length share out evenly; waits for all.
    void share(std::size_t jobs, const std::function<void(std::size_t job)>& job);

    // How many of wanted members (at most size()) a pass over pixels pixels
    // is worth: a pass over a small image is over before the team would
    // have woken up, so it runs on one.
    int membersFor(std::size_t pixels, int wanted) const
    {
        return pixels >= SmallImagePixels ? std::max(1, std::min(wanted, size())) : 1;
    }
    // The fewest pixels that membersFor() shares among several members.
    static constexpr std::size_t SmallImagePixels = 65536;

    // The team size that requested (0: every core the process may run on)
    // comes to.
    static int sizeFor(int requested);
    // The cores the process may run on (its CPU affinity), at least 1.
    static int availableCores();

    // The cores the calling thread may run on, in increasing order; empty
    // where the system does not say.
    static std::vector<int> allowedCores();

private:
    void serve(int member, int core);

    std::mutex m_Mutex;
    std::condition_variable m_Start;
    std::condition_variable m_Finish;
    // The current job and its busy members, written before the generation
    // moves on and read after a member has seen it move.
    const std::function<void(int)>* m_Job = nullptr;
    int m_Busy = 0;
    std::atomic<std::uint64_t> m_Generation{0};
    std::atomic<int> m_Running{0};
    std::atomic<bool> m_Closing{false};
    std::vector<std::thread> m_Threads;
};
