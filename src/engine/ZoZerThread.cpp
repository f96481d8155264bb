#include "ZoZerThread.h"

#include "ZoZerTask.h"

ZoZerThread::ZoZerThread(ZoZerTask* task, QObject* parent)
    : QThread(parent), Task(task), AutoDeleteTask(true)
{
}

ZoZerThread::~ZoZerThread() = default;

void ZoZerThread::run()
{
    exec();
    if (AutoDeleteTask && Task) {
        delete Task;
        Task = nullptr;
    }
}
