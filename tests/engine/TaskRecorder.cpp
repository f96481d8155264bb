/*
 * Turns a task's five signals into one ordered list of text events, which the tests compare or
 * query by prefix. A test connects the task before running it, since earlier signals are not
 * recorded.
 */
#include "TaskRecorder.h"

#include "ZoZerTask.h"

void TaskRecorder::connectTask(ZoZerTask* task)
{
    connect(task, &ZoZerTask::sendTaskMessage, this, &TaskRecorder::receiveMessage);
    connect(task, &ZoZerTask::sendTaskProgress, this, &TaskRecorder::receiveProgress);
    connect(task, &ZoZerTask::sendTaskCanceled, this, &TaskRecorder::receiveCanceled);
    connect(task, &ZoZerTask::sendTaskFailed, this, &TaskRecorder::receiveFailed);
    connect(task, &ZoZerTask::sendTaskFinished, this, &TaskRecorder::receiveFinished);
}

QList<int> TaskRecorder::progress() const
{
    QList<int> values;
    for (const QString& event : events) {
        // The prefix is 9 characters long, so "progress:40" leaves "40" for toInt().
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
