#include "engine/ZoZerThread.h"

#include "engine/ZoZerTask.h"

ZoZerThread::ZoZerThread(ZoZerTask* task, QObject* parent)
    : QThread(parent),
      Task(task),
      AutoDeleteTask(true)
{
}

ZoZerThread::~ZoZerThread() = default;

void ZoZerThread::cancelTask()
{
    const std::lock_guard<std::mutex> lock(TaskLock);
    if (Task)
        Task->cancelTask();
}

void ZoZerThread::run()
{
    exec();
    if (AutoDeleteTask && Task) {
        // A cancel from another thread either reaches the task before this
        // or finds no task; a direct connection to the task itself could
        // call into it while it is being destroyed.
        const std::lock_guard<std::mutex> lock(TaskLock);
        delete Task;
        Task = nullptr;
    }
}
