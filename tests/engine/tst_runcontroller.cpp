#include "engine/RunController.h"
#include "engine/ZoZerThread.h"
#include "image/NorvImage.h"
#include "support/TestImages.h"

#include <QPointer>
#include <QtTest>

#include <memory>

namespace {

using TestImages::bytesOf;
using TestImages::copyOf;
using TestImages::grayImage;

// Long enough that a run is still under way whenever a test acts on it.
SegmentationParameters endlessRun()
{
    SegmentationParameters parameters;
    parameters.numberOfClasses = 3;
    parameters.emIterations = 32000;
    parameters.mpmIterations = 32000;
    return parameters;
}

// Records what a controller reports, in order, as "message:<text>",
// "progress:<percent>", "finished:<classes>", "cancelled" and
// "failed:<reason>"; at each end also whether the controller still called
// the run active and still held its output.
class Recorder final : public QObject
{
public:
    explicit Recorder(RunController* run)
    {
        connect(run, &RunController::message, this,
                [this](const QString& text) { events << QStringLiteral("message:") + text; });
        connect(run, &RunController::progress, this,
                [this](int percent) { events << QStringLiteral("progress:%1").arg(percent); });
        connect(run, &RunController::finished, this, [this, run](const SegmentationOutcome& o) {
            ended(run, QStringLiteral("finished:%1").arg(o.means.size()));
        });
        connect(run, &RunController::cancelled, this,
                [this, run] { ended(run, QStringLiteral("cancelled")); });
        connect(run, &RunController::failed, this, [this, run](const QString& reason) {
            ended(run, QStringLiteral("failed:") + reason);
        });
    }

    QStringList events;
    int ends = 0;
    bool activeAtAnEnd = false;
    bool outputAtEveryEnd = true;

    QList<int> progress() const
    {
        QList<int> values;
        for (const QString& event : events) {
            if (event.startsWith(QLatin1String("progress:")))
                values << event.mid(9).toInt();
        }
        return values;
    }

private:
    void ended(RunController* run, const QString& event)
    {
        events << event;
        ++ends;
        activeAtAnEnd = activeAtAnEnd || run->isRunning();
        outputAtEveryEnd = outputAtEveryEnd && !run->output().isNull();
    }
};

// Stands in for the window: owns a controller and stops its run while it
// goes away.
class Owner final : public QObject
{
public:
    Owner() : run(new RunController(this)), recorder(run) { }
    ~Owner() override { run->stop(); }

    RunController* const run;
    Recorder recorder;
};

QPointer<ZoZerThread> threadOf(const RunController& run)
{
    return run.findChild<ZoZerThread*>();
}

} // namespace

// The window's run controller on its own: every run ends with exactly one
// report of how it ended, after its thread, and leaves no thread or task
// behind, however it is ended.
class TestRunController final : public QObject
{
    Q_OBJECT

private slots:
    void runEnds_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("end");
        QTest::addColumn<bool>("written");
        QTest::newRow("to its end") << "wait"
                                    << "finished:2" << true;
        QTest::newRow("cancelled") << "cancel"
                                   << "cancelled" << false;
        QTest::newRow("stopped") << "stop"
                                 << "cancelled" << false;
        QTest::newRow("refused by the task")
            << "mismatch"
            << "failed:The input image and the segmented image differ in size" << false;
    }

    void runEnds()
    {
        QFETCH(QString, how);
        QFETCH(QString, end);
        QFETCH(bool, written);
        const bool endless = how == QLatin1String("cancel") || how == QLatin1String("stop");
        const QSharedPointer<NorvImage> input = grayImage(40, 30);
        const QSharedPointer<NorvImage> output = how == QLatin1String("mismatch")
            ? grayImage(20, 30)
            : copyOf(input);
        const QByteArray before = bytesOf(output);
        SegmentationParameters parameters;
        if (endless)
            parameters = endlessRun();

        RunController run;
        Recorder recorder(&run);
        QVERIFY(run.start(input, output, parameters));
        QVERIFY(run.isRunning());
        const QPointer<ZoZerThread> thread = threadOf(run);
        QVERIFY(thread);
        if (endless)
            QTRY_VERIFY_WITH_TIMEOUT(recorder.progress().size() >= 2, 30000);
        if (how == QLatin1String("cancel"))
            run.cancel();
        if (how == QLatin1String("stop")) {
            run.stop();
            // Over, and told, by the time stop() returns.
            QVERIFY(thread->isFinished());
            QCOMPARE(recorder.ends, 1);
        }
        QTRY_COMPARE_WITH_TIMEOUT(recorder.ends, 1, 30000);

        QCOMPARE(recorder.events.last(), end);
        QVERIFY(!recorder.activeAtAnEnd);
        QVERIFY(recorder.outputAtEveryEnd);
        QVERIFY(!run.isRunning());
        QVERIFY(run.output().isNull());
        QCOMPARE(bytesOf(output) != before, written);
        if (written) {
            QCOMPARE(recorder.progress().first(), 0);
            QCOMPARE(recorder.progress().last(), 100);
        }
        // The thread goes once its end has been told, and nothing of the
        // run arrives later.
        QTRY_VERIFY(thread.isNull());
        const QStringList events = recorder.events;
        QTest::qWait(20);
        QCOMPARE(recorder.events, events);
    }

    // One run at a time; a new run once the last has ended starts afresh,
    // and gives what a first run gives.
    void oneRunAtATime()
    {
        const QSharedPointer<NorvImage> input = grayImage(40, 30);
        const QSharedPointer<NorvImage> output = copyOf(input);
        const QByteArray before = bytesOf(output);
        RunController run;
        Recorder recorder(&run);
        QVERIFY(run.start(input, output, endlessRun()));
        QVERIFY(!run.start(input, copyOf(input), SegmentationParameters()));
        QCOMPARE(run.findChildren<ZoZerThread*>().size(), 1);
        QCOMPARE(run.parameters().emIterations, endlessRun().emIterations);
        run.stop();
        QCOMPARE(recorder.events.last(), QStringLiteral("cancelled"));
        QCOMPARE(bytesOf(output), before);

        QVERIFY(run.start(input, output, SegmentationParameters()));
        QTRY_COMPARE_WITH_TIMEOUT(recorder.ends, 2, 30000);
        QCOMPARE(recorder.events.last(), QStringLiteral("finished:2"));
        RunController fresh;
        Recorder freshRecorder(&fresh);
        const QSharedPointer<NorvImage> freshOutput = copyOf(input);
        QVERIFY(fresh.start(input, freshOutput, SegmentationParameters()));
        QTRY_COMPARE_WITH_TIMEOUT(freshRecorder.ends, 1, 30000);
        QCOMPARE(bytesOf(output), bytesOf(freshOutput));
    }

    // Without a run, cancel and stop do nothing and report nothing.
    void noRun()
    {
        RunController run;
        Recorder recorder(&run);
        run.cancel();
        run.stop();
        QVERIFY(!run.isRunning());
        QVERIFY(recorder.events.isEmpty());
        QCOMPARE(run.elapsedMilliseconds(), qint64(0));
    }

    // An owner that stops the run from its destructor hears how it ended,
    // and its thread is gone with it.
    void stopFromTheOwnersDestructor()
    {
        const QSharedPointer<NorvImage> input = grayImage(40, 30);
        const QSharedPointer<NorvImage> output = copyOf(input);
        const QByteArray before = bytesOf(output);
        auto owner = std::make_unique<Owner>();
        QVERIFY(owner->run->start(input, output, endlessRun()));
        const QPointer<ZoZerThread> thread = threadOf(*owner->run);
        QTRY_VERIFY_WITH_TIMEOUT(owner->recorder.progress().size() >= 2, 30000);

        bool cancelled = false;
        QObject::connect(owner->run, &RunController::cancelled, [&cancelled] { cancelled = true; });
        owner.reset();
        QVERIFY(cancelled);
        QVERIFY(thread.isNull());
        QCOMPARE(bytesOf(output), before);
    }

    // A controller destroyed during a run ends it and waits for its thread,
    // and tells nothing more.
    void destroyedDuringARun()
    {
        const QSharedPointer<NorvImage> input = grayImage(40, 30);
        const QSharedPointer<NorvImage> output = copyOf(input);
        const QByteArray before = bytesOf(output);
        auto run = std::make_unique<RunController>();
        int ends = 0;
        QObject::connect(run.get(), &RunController::finished, [&ends] { ++ends; });
        QObject::connect(run.get(), &RunController::cancelled, [&ends] { ++ends; });
        QObject::connect(run.get(), &RunController::failed, [&ends] { ++ends; });
        QVERIFY(run->start(input, output, endlessRun()));
        const QPointer<ZoZerThread> thread = threadOf(*run);
        run.reset();
        QVERIFY(thread.isNull());
        QCOMPARE(ends, 0);
        QCOMPARE(bytesOf(output), before);
    }
};

QTEST_GUILESS_MAIN(TestRunController)
#include "tst_runcontroller.moc"
