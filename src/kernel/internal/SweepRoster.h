#pragma once

#include "kernel/WorkerTeam.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

// Which members of a run's team take tasks of the sampler's chain. Every
// task waits for the one before it, so a member that the system holds up
// while other work runs on its core stalls every task behind it for as long
// as it waits: held up for a fraction f of the time, it costs a chain of T
// members T x f members' work, and sitting out costs one member's. So a
// member that finds it has waited to run for more than 1 / T of the call so
// far (and for longer than a task takes) sits out the rest of the sampler
// call, and the others share its tasks; one member a call at most starts to
// sit out, since two members held up at once often share one core, which
// one of them leaving frees. After a rest of a few calls a member takes part
// again, in case its core has become free; each time it is held up again at
// once, it rests twice as many calls. Rests count calls, not time: a call of
// a large image takes long, and on a crowded machine calls of any image do.
// At least one member always takes part. Where the system does not tell how
// long a thread waited to run, every member always takes part. Internal to
// the kernel.
class SweepRoster final
{
public:
    using Clock = std::chrono::steady_clock;

    // Where a roster learns how long a member has waited to run since its
    // thread started, in nanoseconds (-1: not known), called by the member
    // in its own thread, and what time it is: empty functions stand for the
    // system's own accounts.
    struct Watch
    {
        std::function<std::int64_t(int member)> waited;
        std::function<Clock::time_point()> now;
    };

    // A roster for members 0 .. members - 1 of one team.
    explicit SweepRoster(int members, Watch watch = {});
    ~SweepRoster();

    SweepRoster(const SweepRoster&) = delete;
    SweepRoster& operator=(const SweepRoster&) = delete;

    // At the start of a sampler call whose chain members 0 .. members - 1
    // sweep, in the calling thread: those that have rested long enough take
    // part again.
    void startCall(int members);

    // Called by member, in its own thread, before it takes each task of a
    // call: false once it sits out the call. Its first call in a call
    // starts its watch.
    bool takesPart(int member);

    // Whether member sits out the sampler's calls at present; read in the
    // calling thread between jobs, or by member itself.
    bool resting(int member) const;

    // How long a member has to have waited to run in a call, at the least,
    // to sit out: a chain's task lasts a fraction of a millisecond, a
    // system's time slice several milliseconds.
    static constexpr std::chrono::microseconds Stalled{500};
    // The calls a member sits out before it takes part again, at first and
    // at most (after the call in which it began to).
    static constexpr int Rest = 2;
    static constexpr int LongestRest = 64;

private:
    struct Member;

    std::int64_t waitedToRun(int member);
    Clock::time_point now() const;

    const int m_Members;
    const Watch m_Watch;
    std::unique_ptr<Member[]> m_Roster;
    std::atomic<int> m_Taking;
    // The members of the current call's chain.
    int m_Sweeping = 0;
    // Whether a member has started to sit out in this call.
    std::atomic<bool> m_Benched{false};
};

// Calls job(member, j) once for every j in 0 .. jobs - 1 on team, its members
// claiming the js in increasing order as they finish the ones before, and
// waits for all: a member that the system holds up takes fewer of them.
// Members that roster (may be null) has sitting out claim none, unless all
// of those that would run do.
void shareAmong(WorkerTeam& team, const SweepRoster* roster, std::size_t jobs,
                const std::function<void(int member, std::size_t job)>& job);
