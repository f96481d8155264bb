#pragma once

#include "module/RunsAtExit.h"

#include <pybind11/pybind11.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>

// Runs a long computation on a worker thread of its own while the calling
// Python thread waits for it with the GIL released, so that other Python
// threads run meanwhile. The waiting thread takes the GIL back for a moment
// whenever the work reports progress, and at least every few milliseconds,
// to run the signal handlers (Ctrl+C) and to call the progress callable.
// A pending KeyboardInterrupt, or an exception raised by the callable,
// sets the cancel flag, waits for the worker to stop and propagates. The
// interpreter's exit cancels the run too (see RunsAtExit), which then ends
// with SystemExit. The worker is joined before run() returns or throws.
class InterruptibleRun final
{
public:
    // What the work is given: the cancel flag to poll and where to report
    // progress. Both are safe to use from the worker thread.
    class Control final
    {
    public:
        const std::atomic<bool>* cancelFlag() const { return &m_Cancel; }
        // The sweeps done so far (only a value above the last one counts).
        void reportDone(std::int64_t done);

    private:
        friend class InterruptibleRun;
        std::atomic<bool> m_Cancel{false};
        std::mutex m_Mutex;
        std::condition_variable m_Changed;
        std::int64_t m_Done = 0;
        bool m_Ended = false;
    };

    using Work = std::function<void(Control& control)>;

    // progress: None or a callable, called as progress(done, total) in the
    // calling thread, once for each value of done from 0 to the last one
    // reported, in order.
    InterruptibleRun(std::int64_t totalSweeps, pybind11::object progress);

    // Called with the GIL held; returns or throws with it held. work runs
    // on the worker thread and must not touch Python; an exception it
    // throws propagates from here once the worker has ended.
    void run(const Work& work);

private:
    // Starts the worker, serves it without the GIL until it has ended, and
    // joins it; returns with the GIL held. False when a signal handler or
    // the callable raised: that Python exception is then pending.
    bool serveWorker(const Work& work, Control& control, RunsAtExit::Membership& membership,
                     std::exception_ptr& workFailure);
    // Runs the signal handlers and delivers the progress up to done (GIL
    // held); false, with the exception pending, when either raised.
    bool serviceWithGil(std::int64_t done);

    const std::int64_t m_Total;
    const pybind11::object m_Progress;
    std::int64_t m_Delivered = -1;
};
