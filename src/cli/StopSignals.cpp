#include "cli/StopSignals.h"

#include <csignal>

namespace {

// Shared with the handler, which may touch nothing else: lock-free atomics
// are safe to set from a signal.
std::atomic<bool> stopRequested{false};
std::atomic<int> stopSignal{0};

struct sigaction previousTerm;
struct sigaction previousInt;

void restoreDefault(int signal)
{
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
}

void requestStop(int signal)
{
    stopSignal.store(signal);
    stopRequested.store(true);
    restoreDefault(SIGTERM);
    restoreDefault(SIGINT);
}

// A signal that was ignored when the process started (SIGINT of a
// background job of a script) stays ignored.
void catchUnlessIgnored(int signal, struct sigaction* previous)
{
    struct sigaction action = {};
    action.sa_handler = requestStop;
    sigemptyset(&action.sa_mask);
    // Interrupted reads and writes go on rather than fail with EINTR.
    action.sa_flags = SA_RESTART;
    sigaction(signal, nullptr, previous);
    if (previous->sa_handler != SIG_IGN)
        sigaction(signal, &action, nullptr);
}

} // namespace

StopSignals::StopSignals()
{
    static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
                  "the stop flag is set from a signal handler");
    stopRequested.store(false);
    stopSignal.store(0);
    catchUnlessIgnored(SIGTERM, &previousTerm);
    catchUnlessIgnored(SIGINT, &previousInt);
}

StopSignals::~StopSignals()
{
    sigaction(SIGTERM, &previousTerm, nullptr);
    sigaction(SIGINT, &previousInt, nullptr);
}

const std::atomic<bool>& StopSignals::flag() const
{
    return stopRequested;
}

int StopSignals::received() const
{
    return stopSignal.load();
}

QString StopSignals::nameOf(int signal)
{
    return signal == SIGINT ? QStringLiteral("SIGINT") : QStringLiteral("SIGTERM");
}
