#include "app/LiveTuningPlan.h"
#include "app/support/WindowFixtures.h"
#include "app/support/WindowTestMain.h"
#include "app/support/WindowUnderTest.h"
#include "engine/RunController.h"
#include "imageio/GrayImageConversion.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QSignalSpy>
#include <QSpinBox>
#include <QtTest>

namespace {

RunController* runOf(const WindowUnderTest& window)
{
    return window.findChild<RunController*>();
}

QLineEdit* capillarity(const WindowUnderTest& window)
{
    return window.widget<QLineEdit>("m_Beta");
}

// The segmented image a run of a gray copy of image with these values
// gives, on a controller of its own; null when it did not finish.
QImage freshRun(const QImage& image, float beta, int em, int mpm, int classes)
{
    const QSharedPointer<NorvImage> input = GrayImageConversion::toNorvImage(image);
    const QSharedPointer<NorvImage> output = GrayImageConversion::toNorvImage(image);
    SegmentationParameters parameters;
    parameters.beta = beta;
    parameters.emIterations = em;
    parameters.mpmIterations = mpm;
    parameters.numberOfClasses = classes;
    RunController run;
    QSignalSpy finished(&run, &RunController::finished);
    if (!run.start(input, output, parameters) || !finished.wait(60000))
        return QImage();
    return GrayImageConversion::toDisplayImage(*output);
}

// Replaces what field holds by typing text, key by key, as fast as keys come.
void typeInto(QLineEdit* field, const QString& text)
{
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, text);
}

// Waits for the pause after the last change, the run it starts and a pause
// more, in which nothing else may start.
bool settles(const WindowUnderTest& window, const QSignalSpy& finished)
{
    if (!QTest::qWaitFor([&] { return finished.count() > 0 && !runOf(window)->isRunning(); },
                         60000))
        return false;
    QTest::qWait(2 * LiveTuningPlan::PauseMilliseconds);
    return !runOf(window)->isRunning();
}

} // namespace

// Live tuning: with "Live" ticked the form's values run again once typing
// pauses, each run from the image itself; a large image gets a preview of
// its centre that is never saved.
class TestLiveTuning final : public QObject
{
    Q_OBJECT

private slots:
    void plansTheRegion_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("em");
        QTest::addColumn<int>("mpm");
        QTest::addColumn<QRect>("region");
        QTest::newRow("within the budget") << 64 << 64 << 5 << 5 << QRect(0, 0, 64, 64);
        QTest::newRow("just within") << 10000 << 1000 << 5 << 5 << QRect(0, 0, 10000, 1000);
        // 300 million pixel sweeps: each side by the square root of 250/300.
        QTest::newRow("over it") << 4000 << 3000 << 5 << 5 << QRect(174, 131, 3651, 2738);
        QTest::newRow("the smallest preview")
            << 100 << 80 << 32000 << 32000 << QRect(34, 24, 32, 32);
        QTest::newRow("smaller than the smallest")
            << 20 << 10 << 32000 << 32000 << QRect(0, 0, 20, 10);
    }

    void plansTheRegion()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(int, em);
        QFETCH(int, mpm);
        QFETCH(QRect, region);
        QCOMPARE(LiveTuningPlan::region(width, height, em, mpm), region);
        QCOMPARE(LiveTuningPlan::runsWhole(width, height, em, mpm),
                 region == QRect(0, 0, width, height));
    }

    // Changes faster than the pause give one run, of the last values, and
    // its result is the document's: what a fresh run of the image gives.
    void runsOnceAfterThePause()
    {
        QTemporaryDir dir;
        const QImage image = WindowFixtures::noisyTwoRegionImage(96, 64);
        const QString path = WindowFixtures::writeOnce(dir.path(), QStringLiteral("in.png"), image);
        WindowUnderTest window;
        window.widget<QCheckBox>("liveTuning")->setChecked(true);
        window.open(path);
        window.setLoops(3, 2);
        QSignalSpy finished(runOf(window), &RunController::finished);
        QSignalSpy cancelled(runOf(window), &RunController::cancelled);

        typeInto(capillarity(window), QStringLiteral("1.25"));
        window.widget<QSpinBox>("m_EmIterations")->setValue(4);
        window.widget<QSpinBox>("m_NumClasses")->setValue(3);
        typeInto(capillarity(window), QStringLiteral("0.75"));
        QVERIFY(settles(window, finished));

        QCOMPARE(finished.count(), 1);
        QCOMPARE(cancelled.count(), 0);
        const SegmentationParameters ran = runOf(window)->parameters();
        QCOMPARE(ran.beta, 0.75f);
        QCOMPARE(ran.emIterations, 4);
        QCOMPARE(ran.numberOfClasses, 3);
        QCOMPARE(window.segmentedPaneImage(), freshRun(image, 0.75f, 4, 2, 3));
        QVERIFY2(window.statusText().startsWith(QStringLiteral("Live: Segmented in ")),
                 qPrintable(window.statusText()));
        QCOMPARE(window.segmentedTitle(), QStringLiteral("Unsaved Segmented Image"));
        // The fields stay on through a Live run.
        QVERIFY(capillarity(window)->isEnabled());
    }

    // A change while a run goes cancels it; the next run starts from the
    // image, not from what the cancelled one left.
    void aChangeCancelsTheRunGoing()
    {
        QTemporaryDir dir;
        // About the budget: long enough to be changed while it runs.
        const QImage image = WindowFixtures::noisyTwoRegionImage(1000, 1000);
        const QString path = WindowFixtures::writeOnce(dir.path(), QStringLiteral("in.png"), image);
        WindowUnderTest window;
        window.open(path);
        window.setLoops(25, 10);
        QSignalSpy finished(runOf(window), &RunController::finished);
        QSignalSpy cancelled(runOf(window), &RunController::cancelled);
        window.widget<QCheckBox>("liveTuning")->setChecked(true);
        QVERIFY(QTest::qWaitFor([&] { return window.runHasBegun(); }, 10000));
        QVERIFY(runOf(window)->isRunning());
        typeInto(capillarity(window), QStringLiteral("0.1"));
        QVERIFY(settles(window, finished));

        QCOMPARE(cancelled.count(), 1);
        QCOMPARE(finished.count(), 1);
        QCOMPARE(runOf(window)->parameters().beta, 0.1f);
        QCOMPARE(window.segmentedPaneImage(), freshRun(image, 0.1f, 25, 10, 2));
    }

    // Beyond the budget the pane shows the centre's labels over the input,
    // says so, and Save refuses it until Segment has run the whole image.
    void previewIsMarkedAndNeverSaved()
    {
        QTemporaryDir dir;
        const QImage image = WindowFixtures::noisyTwoRegionImage(256, 256);
        const QString path = WindowFixtures::writeOnce(dir.path(), QStringLiteral("in.png"), image);
        const QString saved = dir.filePath(QStringLiteral("out.tif"));
        const QRect centre = LiveTuningPlan::region(256, 256, 100, 50);
        QVERIFY(centre.width() < 256);
        WindowUnderTest window;
        window.open(path);
        window.setLoops(100, 50);
        QSignalSpy finished(runOf(window), &RunController::finished);
        window.widget<QCheckBox>("liveTuning")->setChecked(true);
        QVERIFY(settles(window, finished));

        QVERIFY2(window.segmentedTitle().startsWith(QStringLiteral("Live preview of the central")),
                 qPrintable(window.segmentedTitle()));
        QVERIFY2(window.statusText().startsWith(QStringLiteral("Live preview of the central")),
                 qPrintable(window.statusText()));
        const QImage shown = window.segmentedPaneImage();
        QCOMPARE(shown.copy(centre), freshRun(image.copy(centre), 5.5f, 100, 50, 2));
        const QImage gray = GrayImageConversion::toDisplayImage(
            *GrayImageConversion::toNorvImage(image));
        QCOMPARE(shown.copy(0, 0, 256, centre.y()), gray.copy(0, 0, 256, centre.y()));

        window.dialogs->pick(saved);
        QCOMPARE(window.saveSegmentedImage(), -1);
        QVERIFY(!QFileInfo::exists(saved));
        QVERIFY2(window.messageText().contains(QStringLiteral("Live preview")),
                 qPrintable(window.messageText()));

        QVERIFY(window.segmentAndWait());
        QCOMPARE(window.segmentedTitle(), QStringLiteral("Unsaved Segmented Image"));
        QCOMPARE(window.saveSegmentedImage(), 0);
        QVERIFY(QFileInfo::exists(saved));
        QVERIFY(!runOf(window)->isRunning());
    }
};

VARNIX_WINDOW_TEST_MAIN(TestLiveTuning)
#include "tst_livetuning.moc"
