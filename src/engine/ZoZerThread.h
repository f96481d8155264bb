#pragma once

#include <QThread>

#include <mutex>

class ZoZerTask;

// The worker thread of one segmentation run: runs its event loop, in which
// the task's run() executes (connect started() to the task's run()), and
// once the loop has quit (connect the task's sendTaskFinished() to quit()
// with Qt::DirectConnection) deletes the task in the worker thread when
// AutoDeleteTask is set. Its finished() therefore comes after the task is
// gone. The owner stops it and waits for it before destroying it, and asks
// for a cancel through the thread's cancelTask(), never the task's: the
// task may be going away in the worker thread at that very moment.
class ZoZerThread : public QThread
{
    Q_OBJECT

public:
    explicit ZoZerThread(ZoZerTask* task, QObject* parent = nullptr);
    // Does not delete the task.
    ~ZoZerThread() override;

    void setAutoDeleteTask(bool autoDelete) { AutoDeleteTask = autoDelete; }

public slots:
    // Asks the task to stop (ZoZerTask::cancelTask()) while it is there;
    // nothing once run() has deleted it. Safe from any thread at any moment.
    // Without AutoDeleteTask the owner keeps the task alive while it may
    // call this.
    void cancelTask();

protected:
    void run() override;

private:
    ZoZerTask* Task;
    bool AutoDeleteTask;
    // Held while cancelTask() reaches the task and while run() deletes it.
    std::mutex TaskLock;
};
