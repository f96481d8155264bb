#pragma once

#include <cstddef>
#include <functional>
#include <vector>

// Independent jobs side by side, each on a thread of its own, while the
// calling thread waits and reports how far they are. Which thread runs a
// job, and when, is left to the threads; a job must keep what it finds
// under its own index, so that nothing the caller reads afterwards depends
// on either.
class CandidatePool final
{
public:
    CandidatePool() = delete;

    // Calls job(j) for each j of order, claimed in that order by up to
    // threads threads started for it (fewer when the system refuses some;
    // none: the calling thread runs them itself). A job that returns false
    // stops the pool: no job is started after it. Meanwhile the calling
    // thread calls report() whenever a job ends and at least every few
    // tens of milliseconds, and once more when all have ended; it returns
    // when every thread has been joined. job must not throw.
    static void run(const std::vector<std::size_t>& order, int threads,
                    const std::function<bool(std::size_t job)>& job,
                    const std::function<void()>& report);
};
