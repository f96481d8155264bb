/*
 * Runs ZoZerTask::run() on single images, on the test's own thread, and checks the exact order of
 * its reports, its sweep counters and the bytes of the output image. The cases are a complete run,
 * a refused one, one cancelled from a progress signal and one that runs out of memory. In each of
 * these "finished" is the last report, so it tells that the run is over and not that it succeeded.
 * Unless the run completes, the output must be byte for byte what it was before.
 */
#include "engine/ZoZerTask.h"
#include "image/NorvImage.h"
#include "kernel/SegmentationKernel.h"
#include "support/ForkedChild.h"
#include "support/TaskRecorder.h"
#include "support/TestImages.h"

#include <QtTest>

#include <limits>

#include <sys/resource.h>

namespace {

using TestImages::bytesOf;
using TestImages::copyOf;
using TestImages::grayImage;

// Beta 5.5 and gamma 0.1 are also what unsetParametersRunWithTheDefaults() expects of a task left
// alone; other values here would break that comparison.
void configure(ZoZerTask& task, QSharedPointer<NorvImage> input, QSharedPointer<NorvImage> output,
               int em, int mpm, int classes)
{
    task.setInputImage(input);
    task.setOutputImage(output);
    task.setBeta(5.5f);
    task.setGamma(0.1f);
    task.setEmIterations(em);
    task.setMpmIterations(mpm);
    task.setNumberOfClasses(classes);
}

} // namespace

// A slot whose name ends in _data() fills a table, and QtTest calls the slot of the same name
// without that ending once for each row.
class TestZoZerTask final : public QObject
{
    Q_OBJECT

private slots:
    void progressSequences_data()
    {
        QTest::addColumn<int>("em");
        QTest::addColumn<int>("mpm");
        QTest::addColumn<QList<int>>("expected");
        // 25 sweeps move the value by 4 each: with the leading 0 that makes 26 values.
        QList<int> quarters{0};
        for (int v = 4; v <= 100; v += 4)
            quarters << v;
        QTest::newRow("25 sweeps") << 5 << 5 << quarters;
        // Percentages are cut off, not rounded: 2 of 3 sweeps is 66.67 and reported as 66, and 6
        // of 7 is 85.71 and reported as 85.
        QTest::newRow("3 sweeps") << 1 << 3 << QList<int>{0, 33, 66, 100};
        QTest::newRow("7 sweeps") << 7 << 1 << QList<int>{0, 14, 28, 42, 57, 71, 85, 100};
    }

    void progressSequences()
    {
        QFETCH(int, em);
        QFETCH(int, mpm);
        QFETCH(QList<int>, expected);
        ZoZerTask task;
        const QSharedPointer<NorvImage> input = grayImage(9, 7);
        configure(task, input, copyOf(input), em, mpm, 2);
        TaskRecorder recorder;
        recorder.connectTask(&task);
        task.run();

        QCOMPARE(recorder.events.first(), QStringLiteral("message:Starting Segmentation"));
        QCOMPARE(recorder.count(QStringLiteral("message:")), 1);
        QCOMPARE(recorder.progress(), expected);
        QCOMPARE(recorder.events.last(), QStringLiteral("finished"));
        // The two further events are the opening message and "finished". The exact size rules out
        // any other report, such as a failure or a cancel.
        QCOMPARE(recorder.events.size(), expected.size() + 2);
        QCOMPARE(task.getTotalIterations(), em * mpm);
        QCOMPARE(task.getCurrentIteration(), em * mpm);
    }

    void refusedRunsReportOneMessage_data()
    {
        // The number picks the case of the switch in refusedRunsReportOneMessage(); the two lists
        // must be kept in step. A number without a case would leave a valid task that runs.
        QTest::addColumn<int>("problem");
        QTest::addColumn<QString>("message");
        QTest::newRow("no input") << 0 << QString(SegmentationKernel::NoInputMessage);
        QTest::newRow("no output") << 1 << QString(SegmentationKernel::NoOutputMessage);
        QTest::newRow("input without buffer") << 2 << QString(SegmentationKernel::NoInputMessage);
        QTest::newRow("sizes differ")
            << 3 << QStringLiteral("The input image and the segmented image differ in size");
        const QString noClass = QStringLiteral(
            "Number of classes (classes) must be a whole number from 1 to 99, got 0");
        QTest::newRow("no class") << 4 << noClass;
        // The same text as for an explicit 0: a class count that was not set counts as 0, so a
        // caller has to set one.
        QTest::newRow("class count never set") << 5 << noClass;
        // The setters pass every value through; the run refuses it.
        QTest::newRow("no EM iteration")
            << 6 << QStringLiteral("EM loops (em) must be a whole number from 1 to 32000, got 0");
        QTest::newRow("no MPM sweep")
            << 7 << QStringLiteral("MPM loops (mpm) must be a whole number from 1 to 32000, got 0");
        QTest::newRow("beta NaN")
            << 8
            << QStringLiteral("Capillarity (beta) must be a finite number from 0 to 50, got nan");
    }

    void refusedRunsReportOneMessage()
    {
        QFETCH(int, problem);
        QFETCH(QString, message);
        QSharedPointer<NorvImage> input = grayImage(6, 5);
        QSharedPointer<NorvImage> output = copyOf(input);
        const QByteArray before = bytesOf(output);
        // Two tasks, because the setters cannot bring back the state of a class count that was not
        // set; the pointer selects the one to run.
        ZoZerTask configured;
        ZoZerTask unconfigured;
        ZoZerTask* task = &configured;
        configure(configured, input, output, 5, 5, 2);
        switch (problem) {
        case 0:
            configured.setInputImage({});
            break;
        case 1:
            configured.setOutputImage({});
            break;
        case 2:
            // An image object that was given no pixels is refused like a missing one.
            configured.setInputImage(QSharedPointer<NorvImage>(new NorvImage));
            break;
        case 3:
            // 5 x 6 has the same 30 pixels as 6 x 5, so comparing pixel counts would not notice
            // the difference; width and height have to be compared.
            configured.setOutputImage(grayImage(5, 6));
            break;
        case 4:
            configured.setNumberOfClasses(0);
            break;
        case 5:
            unconfigured.setInputImage(input);
            unconfigured.setOutputImage(output);
            task = &unconfigured;
            break;
        case 6:
            configured.setEmIterations(0);
            break;
        case 7:
            configured.setMpmIterations(0);
            break;
        case 8:
            // Every ordered comparison with NaN is false, so a test for "below 0 or above 50"
            // would let it pass.
            configured.setBeta(std::numeric_limits<float>::quiet_NaN());
            break;
        }
        TaskRecorder recorder;
        recorder.connectTask(task);
        task->run();
        // The refusal comes before the "Starting Segmentation" message and before any progress.
        // The reason is sent twice, as a message and as the failure.
        QCOMPARE(recorder.events,
                 QStringList({QStringLiteral("message:") + message,
                              QStringLiteral("failed:") + message, QStringLiteral("finished")}));
        QCOMPARE(bytesOf(output), before);
    }

    // A task given only its images and its classes runs with the defaults
    // of the window and varnix-segment: Capillarity 5.5, Constitution 0.1,
    // 5 EM and 5 MPM loops.
    void unsetParametersRunWithTheDefaults()
    {
        const QSharedPointer<NorvImage> input = grayImage(24, 18);
        ZoZerTask configured;
        const QSharedPointer<NorvImage> explicitOutput = copyOf(input);
        configure(configured, input, explicitOutput, 5, 5, 2);
        configured.run();
        ZoZerTask defaults;
        const QSharedPointer<NorvImage> defaultOutput = copyOf(input);
        defaults.setInputImage(input);
        defaults.setOutputImage(defaultOutput);
        defaults.setNumberOfClasses(2);
        TaskRecorder recorder;
        recorder.connectTask(&defaults);
        defaults.run();
        // 5 * 5 sweeps and the leading 0, which pins the default loop counts apart from the
        // pixels.
        QCOMPARE(recorder.progress().size(), 26);
        QCOMPARE(bytesOf(defaultOutput), bytesOf(explicitOutput));
    }

    void cancelRestoresTheOutputAndFinishes()
    {
        ZoZerTask task;
        const QSharedPointer<NorvImage> input = grayImage(40, 30);
        const QSharedPointer<NorvImage> output = copyOf(input);
        // Where the input does not begin with 0, the output now differs from it, so putting back
        // the input would not pass for restoring the output.
        output->getImageBuffer()[0] = 0;
        const QByteArray before = bytesOf(output);
        configure(task, input, output, 5, 5, 3);
        TaskRecorder recorder;
        recorder.connectTask(&task);
        // 40 percent is 10 of 25 sweeps, the end of the second EM iteration. By then labels have
        // been sampled and there is something to undo.
        connect(&task, &ZoZerTask::sendTaskProgress, &task, [&task](int value) {
            if (value == 40)
                task.cancelTask();
        });
        task.run();

        QVERIFY(task.isCanceled());
        // The cancel takes effect before another sweep is reported; otherwise 44 would follow.
        QCOMPARE(recorder.progress().last(), 40);
        QCOMPARE(recorder.events.mid(recorder.events.size() - 2),
                 QStringList({QStringLiteral("canceled"), QStringLiteral("finished")}));
        QCOMPARE(recorder.count(QStringLiteral("failed")), 0);
        QCOMPARE(bytesOf(output), before);
    }

    // The tables of this run need close to a gigabyte (a byte per class and
    // pixel); the child's address space is capped well below that, so array
    // new really fails.
    void outOfMemoryFailsTheRunAndKeepsTheOutput()
    {
        if (!ForkedChild::canRunOutOfMemory())
            QSKIP(ForkedChild::CannotRunOutOfMemory);
        // The limit holds for a whole process, so it is set in a child and leaves the other tests
        // alone. The child's code tells what went wrong: 2 the limit could not be set, 3 the
        // reports differ, 4 the output changed.
        const int code = ForkedChild::run([] {
            const QSharedPointer<NorvImage> input = grayImage(3000, 3000);
            const QSharedPointer<NorvImage> output = copyOf(input);
            const QByteArray before = bytesOf(output);
            ZoZerTask task;
            // 99 is the highest class count a run accepts. 3000 * 3000 * 99 is 891 million bytes,
            // against the 512 MiB (about 537 million) left below.
            configure(task, input, output, 5, 5, 99);
            TaskRecorder recorder;
            recorder.connectTask(&task);
            // Set after the images and the saved bytes exist, and measured from the size reached
            // by then, so what runs short is the memory of the run itself.
            if (!ForkedChild::limit(RLIMIT_AS, ForkedChild::addressSpaceSize() + (512ull << 20)))
                return 2;
            task.run();
            const QString message = QStringLiteral("Not enough memory to segment this image");
            // The run has started and reported 0 percent before the allocation fails, unlike a
            // refused run, which reports no progress.
            if (recorder.events
                != QStringList({QStringLiteral("message:Starting Segmentation"),
                                QStringLiteral("progress:0"), QStringLiteral("message:") + message,
                                QStringLiteral("failed:") + message, QStringLiteral("finished")}))
                return 3;
            return bytesOf(output) == before ? 0 : 4;
        });
        QCOMPARE(code, 0);
    }
};

QTEST_GUILESS_MAIN(TestZoZerTask)
#include "tst_zozertask.moc"
