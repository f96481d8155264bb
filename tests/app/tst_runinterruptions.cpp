#include "app/support/WindowFixtures.h"
#include "app/support/WindowTestMain.h"
#include "app/support/WindowUnderTest.h"
#include "engine/ZoZerThread.h"

#include <QAction>
#include <QDropEvent>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QProgressBar>
#include <QtTest>

namespace {

// Each interruption is repeated this often in one window (or, for a close,
// in one process), so that it meets the worker at many different moments.
constexpr int Rounds = 50;
// How long a stopped worker may take to be gone; far more than a sweep of
// the small images used here takes, even under a sanitizer.
constexpr int StopTimeout = 10000;

const char* const parameterFields[] = {"m_Beta", "m_Gamma", "m_EmIterations", "m_MpmIterations",
                                       "m_NumClasses"};

bool fieldsEnabled(const WindowUnderTest& window)
{
    for (const char* name : parameterFields) {
        if (!window.widget<QWidget>(name)->isEnabled())
            return false;
    }
    return true;
}

// The gray bytes of the segmented pane's image. After a run they are the
// segmented buffer itself, byte for byte.
QByteArray paneBytes(const WindowUnderTest& window)
{
    return WindowFixtures::grayBytes(window.segmentedPaneImage());
}

// The thread of the run that is under way; null when none is. The thread of
// an earlier run may still wait for the event loop to delete it.
ZoZerThread* runningThread(const WindowUnderTest& window)
{
    ZoZerThread* running = nullptr;
    for (ZoZerThread* thread : window.findChildren<ZoZerThread*>()) {
        if (thread->isRunning()) {
            if (running)
                return nullptr;
            running = thread;
        }
    }
    return running;
}

// Presses "Segment" with loops that would last for hours, and tells whether
// the run is under way: the button reads "Cancel" and one thread runs.
// Every other round it also waits until the task has begun computing, so
// that the interruption comes both before and after the run gets going.
bool startLongRun(WindowUnderTest& window, int round)
{
    window.setLoops(32000, 32000);
    window.segmentButton()->click();
    if (window.segmentButton()->text() != QLatin1String("Cancel") || !runningThread(window))
        return false;
    if (round % 2 == 0)
        return true;
    return QTest::qWaitFor([&window] { return window.runHasBegun(); }, StopTimeout);
}

// True once the run of thread has ended and the window has handled its end,
// within the stop time-out.
bool endedInTime(WindowUnderTest& window, const QPointer<ZoZerThread>& thread)
{
    return QTest::qWaitFor(
        [&] {
            return (thread.isNull() || thread->isFinished())
                && window.segmentButton()->text() == QLatin1String("Segment");
        },
        StopTimeout);
}

// True when thread has ended; the event loop may not have deleted it yet.
bool ended(const QPointer<ZoZerThread>& thread)
{
    return thread.isNull() || thread->isFinished();
}

enum class Opening {
    Input,
    Segmented,
    Drop,
    RecentEntry
};

// Opens file the way a user would, through the given entry point.
void openThrough(WindowUnderTest& window, Opening how, const QString& file)
{
    switch (how) {
    case Opening::Input:
        window.dialogs->pick(file);
        window.widget<QAction>("actionOpen")->trigger();
        break;
    case Opening::Segmented:
        window.dialogs->pick(file);
        window.widget<QAction>("actionOpen_Segmented_Image")->trigger();
        break;
    case Opening::Drop: {
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(file)});
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        window.dropEvent(&drop);
        break;
    }
    case Opening::RecentEntry:
        for (QAction* entry : window.widget<QMenu>("menu_RecentFiles")->actions()) {
            if (entry->data().toString() == file) {
                entry->trigger();
                break;
            }
        }
        break;
    }
}

} // namespace

Q_DECLARE_METATYPE(Opening)

// A run interrupted by the user, over and over: by "Cancel", by opening
// another document and by closing the window. Each time the worker stops
// within a sweep, is gone before the window moves on, and leaves nothing
// of its own behind.
class TestRunInterruptions final : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_first;
    QString m_second;
    QString m_segmentedA;
    QString m_segmentedB;

    // What a short run from a freshly opened document gives, as the pane
    // shows it.
    QByteArray freshRun(const QString& input, const QString& segmented)
    {
        WindowUnderTest window;
        window.initWithFile(input, segmented);
        window.dialogs->answer(QMessageBox::Yes);
        window.setLoops(2, 2);
        return window.segmentAndWait() ? paneBytes(window) : QByteArray();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_first = m_dir.filePath("first.tif");
        m_second = m_dir.filePath("second.tif");
        m_segmentedA = m_dir.filePath("segmented-a.tif");
        m_segmentedB = m_dir.filePath("segmented-b.tif");
        QVERIFY(WindowFixtures::write(WindowFixtures::twoRegionImage(40, 24), m_first));
        QVERIFY(WindowFixtures::write(WindowFixtures::noisyTwoRegionImage(40, 24), m_second));
        QVERIFY(
            WindowFixtures::write(WindowFixtures::twoRegionImage(40, 24, 0, 255), m_segmentedA));
        QVERIFY(WindowFixtures::write(WindowFixtures::flatImage(40, 24, 128), m_segmentedB));
    }

    void cancelRepeatedly()
    {
        WindowUnderTest window;
        window.open(m_first);
        window.setWindowModified(false);
        const QByteArray before = paneBytes(window);
        QVERIFY(!before.isEmpty());

        for (int round = 0; round < Rounds; ++round) {
            QVERIFY2(startLongRun(window, round), qPrintable(QString::number(round)));
            const QPointer<ZoZerThread> thread = runningThread(window);
            window.segmentButton()->click();
            QVERIFY2(endedInTime(window, thread), qPrintable(QString::number(round)));

            QCOMPARE(window.segmentButton()->text(), QStringLiteral("Segment"));
            QCOMPARE(window.statusText(), QStringLiteral("Segmentation Cancelled"));
            QCOMPARE(window.widget<QProgressBar>("progressBar")->value(), 0);
            QVERIFY(fieldsEnabled(window));
            QVERIFY(!window.isWindowModified());
            QCOMPARE(paneBytes(window), before);
        }

        // The buffer the next run starts from is untouched as well: a run
        // from it gives what a run right after opening gives.
        window.setLoops(2, 2);
        QVERIFY(window.segmentAndWait());
        QCOMPARE(paneBytes(window), freshRun(m_first, QString()));
    }

    void openRepeatedly_data()
    {
        QTest::addColumn<Opening>("how");
        QTest::newRow("open input") << Opening::Input;
        QTest::newRow("open segmented") << Opening::Segmented;
        QTest::newRow("drop") << Opening::Drop;
        QTest::newRow("recent entry") << Opening::RecentEntry;
    }

    // Every operation that replaces the document's images first ends the
    // run, so that its result can never show up in the new document.
    void openRepeatedly()
    {
        QFETCH(Opening, how);
        const bool segmented = how == Opening::Segmented;
        WindowUnderTest window;
        window.open(m_second);
        window.open(m_first);
        // Asked once the document has a segmented file, and then never again.
        if (segmented)
            window.dialogs->answer(QMessageBox::Yes);

        QString file;
        for (int round = 0; round < Rounds; ++round) {
            QVERIFY2(startLongRun(window, round), qPrintable(QString::number(round)));
            const QPointer<ZoZerThread> thread = runningThread(window);
            file = segmented ? (round % 2 ? m_segmentedB : m_segmentedA)
                             : (round % 2 ? m_first : m_second);
            openThrough(window, how, file);

            // Over by the time the open returns.
            QVERIFY(ended(thread));
            QCOMPARE(window.segmentButton()->text(), QStringLiteral("Segment"));
            QVERIFY(fieldsEnabled(window));
            QCOMPARE(window.widget<QProgressBar>("progressBar")->value(), 0);
            QCOMPARE(segmented ? window.segmentedTitle() : window.originalTitle(), file);
            const QByteArray expected = WindowFixtures::grayBytes(file);
            QCOMPARE(paneBytes(window), expected);
            const bool modified = window.isWindowModified();

            // Nothing of the stopped run arrives later.
            QTest::qWait(0);
            QCOMPARE(window.statusText(), QStringLiteral("Input Image Loaded"));
            QCOMPARE(paneBytes(window), expected);
            QCOMPARE(window.isWindowModified(), modified);
        }

        // The new document's buffer is its own: a run from it gives what a
        // run of a window that only opened it gives.
        window.setLoops(2, 2);
        QVERIFY(window.segmentAndWait());
        QCOMPARE(paneBytes(window),
                 segmented ? freshRun(m_first, file) : freshRun(file, QString()));
    }

    // Each round in a window of its own, since a close is for good.
    void closeRepeatedly()
    {
        for (int round = 0; round < Rounds; ++round) {
            auto window = std::make_unique<WindowUnderTest>();
            QVERIFY(window->showExposed());
            window->open(m_first);
            const QByteArray before = paneBytes(*window);
            QVERIFY2(startLongRun(*window, round), qPrintable(QString::number(round)));
            const QPointer<ZoZerThread> thread = runningThread(*window);

            window->dialogs->answer(QMessageBox::Discard);
            window->widget<QAction>(round % 2 ? "actionExit" : "actionClose")->trigger();
            QVERIFY(!window->isVisible());
            QVERIFY(ended(thread));
            QCOMPARE(window->segmentButton()->text(), QStringLiteral("Segment"));
            QCOMPARE(paneBytes(*window), before);

            window.reset();
            QVERIFY(thread.isNull());
        }
    }
};

VARNIX_WINDOW_TEST_MAIN(TestRunInterruptions)
#include "tst_runinterruptions.moc"
