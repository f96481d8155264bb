#include "module/RunsAtExit.h"

#include <pybind11/pybind11.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace py = pybind11;

namespace {

// The list is shared by every thread of the process and lives as long as
// it: the exit hook may run while runs of daemon threads still hold their
// memberships.
struct RunList
{
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<RunsAtExit::Membership*> runs;
    bool exiting = false;
    std::thread::id exitThread;
};

RunList& runList()
{
    // Never destroyed: a thread the interpreter stopped keeps its
    // membership for good.
    static RunList* const list = new RunList;
    return *list;
}

} // namespace

RunsAtExit::Membership::Membership(std::atomic<bool>* cancel) : m_Cancel(cancel)
{
    RunList& list = runList();
    const std::lock_guard<std::mutex> lock(list.mutex);
    // The thread that runs the exit may still segment in a later atexit
    // callback: it is never ended while it waits.
    if (list.exiting && std::this_thread::get_id() != list.exitThread)
        m_CancelledByExit.store(true);
    list.runs.push_back(this);
}

RunsAtExit::Membership::~Membership()
{
    RunList& list = runList();
    {
        const std::lock_guard<std::mutex> lock(list.mutex);
        list.runs.erase(std::find(list.runs.begin(), list.runs.end(), this));
    }
    list.changed.notify_all();
}

bool RunsAtExit::Membership::startWork()
{
    const std::lock_guard<std::mutex> lock(runList().mutex);
    m_WorkRunning = !cancelledByExit();
    return m_WorkRunning;
}

void RunsAtExit::Membership::workEnded()
{
    RunList& list = runList();
    {
        const std::lock_guard<std::mutex> lock(list.mutex);
        m_WorkRunning = false;
    }
    list.changed.notify_all();
}

void RunsAtExit::cancelAll()
{
    RunList& list = runList();
    // The GIL goes first and comes back last: a run's thread takes the
    // list's mutex with the GIL held.
    py::gil_scoped_release released;
    std::unique_lock<std::mutex> lock(list.mutex);
    list.exiting = true;
    list.exitThread = std::this_thread::get_id();
    for (Membership* run : list.runs) {
        run->m_CancelledByExit.store(true);
        run->m_Cancel->store(true);
    }
    // A cancelled worker stops within a sweep, whatever its thread does;
    // the thread itself may be held up in a progress callable.
    list.changed.wait(lock, [&] {
        return std::none_of(list.runs.begin(), list.runs.end(),
                            [](const Membership* run) { return run->m_WorkRunning; });
    });
    list.changed.wait_for(lock, std::chrono::seconds(LeaveSeconds),
                          [&] { return list.runs.empty(); });
    lock.unlock();
}

void RunsAtExit::setExitError()
{
    PyErr_SetString(PyExc_SystemExit,
                    "varnix: the segmentation was cancelled because the interpreter exits");
}
