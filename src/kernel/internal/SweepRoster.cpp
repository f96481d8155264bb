#include "internal/SweepRoster.h"

#include <algorithm>
#include <cstdlib>

#if defined(__linux__)
#include <fcntl.h>
#include <unistd.h>
#endif

struct SweepRoster::Member
{
    // The member's /proc/thread-self/schedstat, opened in its own thread;
    // -2 before its first call, -1 where the system does not say.
    int descriptor = -2;
    // Whether its watch has started in this call, and what it had waited
    // to run and the time when it took its first task of the call.
    bool watching = false;
    std::int64_t waited = 0;
    Clock::time_point since;
    bool resting = false;
    // The calls it still sits out after this one, and the length of its
    // last rest.
    int restLeft = 0;
    int rest = Rest;
    // Whether it has taken part in a whole call since it last rested.
    bool proven = true;
};

SweepRoster::SweepRoster(int members, Watch watch)
    : m_Members(members),
      m_Watch(std::move(watch)),
      m_Roster(new Member[std::size_t(members > 0 ? members : 0)]),
      m_Taking(members)
{
}

SweepRoster::~SweepRoster()
{
#if defined(__linux__)
    for (int m = 0; m < m_Members; ++m) {
        if (m_Roster[m].descriptor >= 0)
            close(m_Roster[m].descriptor);
    }
#endif
}

void SweepRoster::startCall(int members)
{
    int taking = 0;
    for (int m = 0; m < m_Members; ++m) {
        Member& member = m_Roster[m];
        if (member.watching && !member.resting)
            member.proven = true;
        // What a member waited while the team was between calls (woken from
        // its sleep, say) held no task up.
        member.watching = false;
        if (member.resting && member.restLeft-- == 0) {
            member.resting = false;
            member.proven = false;
        }
        if (m < members && !member.resting)
            ++taking;
    }
    if (taking == 0 && m_Members > 0) {
        m_Roster[0].resting = false;
        taking = 1;
    }
    m_Taking.store(taking, std::memory_order_relaxed);
    m_Benched.store(false, std::memory_order_relaxed);
    m_Sweeping = members;
}

bool SweepRoster::takesPart(int member)
{
    Member& own = m_Roster[member];
    if (own.resting)
        return false;
    const std::int64_t waited = waitedToRun(member);
    if (waited < 0)
        return true;
    if (!own.watching) {
        own.watching = true;
        own.waited = waited;
        own.since = now();
        return true;
    }
    // Held up for more than 1 / T of the call so far, the member costs the
    // chain more than it gives.
    const std::int64_t held = waited - own.waited;
    const std::int64_t elapsed =
        std::chrono::duration_cast<std::chrono::nanoseconds>(now() - own.since).count();
    if (held <= std::chrono::nanoseconds(Stalled).count() || held * m_Sweeping <= elapsed)
        return true;
    if (m_Benched.exchange(true, std::memory_order_relaxed))
        return true;
    int taking = m_Taking.load(std::memory_order_relaxed);
    while (taking > 1
           && !m_Taking.compare_exchange_weak(taking, taking - 1, std::memory_order_relaxed)) { }
    if (taking <= 1)
        return true;
    // Held up again right after a rest: its core is still busy.
    own.rest = own.proven ? Rest : std::min(2 * own.rest, LongestRest);
    own.resting = true;
    own.restLeft = own.rest;
    return false;
}

bool SweepRoster::resting(int member) const
{
    return member < m_Members && m_Roster[member].resting;
}

void shareAmong(WorkerTeam& team, const SweepRoster* roster, std::size_t jobs,
                const std::function<void(int member, std::size_t job)>& job)
{
    const int busy = int(std::min(jobs, std::size_t(team.size())));
    bool anyTaking = !roster;
    for (int m = 0; m < busy && !anyTaking; ++m)
        anyTaking = !roster->resting(m);
    std::atomic<std::size_t> next{0};
    team.run(
        [&](int member) {
            if (anyTaking && roster && roster->resting(member))
                return;
            for (std::size_t j = next++; j < jobs; j = next++)
                job(member, j);
        },
        busy);
}

SweepRoster::Clock::time_point SweepRoster::now() const
{
    return m_Watch.now ? m_Watch.now() : Clock::now();
}

std::int64_t SweepRoster::waitedToRun(int member)
{
    if (m_Watch.waited)
        return m_Watch.waited(member);
#if defined(__linux__)
    Member& own = m_Roster[member];
    if (own.descriptor == -2)
        own.descriptor = open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC);
    if (own.descriptor < 0)
        return -1;
    // "time on the processor, time waiting to run, time slices", in
    // nanoseconds.
    char text[96];
    const ssize_t length = pread(own.descriptor, text, sizeof text - 1, 0);
    if (length <= 0)
        return -1;
    text[length] = '\0';
    char* end = nullptr;
    std::strtoll(text, &end, 10);
    if (end == text)
        return -1;
    const char* second = end;
    const long long waited = std::strtoll(second, &end, 10);
    return end == second ? -1 : std::int64_t(waited);
#else
    (void)member;
    return -1;
#endif
}
