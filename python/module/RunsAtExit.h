#pragma once

#include <atomic>

// The runs under way in this process, so that the interpreter's exit can
// stop them before it tears itself down. Once the interpreter finalizes, a
// daemon thread that waits for the GIL is ended by the system's thread exit
// wherever it is; a run caught like that would leave its worker behind and
// abort the process. The exit hook (registered with Python's atexit when
// the module is imported) cancels every run, waits for their workers to
// end, and gives the threads that started them a moment to leave; a run
// cancelled like that ends with SystemExit, which a thread ends with
// silently. After the hook, a run started by any thread but the one that
// runs the exit is refused with SystemExit at once.
class RunsAtExit final
{
public:
    // A run's place in the list, from before its worker starts until its
    // thread holds the GIL again for good. Made and destroyed with the GIL
    // held.
    class Membership final
    {
    public:
        // cancel: the run's flag, which the exit hook sets.
        explicit Membership(std::atomic<bool>* cancel);
        ~Membership();

        Membership(const Membership&) = delete;
        Membership& operator=(const Membership&) = delete;

        // Whether the interpreter is exiting and this run must not start or
        // go on; any thread may ask.
        bool cancelledByExit() const { return m_CancelledByExit.load(); }

        // Before the worker starts (GIL held): false, and nothing started,
        // when the run is cancelled by the exit already.
        bool startWork();
        // From the worker when the work has returned or thrown.
        void workEnded();

    private:
        friend class RunsAtExit;
        std::atomic<bool>* m_Cancel;
        std::atomic<bool> m_CancelledByExit{false};
        // Guarded by the list's mutex.
        bool m_WorkRunning = false;
    };

    RunsAtExit() = delete;

    // The exit hook: called with the GIL held, from the thread that runs the
    // interpreter's exit. Cancels every run, releases the GIL while it waits
    // for all their workers (which stop within a sweep) and for up to
    // LeaveSeconds for their threads to leave.
    static void cancelAll();

    // Sets SystemExit as the pending Python exception (GIL held).
    static void setExitError();

    static constexpr int LeaveSeconds = 2;
};
