/*
 * Couples a worker thread and the calling Python thread through one mutex-guarded Control. The
 * worker raises m_Done and at last sets m_Ended; the calling thread wakes on either or on the poll
 * interval, copies both under the mutex, lets go of it and then takes the GIL for signal handlers
 * and callbacks. Exceptions from either thread are stored, so that the join comes before the
 * rethrow.
 */
#include "module/InterruptibleRun.h"

#include <chrono>
#include <thread>

namespace py = pybind11;

namespace {

// How long the waiting thread sleeps at most between two looks at the
// signals: short enough for Ctrl+C to feel immediate, long enough to cost
// nothing.
constexpr std::chrono::milliseconds SignalPollInterval(20);

} // namespace

void InterruptibleRun::Control::reportDone(std::int64_t done)
{
    {
        const std::lock_guard<std::mutex> lock(m_Mutex);
        if (done <= m_Done)
            return;
        m_Done = done;
    }
    m_Changed.notify_one();
}

InterruptibleRun::InterruptibleRun(std::int64_t totalSweeps, py::object progress)
    : m_Total(totalSweeps),
      m_Progress(std::move(progress))
{
}

bool InterruptibleRun::serviceWithGil(std::int64_t done)
{
    try {
        if (PyErr_CheckSignals() != 0)
            throw py::error_already_set();
        // m_Delivered starts at -1, so done 0 makes one call; when the worker jumps from 3 to 6,
        // the calls are 4, 5 and 6.
        while (m_Delivered < done) {
            ++m_Delivered;
            if (!m_Progress.is_none())
                m_Progress(m_Delivered, m_Total);
        }
    } catch (...) {
        // Kept instead of thrown, as run() must first cancel and join a running worker.
        m_Raised = std::current_exception();
        return false;
    }
    return true;
}

void InterruptibleRun::run(const Work& work)
{
    Control control;
    std::exception_ptr workFailure;
    // The first call, progress(0, total), comes before the worker starts.
    if (!serviceWithGil(0))
        std::rethrow_exception(m_Raised);
    {
        py::gil_scoped_release released;
        std::thread worker([&] {
            try {
                work(control);
            } catch (...) {
                // An exception that left the thread function would end the process.
                workFailure = std::current_exception();
            }
            {
                const std::lock_guard<std::mutex> lock(control.m_Mutex);
                control.m_Ended = true;
            }
            control.m_Changed.notify_one();
        });

        std::unique_lock<std::mutex> lock(control.m_Mutex);
        for (;;) {
            const std::int64_t seen = m_Delivered;
            control.m_Changed.wait_for(lock, SignalPollInterval,
                                       [&] { return control.m_Ended || control.m_Done > seen; });
            const bool ended = control.m_Ended;
            const std::int64_t done = control.m_Done;
            // The callable may take long; with the mutex free, reportDone() does not block the
            // worker meanwhile.
            lock.unlock();
            bool serviced = false;
            {
                py::gil_scoped_acquire held;
                serviced = serviceWithGil(done);
            }
            if (!serviced) {
                control.m_Cancel.store(true);
                break;
            }
            lock.lock();
            if (ended && control.m_Done == done)
                break;
        }
        if (lock.owns_lock())
            lock.unlock();
        worker.join();
    }
    // An exception from a signal or the callable wins over one from the cancelled work.
    if (m_Raised)
        std::rethrow_exception(m_Raised);
    if (workFailure)
        std::rethrow_exception(workFailure);
}
