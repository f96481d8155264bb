/*
 * Subscribes the recorder to a task's five signals and reads the recorded lines back as numbers or
 * counts.
 */
#include "support/TaskRecorder.h"

#include "engine/ZoZerTask.h"

void TaskRecorder::connectTask(ZoZerTask* task)
{
    // These signatures are matched as text at run time, so a renamed signal still compiles but is
    // no longer recorded.
    connect(task, SIGNAL(sendTaskMessage(const QString&)), this,
            SLOT(receiveMessage(const QString&)));
    connect(task, SIGNAL(sendTaskProgress(int)), this, SLOT(receiveProgress(int)));
    connect(task, SIGNAL(sendTaskCanceled()), this, SLOT(receiveCanceled()));
    connect(task, SIGNAL(sendTaskFailed(const QString&)), this,
            SLOT(receiveFailed(const QString&)));
    connect(task, SIGNAL(sendTaskFinished()), this, SLOT(receiveFinished()));
}

QList<int> TaskRecorder::progress() const
{
    QList<int> values;
    for (const QString& event : events) {
        // The prefix is 9 characters long, so "progress:4" yields 4.
        if (event.startsWith(QLatin1String("progress:")))
            values << event.mid(9).toInt();
    }
    return values;
}

int TaskRecorder::count(const QString& prefix) const
{
    int n = 0;
    for (const QString& event : events)
        n += event.startsWith(prefix) ? 1 : 0;
    return n;
}
