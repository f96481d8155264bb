#pragma once

#include <QObject>
#include <QStringList>

class ZoZerTask;

// Records what a segmentation task reports, in arrival order, as lines such
// as "message:Starting Segmentation", "progress:4", "canceled",
// "failed:<text>", "finished" and, for a thread, "thread finished". Lives in
// the thread that reads it; connect() uses automatic connections, so a task
// running in a worker thread reaches it queued.
class TaskRecorder final : public QObject
{
    Q_OBJECT

public:
    explicit TaskRecorder(QObject* parent = nullptr) : QObject(parent) { }

    void connectTask(ZoZerTask* task);

    QStringList events;
    QList<int> progress() const;
    int count(const QString& prefix) const;

public slots:
    void receiveMessage(const QString& message) { events << QStringLiteral("message:") + message; }
    void receiveProgress(int value) { events << QStringLiteral("progress:%1").arg(value); }
    void receiveCanceled() { events << QStringLiteral("canceled"); }
    void receiveFailed(const QString& message) { events << QStringLiteral("failed:") + message; }
    void receiveFinished() { events << QStringLiteral("finished"); }
    void receiveThreadFinished() { events << QStringLiteral("thread finished"); }
};
