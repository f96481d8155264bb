#pragma once

#include <QString>

#include <atomic>

// SIGTERM and SIGINT as a request to stop, for as long as an object of
// this class lives: the first of them sets a flag that the segmentation
// runs watch (their cancel flag) and that the batch checks before it starts
// a file, and gives both signals their default action back, so that a
// second one ends the process at once. A signal that the process was
// started with ignored stays ignored. The flag is all that happens in the
// handler; the rest (abandoning the write under way, the report, the
// summary) is done by the code that sees it. A batch system ends a job at
// its time limit with SIGTERM, and a second signal or SIGKILL after a
// grace period.
class StopSignals final
{
public:
    StopSignals();
    // Puts back the actions there were before.
    ~StopSignals();

    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    const std::atomic<bool>& flag() const;
    // The signal that asked to stop; 0 while none has.
    int received() const;
    // "SIGTERM" or "SIGINT".
    static QString nameOf(int signal);
    // The exit code of a process that a signal ended: 128 + signal.
    static int exitCodeOf(int signal) { return 128 + signal; }
};
