#include "module/InterruptibleRun.h"

#include <cxxabi.h>

#include <chrono>
#include <thread>

namespace py = pybind11;

namespace {

// How long the waiting thread sleeps at most between two looks at the
// signals: short enough for Ctrl+C to feel immediate, long enough to cost
// nothing.
constexpr std::chrono::milliseconds SignalPollInterval(20);

[[noreturn]] void raiseExit()
{
    RunsAtExit::setExitError();
    throw py::error_already_set();
}

// For a daemon thread that the finalizing interpreter ended by a forced
// unwind while it waited for the GIL, once the exit hook had given up on it
// (a progress callable that does not return) or where the hook never ran.
// Unwinding on would release Python objects without the GIL and leave
// through frames that need it; so the thread sleeps until the process
// ends, as it would have had it been left waiting.
[[noreturn]] void sleepUntilTheProcessEnds()
{
    for (;;)
        std::this_thread::sleep_for(std::chrono::hours(24));
}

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
    if (PyErr_CheckSignals() != 0)
        return false;
    // Through the C API, so that no C++ object in these frames owns a
    // Python reference: a daemon thread that the finalizing interpreter
    // ends inside the callable unwinds through them without the GIL.
    while (m_Delivered < done) {
        ++m_Delivered;
        if (m_Progress.is_none())
            continue;
        PyObject* const returned = PyObject_CallFunction(m_Progress.ptr(), "LL",
                                                         static_cast<long long>(m_Delivered),
                                                         static_cast<long long>(m_Total));
        if (returned == nullptr)
            return false;
        Py_DECREF(returned);
    }
    return true;
}

bool InterruptibleRun::serveWorker(const Work& work, Control& control,
                                   RunsAtExit::Membership& membership,
                                   std::exception_ptr& workFailure)
{
    // The GIL is released and taken back by hand, never by a destructor:
    // taking it may end this thread by a forced unwind.
    PyThreadState* state = PyEval_SaveThread();
    bool held = false;
    bool serviced = true;
    std::thread worker;
    try {
        worker = std::thread([&] {
            try {
                work(control);
            } catch (...) {
                workFailure = std::current_exception();
            }
            membership.workEnded();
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
            // The exit hook has cancelled the worker; Python is not called
            // any more.
            if (membership.cancelledByExit())
                break;
            const bool ended = control.m_Ended;
            const std::int64_t done = control.m_Done;
            lock.unlock();
            PyEval_RestoreThread(state);
            held = true;
            serviced = serviceWithGil(done);
            state = PyEval_SaveThread();
            held = false;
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
        PyEval_RestoreThread(state);
        held = true;
    } catch (const abi::__forced_unwind&) {
        // The worker does not outlive its run, even then.
        control.m_Cancel.store(true);
        if (worker.joinable())
            worker.join();
        sleepUntilTheProcessEnds();
    } catch (...) {
        // The system refused the worker thread, or a wait failed.
        control.m_Cancel.store(true);
        if (worker.joinable())
            worker.join();
        else
            membership.workEnded();
        if (!held)
            PyEval_RestoreThread(state);
        throw;
    }
    return serviced;
}

void InterruptibleRun::run(const Work& work)
{
    Control control;
    RunsAtExit::Membership membership(&control.m_Cancel);
    // The first call, progress(0, total), comes before the worker starts.
    try {
        if (!membership.cancelledByExit() && !serviceWithGil(0))
            throw py::error_already_set();
    } catch (const abi::__forced_unwind&) {
        sleepUntilTheProcessEnds();
    }
    if (!membership.startWork())
        raiseExit();
    std::exception_ptr workFailure;
    const bool serviced = serveWorker(work, control, membership, workFailure);
    if (membership.cancelledByExit())
        raiseExit();
    if (!serviced)
        throw py::error_already_set();
    if (workFailure)
        std::rethrow_exception(workFailure);
}
