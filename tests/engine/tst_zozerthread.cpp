/*
 * Runs a segmentation task on a worker thread and checks, from the recorded signals, what its
 * owner sees of a full run, a canceled run and a cancel that races with the end. Owner makes the
 * connections between thread and task, and its recorder collects the events in order. A test has
 * to see the thread stop and its queued end reach the recorder before Owner goes out of scope,
 * since a QThread must not be destroyed while it is running.
 */
#include "engine/ZoZerTask.h"
#include "engine/ZoZerThread.h"
#include "image/NorvImage.h"
#include "support/TaskRecorder.h"
#include "support/TestImages.h"

#include <QtTest>

namespace {

using TestImages::bytesOf;
using TestImages::copyOf;
using TestImages::grayImage;

// Stands in for the main window: owns the thread, wires it as the window
// does and asks for cancellation through a signal of its own.
class Owner final : public QObject
{
    Q_OBJECT

public:
    ZoZerThread* start(ZoZerTask* task)
    {
        auto* thread = new ZoZerThread(task, this);
        task->moveToThread(thread);
        connect(thread, SIGNAL(started()), task, SLOT(run()));
        // The thread object lives in the owner's thread, so a queued quit would wait for the
        // owner's event loop. Called directly, it ends the worker's loop even while the owner is
        // blocked.
        connect(task, SIGNAL(sendTaskFinished()), thread, SLOT(quit()), Qt::DirectConnection);
        connect(thread, SIGNAL(finished()), &recorder, SLOT(receiveThreadFinished()));
        connect(this, SIGNAL(cancelTask()), thread, SLOT(cancelTask()), Qt::DirectConnection);
        // Connected before the start, so that the first message cannot be missed.
        recorder.connectTask(task);
        thread->start(QThread::InheritPriority);
        return thread;
    }

    TaskRecorder recorder;

signals:
    void cancelTask();
};

} // namespace

class TestZoZerThread final : public QObject
{
    Q_OBJECT

private slots:
    void defaultRunLifecycle()
    {
        const QSharedPointer<NorvImage> input = grayImage(32, 24);
        const QSharedPointer<NorvImage> output = copyOf(input);

        auto* task = new ZoZerTask;
        task->setInputImage(input);
        task->setOutputImage(output);
        task->setNumberOfClasses(2);
        QPointer<ZoZerTask> watch(task);

        Owner owner;
        ZoZerThread* thread = owner.start(task);
        // The recorder belongs to the test thread, so this event arrives only while the macro runs
        // the event loop; wait() then covers the moments in which the thread is still winding
        // down.
        QTRY_VERIFY_WITH_TIMEOUT(owner.recorder.events.contains(QStringLiteral("thread finished")),
                                 30000);
        QVERIFY(thread->wait(10000));

        // Progress must come in steps of 4 with both ends, 0, 4, 8 up to 100, which makes 26
        // values without repeat or gap.
        QList<int> expected;
        for (int v = 0; v <= 100; v += 4)
            expected << v;
        QCOMPARE(owner.recorder.count(QStringLiteral("message:")), 1);
        QCOMPARE(owner.recorder.events.first(), QStringLiteral("message:Starting Segmentation"));
        QCOMPARE(owner.recorder.progress(), expected);
        QCOMPARE(owner.recorder.events.last(), QStringLiteral("thread finished"));
        QVERIFY(watch.isNull());
        for (int i = 0; i < 32 * 24; ++i)
            QVERIFY(output->getImageBuffer()[i] == 0 || output->getImageBuffer()[i] == 255);
    }

    void cancelFromTheOwnerThread()
    {
        const QSharedPointer<NorvImage> input = grayImage(400, 300);
        const QSharedPointer<NorvImage> output = copyOf(input);
        const QByteArray before = bytesOf(output);

        auto* task = new ZoZerTask;
        task->setInputImage(input);
        task->setOutputImage(output);
        task->setNumberOfClasses(3);
        task->setEmIterations(200);

        Owner owner;
        ZoZerThread* thread = owner.start(task);
        // Two progress values prove that the run is under way, so the cancel hits a working task
        // and not one that has yet to start.
        QTRY_VERIFY_WITH_TIMEOUT(owner.recorder.progress().size() >= 2, 30000);
        emit owner.cancelTask();
        QTRY_VERIFY_WITH_TIMEOUT(owner.recorder.events.contains(QStringLiteral("thread finished")),
                                 30000);
        QVERIFY(thread->wait(10000));

        const QStringList& events = owner.recorder.events;
        QCOMPARE(events.mid(events.size() - 3),
                 QStringList({QStringLiteral("canceled"), QStringLiteral("finished"),
                              QStringLiteral("thread finished")}));
        QVERIFY(owner.recorder.progress().last() < 100);
        QCOMPARE(bytesOf(output), before);
    }

    // The owner may ask for a cancel at any moment, also while the run ends
    // and the worker deletes the task; the request must then find no task
    // rather than one being destroyed.
    void cancelWhileTheTaskGoesAway()
    {
        const QSharedPointer<NorvImage> input = grayImage(8, 8);
        for (int round = 0; round < 20; ++round) {
            const QSharedPointer<NorvImage> output = copyOf(input);
            auto* task = new ZoZerTask;
            task->setInputImage(input);
            task->setOutputImage(output);
            task->setNumberOfClasses(2);
            task->setEmIterations(1);
            task->setMpmIterations(1);

            Owner owner;
            ZoZerThread* thread = owner.start(task);
            // No events are handled in this loop, so requests follow each other without a pause
            // until the thread ends. Its queued finish can reach the recorder only in the QTRY
            // check below.
            while (!thread->isFinished())
                emit owner.cancelTask();
            QVERIFY(thread->wait(10000));
            QTRY_VERIFY_WITH_TIMEOUT(
                owner.recorder.events.contains(QStringLiteral("thread finished")), 10000);
        }
    }
};

QTEST_GUILESS_MAIN(TestZoZerThread)
#include "tst_zozerthread.moc"
