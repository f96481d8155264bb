/*
 * Runs ZoZerTask on stacks whose pages lie one below another in a single tall image, and holds the
 * output bytes and the reported models against direct SegmentationKernel calls on the same pixels.
 * Each test fills the task, connects its listeners and then starts the run. Most call run() on the
 * test's own thread, so the signals have been handled by the time it returns and can be checked at
 * once. The last test goes through RunController instead, where the results come from a worker
 * thread and need an event loop to arrive.
 */
#include "engine/RunController.h"
#include "engine/ZoZerTask.h"
#include "image/NorvImage.h"
#include "kernel/SegmentationKernel.h"
#include "support/TaskRecorder.h"
#include "support/TestImages.h"

#include <QtTest>

namespace {

using TestImages::bytesOf;
using TestImages::copyOf;
using TestImages::grayImage;

// One page is 23 * 17 = 391 bytes, so page 2 starts at byte 782. Width and height differ, so
// swapping them would read other neighbours.
constexpr int Width = 23;
constexpr int PageHeight = 17;

// Gives 3 * 2 = 6 sweeps per page; the counts expected below are multiples of that. Fields not set
// here keep the defaults of SegmentationParameters.
SegmentationParameters shortRun(int classes)
{
    SegmentationParameters parameters;
    parameters.emIterations = 3;
    parameters.mpmIterations = 2;
    parameters.numberOfClasses = classes;
    return parameters;
}

// Hands over the five parameters one by one, while the kernel calls below take the whole
// structure. A test that sets a further field must pass it on here too, or the two sides may run
// with different values.
void configure(ZoZerTask& task, const QSharedPointer<NorvImage>& input,
               const QSharedPointer<NorvImage>& output, const SegmentationParameters& parameters,
               const StackRun& stack)
{
    task.setInputImage(input);
    task.setOutputImage(output);
    task.setBeta(parameters.beta);
    task.setGamma(parameters.gamma);
    task.setEmIterations(parameters.emIterations);
    task.setMpmIterations(parameters.mpmIterations);
    task.setNumberOfClasses(parameters.numberOfClasses);
    task.setStack(stack);
}

// Without volume the pages are expected to come out as they do alone, so neighbours and weight
// matter to the volume tests.
StackRun stackOf(int pages, bool volume = false, int neighbours = 26, double weight = 1.0)
{
    StackRun stack;
    stack.pages = pages;
    stack.volume = volume;
    stack.field.neighbours = neighbours;
    stack.field.outOfPlaneWeight = weight;
    return stack;
}

// Page page of a stack, as an image of its own.
QSharedPointer<NorvImage> pageOf(const QSharedPointer<NorvImage>& stack, int page)
{
    QSharedPointer<NorvImage> image(new NorvImage);
    // The cast comes first so that the whole offset is computed as size_t. Nothing checks page
    // against the height of the stack; the caller keeps it below the page count.
    image->initializeImageWithSourceData(
        Width, PageHeight, stack->getImageBuffer() + std::size_t(page) * Width * PageHeight);
    return image;
}

} // namespace

// The task of a stack: its pages one by one, each as the page alone gives
// it, or as one volume, with one progress for the whole stack.
class TestStackTask final : public QObject
{
    Q_OBJECT

private slots:
    void pagesOneByOne_data()
    {
        QTest::addColumn<int>("pages");
        QTest::addColumn<int>("classes");
        // With 6 sweeps per page the rows make 18 and 24 sweeps, hence 19 and 25 progress values.
        QTest::newRow("3 pages, 2 classes") << 3 << 2;
        QTest::newRow("4 pages, 3 classes") << 4 << 3;
    }

    // Each page must equal a fresh kernel call on that page, so nothing may carry over from one
    // page to the next, neither the model nor the position in the random sequence.
    void pagesOneByOne()
    {
        QFETCH(int, pages);
        QFETCH(int, classes);
        const QSharedPointer<NorvImage> input = grayImage(Width, PageHeight * pages);
        const QSharedPointer<NorvImage> output = copyOf(input);
        const SegmentationParameters parameters = shortRun(classes);
        ZoZerTask task;
        configure(task, input, output, parameters, stackOf(pages));
        TaskRecorder recorder;
        recorder.connectTask(&task);
        QList<int> started;
        // A failing QCOMPARE leaves just this lambda, not the test. The page is then missing from
        // started, and the comparison after the run fails as well.
        connect(&task, &ZoZerTask::sendPageStarted, &task, [&](int page, int count) {
            QCOMPARE(count, pages);
            started << page;
        });
        // Stays without models if no report is sent, which the size check below then catches.
        StackReport report;
        connect(&task, &ZoZerTask::sendStackReport, &task,
                [&report](const StackReport& sent) { report = sent; });
        task.run();

        // Failed and cancelled runs end with "finished" too, so this check needs the next one
        // beside it.
        QCOMPARE(recorder.events.last(), QStringLiteral("finished"));
        QCOMPARE(recorder.count(QStringLiteral("failed")), 0);
        QList<int> everyPage;
        for (int page = 0; page < pages; ++page)
            everyPage << page;
        QCOMPARE(started, everyPage);
        // One progress over the whole stack: a start, then each sweep of
        // every page, rising to 100.
        const QList<int> progress = recorder.progress();
        const int sweeps = pages * parameters.emIterations * parameters.mpmIterations;
        QCOMPARE(progress.size(), sweeps + 1);
        // Equal neighbours pass is_sorted: the value may stand still but not fall.
        QVERIFY(std::is_sorted(progress.begin(), progress.end()));
        QCOMPARE(progress.last(), 100);
        QCOMPARE(task.getTotalIterations(), sweeps);

        QCOMPARE(int(report.models.size()), pages);
        for (int page = 0; page < pages; ++page) {
            const QSharedPointer<NorvImage> alone = pageOf(input, page);
            // Starts as a copy of the page because the task's output started as a copy of the
            // input; both runs then find the same bytes in their output buffer.
            const QSharedPointer<NorvImage> result = copyOf(alone);
            const SegmentationOutcome outcome = SegmentationKernel::segment(
                alone->getImageBuffer(), result->getImageBuffer(), Width, PageHeight, parameters);
            QCOMPARE(bytesOf(pageOf(output, page)), bytesOf(result));
            QCOMPARE(report.models[std::size_t(page)].means, outcome.means);
            QCOMPARE(report.models[std::size_t(page)].variances, outcome.variances);
        }
    }

    void oneVolume_data()
    {
        QTest::addColumn<int>("neighbours");
        QTest::addColumn<double>("weight");
        // No row has both defaults of stackOf(), 26 and 1.0, so a field lost on the way to the
        // kernel would not be hidden by them.
        QTest::newRow("6, weight 1") << 6 << 1.0;
        QTest::newRow("18, weight 0.4") << 18 << 0.4;
        QTest::newRow("26, weight 2.5") << 26 << 2.5;
    }

    // The result and the one model are the kernel's own for the volume.
    void oneVolume()
    {
        QFETCH(int, neighbours);
        QFETCH(double, weight);
        constexpr int pages = 3;
        const QSharedPointer<NorvImage> input = grayImage(Width, PageHeight * pages);
        const QSharedPointer<NorvImage> output = copyOf(input);
        const SegmentationParameters parameters = shortRun(3);
        const StackRun stack = stackOf(pages, true, neighbours, weight);
        ZoZerTask task;
        configure(task, input, output, parameters, stack);
        TaskRecorder recorder;
        recorder.connectTask(&task);
        int started = 0;
        connect(&task, &ZoZerTask::sendPageStarted, &task, [&started] { ++started; });
        StackReport report;
        connect(&task, &ZoZerTask::sendStackReport, &task,
                [&report](const StackReport& sent) { report = sent; });
        task.run();

        const QSharedPointer<NorvImage> expected = copyOf(input);
        // Takes the same parameters and the same field as the task, and an output that starts with
        // the same bytes.
        const SegmentationOutcome outcome =
            SegmentationKernel::segmentVolume(input->getImageBuffer(), expected->getImageBuffer(),
                                              Width, PageHeight, pages, parameters, stack.field);
        // Makes sure the expected result itself comes from a complete run before anything is
        // compared with it.
        QVERIFY(outcome.finished());
        QCOMPARE(bytesOf(output), bytesOf(expected));
        // A volume is swept as a whole, so no page is announced.
        QCOMPARE(started, 0);
        // One sweep covers all three pages: 3 * 2 + 1 = 7 values, where three separate pages would
        // give 19.
        QCOMPARE(recorder.progress().size(),
                 parameters.emIterations * parameters.mpmIterations + 1);
        // There is still one entry per page, each holding the shared model, so a reader can index
        // the report by page in both modes.
        QCOMPARE(int(report.models.size()), pages);
        for (const SegmentationOutcome& model : report.models)
            QCOMPARE(model.means, outcome.means);
    }

    // A cancel at the start of the second page ends the stack there: no
    // report, and the run's own output holds the first page's result.
    void cancelInTheMiddle()
    {
        constexpr int pages = 4;
        const QSharedPointer<NorvImage> input = grayImage(Width, PageHeight * pages);
        const QSharedPointer<NorvImage> output = copyOf(input);
        ZoZerTask task;
        configure(task, input, output, shortRun(2), stackOf(pages));
        TaskRecorder recorder;
        recorder.connectTask(&task);
        // The cancel comes from inside the signal, on the thread that runs the task, so it falls
        // at the same point each time: after page 0 and before page 1 is done.
        connect(&task, &ZoZerTask::sendPageStarted, &task, [&task](int page) {
            if (page == 1)
                task.cancelTask();
        });
        bool reported = false;
        connect(&task, &ZoZerTask::sendStackReport, &task, [&reported] { reported = true; });
        task.run();

        QCOMPARE(recorder.events.mid(recorder.events.size() - 2),
                 QStringList({QStringLiteral("canceled"), QStringLiteral("finished")}));
        QVERIFY(!reported);
        // The total stays that of the whole stack, 4 * 6 = 24 sweeps, although the run stops
        // early.
        QVERIFY(task.getCurrentIteration() < task.getTotalIterations());
        QVERIFY(bytesOf(pageOf(output, 0)) != bytesOf(pageOf(input, 0)));
        // From byte 391 on lie pages 1 to 3. They must hold what the output held before the run,
        // which was a copy of the input.
        QCOMPARE(bytesOf(output).mid(Width * PageHeight), bytesOf(input).mid(Width * PageHeight));
    }

    void imagesThatHoldNoSuchPages()
    {
        // Ten rows do not divide into three equal pages: 10 = 3 * 3 + 1.
        const QSharedPointer<NorvImage> input = grayImage(Width, 10);
        ZoZerTask task;
        configure(task, input, copyOf(input), shortRun(2), stackOf(3));
        TaskRecorder recorder;
        recorder.connectTask(&task);
        task.run();
        QCOMPARE(
            recorder.count(QStringLiteral("failed:The images do not hold 3 pages of one size")), 1);
    }

    // The controller passes the report on from the worker thread, and its
    // outcome carries the last page's model.
    void throughTheController()
    {
        constexpr int pages = 2;
        const QSharedPointer<NorvImage> input = grayImage(Width, PageHeight * pages);
        RunController controller;
        // Both spies are connected before start() so that they see the run from its beginning.
        QSignalSpy finished(&controller, &RunController::finished);
        QSignalSpy started(&controller, &RunController::pageStarted);
        QVERIFY(controller.start(input, copyOf(input), shortRun(2), stackOf(pages)));
        // Runs the event loop, which delivers the worker's signals to the controller's thread, and
        // gives up after 30 seconds.
        QVERIFY(finished.wait(30000));
        // The page signals were sent before the end of the run, so they have all arrived once
        // finished has.
        QCOMPARE(started.size(), pages);
        QCOMPARE(int(controller.stackReport().models.size()), pages);
        QCOMPARE(finished.first().first().value<SegmentationOutcome>().means,
                 controller.stackReport().models.back().means);
        QCOMPARE(controller.stack().pages, pages);
    }
};

// Makes a main() with a QCoreApplication, enough for the event loop above and without need of a
// display.
QTEST_GUILESS_MAIN(TestStackTask)
#include "tst_stacktask.moc"
