#pragma once

#include <QThread>

class ZoZerTask;

// The worker thread of one segmentation run: runs its event loop, in which
// the task's run() executes (connect started() to the task's run()), and
// once the loop has quit (connect the task's sendTaskFinished() to quit()
// with Qt::DirectConnection) deletes the task in the worker thread when
// AutoDeleteTask is set. Its finished() therefore comes after the task is
// gone. The owner stops it and waits for it before destroying it.
class ZoZerThread : public QThread
{
    Q_OBJECT

public:
    explicit ZoZerThread(ZoZerTask* task, QObject* parent = nullptr);
    // Does not delete the task.
    ~ZoZerThread() override;

    void setAutoDeleteTask(bool autoDelete) { AutoDeleteTask = autoDelete; }

protected:
    void run() override;

private:
    ZoZerTask* Task;
    bool AutoDeleteTask;
};
