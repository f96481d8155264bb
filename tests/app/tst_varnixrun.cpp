/*
 * Drives the application window as a user would, through its segment button, shortcut and menu
 * actions, and checks the button text, status bar, progress bar, panes and saved files that
 * follow. Before each test a new temporary directory receives a small two-gray image; the test
 * builds its own window and scripts dialog answers ahead of the step that raises them.
 * Segmentation goes on in a worker thread, so its outcome is awaited with the QTRY macros, which
 * keep the event loop turning, while what must hold at once is checked plainly. Tests that need a
 * run in progress start one with huge loop counts and then stop it.
 */
#include "app/support/WindowFixtures.h"
#include "app/support/WindowTestMain.h"
#include "app/support/WindowUnderTest.h"
#include "engine/ZoZerThread.h"
#include "support/ForkedChild.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QKeySequence>
#include <QPainter>
#include <QProgressBar>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStatusBar>
#include <QtTest>

#include <algorithm>

#include <sys/resource.h>

using Kind = ScriptedDialogs::Kind;

namespace {

// Object names of the fields a run locks. The order carries no meaning, since fieldsEnabled looks
// at them all.
const char* const parameterFields[] = {"m_Beta", "m_Gamma", "m_EmIterations", "m_MpmIterations",
                                       "m_NumClasses"};
// Object names of the actions that must stay usable while a run goes, so that a document can be
// saved or closed in the middle of it.
const char* const documentActions[] = {"actionOpen",  "actionOpen_Segmented_Image",
                                       "actionSave",  "actionSave_As",
                                       "actionClose", "actionExit"};

// Gray at a point of the left and the right half of what a pane shows.
QPair<int, int> halves(const QPixmap& pixmap)
{
    const QImage image = pixmap.toImage();
    // The quarter points lie well away from the seam in the middle, where scaling may blend the
    // two grays. In a 48 x 32 pixmap they are (12, 16) and (36, 16).
    return {qGray(image.pixel(image.width() / 4, image.height() / 2)),
            qGray(image.pixel(3 * image.width() / 4, image.height() / 2))};
}

// The gray QPainter's Exclusion mode gives for a gray drawn over another.
int exclusion(int source, int destination)
{
    // Exclusion gives s + d - 2sd/255, so 0 over 40 stays 40, and 255 over 200 gives 255 + 200 -
    // 400 = 55. Asking QPainter itself keeps its rounding in the expected value.
    QImage canvas(1, 1, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    // Drawn in the default SourceOver mode on a transparent canvas, the destination lands
    // unchanged; only the second draw blends.
    painter.drawImage(0, 0, WindowFixtures::flatImage(1, 1, destination));
    painter.setCompositionMode(QPainter::CompositionMode_Exclusion);
    painter.drawImage(0, 0, WindowFixtures::flatImage(1, 1, source));
    // Painting has to be finished before the canvas is read.
    painter.end();
    return qGray(canvas.pixel(0, 0));
}

// True only when all the fields are in the asked state. With some enabled and some not, it is
// false for either value of enabled, so a false result does not mean that the opposite state
// holds.
bool fieldsEnabled(const WindowUnderTest& window, bool enabled)
{
    for (const char* name : parameterFields) {
        if (window.widget<QWidget>(name)->isEnabled() != enabled)
            return false;
    }
    return true;
}

bool actionsEnabled(const WindowUnderTest& window)
{
    for (const char* name : documentActions) {
        if (!window.widget<QAction>(name)->isEnabled())
            return false;
    }
    return true;
}

} // namespace

// "Segment": one run of the segmentation on a worker thread, its progress,
// its end, the overwrite question and cancelling.
class TestVarnixRun final : public QObject
{
    Q_OBJECT

private:
    // Replaced by init() before each test function and data row. Destroying the old QTemporaryDir
    // removes its files, so no test sees what an earlier one saved.
    std::unique_ptr<QTemporaryDir> m_dir;
    // The 48 x 32 image most tests open, written afresh by init().
    QString m_input;

    // Only composes a name; the file need not exist, so it also serves for names still to be
    // saved.
    QString path(const QString& name) const { return m_dir->filePath(name); }

    // A run that would take hours unless it is cancelled; it has begun once
    // its first message is shown.
    void startEndlessRun(WindowUnderTest& window)
    {
        // 32000 is the highest count the loop fields take, so the run cannot end by itself before
        // the test acts on it.
        window.setLoops(32000, 32000);
        window.segmentButton()->click();
        QCOMPARE(window.segmentButton()->text(), QStringLiteral("Cancel"));
        // The button changes during the click, but the worker starts in its own time. Waiting here
        // makes sure that the caller's next step meets a run at work and not one still starting.
        QTRY_VERIFY(window.runHasBegun());
    }

private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_input = path("cells.tif");
        // The default grays are 40 on the left and 200 on the right, which the expected values
        // below rely on.
        QVERIFY(WindowFixtures::write(WindowFixtures::twoRegionImage(48, 32), m_input));
    }

    // Follows one complete run from the press to the removal of its thread. Both signal spies are
    // set up before the press, because the first message and the reset of the bar may come while
    // click() is still on the stack.
    void runWithTheFormDefaults()
    {
        WindowUnderTest window;
        window.open(m_input);
        // Cleared so that the modified mark checked at the end can only come from the run.
        window.setWindowModified(false);
        // Listed after the input was written, so the same list at the end means that the run added
        // and removed no file.
        const QStringList filesBefore = QDir(m_dir->path()).entryList(QDir::Files);
        QSignalSpy messages(window.statusBar(), &QStatusBar::messageChanged);
        // As left by an earlier run, so that the reset to 0 shows.
        window.widget<QProgressBar>("progressBar")->setValue(37);
        QSignalSpy progress(window.widget<QProgressBar>("progressBar"),
                            &QProgressBar::valueChanged);

        window.segmentButton()->click();
        QCOMPARE(window.segmentButton()->text(), QStringLiteral("Cancel"));
        // Checked with no event loop in between, so the fields must be locked by the press itself
        // and not by a later message from the worker.
        QVERIFY(fieldsEnabled(window, false));
        QVERIFY(actionsEnabled(window));
        QTRY_COMPARE(window.segmentButton()->text(), QStringLiteral("Segment"));

        // The segmented image has no file yet, so there is nothing to overwrite and no question to
        // ask.
        QVERIFY(window.dialogs->calls.isEmpty());
        // What the run is doing, as it goes: each EM loop once, in order.
        QStringList said;
        for (const QList<QVariant>& message : messages)
            said << message.first().toString();
        // Only the first six messages are fixed. Others may follow before the last one, which
        // carries a varying time and is therefore matched by its beginning.
        QCOMPARE(said.mid(0, 6),
                 (QStringList{"Starting Segmentation", "EM loop 1 of 5", "EM loop 2 of 5",
                              "EM loop 3 of 5", "EM loop 4 of 5", "EM loop 5 of 5"}));
        QVERIFY2(said.last().startsWith(QStringLiteral("Segmented in ")), qPrintable(said.last()));
        // valueChanged comes only when the value differs from the one before, hence the 37 set
        // above: without it a reset to 0 would leave no trace. A fitting sequence is 0, 20, 60,
        // 100, 0.
        QList<int> values;
        for (const QList<QVariant>& value : progress)
            values << value.first().toInt();
        QVERIFY(values.size() >= 3);
        QCOMPARE(values.last(), 0);
        // The closing reset to 0 would break the ascending order, so it is taken off before the
        // rest is checked to climb from 0 to 100 without stepping back.
        values.removeLast();
        QCOMPARE(values.first(), 0);
        QCOMPARE(values.last(), 100);
        QVERIFY(std::is_sorted(values.begin(), values.end()));

        // Two classes: the dark half at gray 0, the bright half at 255.
        QCOMPARE(halves(WindowUnderTest::shownPixmap(window.segmentedView())), qMakePair(0, 255));
        QVERIFY(window.isWindowModified());
        QVERIFY(fieldsEnabled(window, true));
        QCOMPARE(window.widget<QProgressBar>("progressBar")->value(), 0);
        // A run writes no file, and its thread goes once the run is over.
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), filesBefore);
        // The thread object may outlive the button's change back to "Segment", so its removal is
        // awaited.
        QTRY_VERIFY(window.findChildren<ZoZerThread*>().isEmpty());
    }

    void compositeShowsAtTheEndOfARun()
    {
        WindowUnderTest window;
        window.open(m_input);
        // Checked before the run, so the end of the run itself has to draw the composite. The left
        // half should then show 0 + 40 - 0 = 40 and the right half 255 + 200 - 400 = 55.
        window.widget<QCheckBox>("compositeWithOriginal")->setChecked(true);
        QVERIFY(window.segmentAndWait());
        // The result (0, 255) in Exclusion mode over the original (40, 200).
        QCOMPARE(halves(WindowUnderTest::shownPixmap(window.segmentedView())),
                 qMakePair(exclusion(0, 40), exclusion(255, 200)));
    }

    // The seed column names the path that statusAfterARun takes before the measured run; the
    // pattern is what the status bar must then say. Rows without the "previous result" ending
    // demand its absence, since each pattern is anchored at both ends.
    void statusAfterARun_data()
    {
        QTest::addColumn<QString>("seed");
        QTest::addColumn<int>("classes");
        QTest::addColumn<QString>("pattern");
        // The first capture group is the time in seconds with one decimal, which the test compares
        // with its own clock.
        const QString time = QStringLiteral("^Segmented in (\\d+\\.\\d) s ");
        const QString previous = QStringLiteral(", starting from the previous result$");
        QTest::newRow("from the image") << "image" << 2 << time + "\\(2 classes\\)$";
        QTest::newRow("three classes") << "image" << 3 << time + "\\(3 classes\\)$";
        // A single class must be reported in the singular.
        QTest::newRow("one class") << "image" << 1 << time + "\\(1 class\\)$";
        QTest::newRow("from the previous result")
            << "previous result" << 2 << time + "\\(2 classes\\)" + previous;
        QTest::newRow("from a segmented file")
            << "segmented file" << 3 << time + "\\(3 classes\\)" + previous;
        // Saving the result and opening another image has to end the link to the previous result,
        // so the message is that of a first run.
        QTest::newRow("from the image again after a save and an open")
            << "new document" << 2 << time + "\\(2 classes\\)$";
    }

    // The status bar tells that the run ended, how long it took, and what it
    // started from.
    void statusAfterARun()
    {
        QFETCH(QString, seed);
        QFETCH(int, classes);
        QFETCH(QString, pattern);
        WindowUnderTest window;
        // Few loops, because these rows check the message and not the quality of the result.
        window.setLoops(2, 2);
        if (seed == QLatin1String("segmented file")) {
            const QString segmented = path("segmented.tif");
            // Same size as the input, since a pair of different sizes is refused on opening.
            QVERIFY(
                WindowFixtures::write(WindowFixtures::twoRegionImage(48, 32, 0, 255), segmented));
            window.initWithFile(m_input, segmented);
            // The segmented image comes from a file here, so the run asks about overwriting it and
            // needs an answer ready.
            window.dialogs->answer(QMessageBox::Yes);
        } else {
            window.open(m_input);
        }
        if (seed == QLatin1String("previous result") || seed == QLatin1String("new document")) {
            QVERIFY(window.segmentAndWait());
            if (seed == QLatin1String("new document")) {
                // The file name has to be ready before the save, which asks for one.
                window.dialogs->pick(path("saved.tif"));
                QCOMPARE(window.saveSegmentedImage(), 0);
                const QString other = path("other.tif");
                // The size is that of the first image, so the old result would still fit; the new
                // run must start from the image all the same.
                QVERIFY(WindowFixtures::write(WindowFixtures::flatImage(48, 32, 90), other));
                window.open(other);
            }
        }
        // Set after any earlier run, so that the count in the message can only belong to the
        // measured one.
        window.widget<QSpinBox>("m_NumClasses")->setValue(classes);

        // The clock runs around the whole of segmentAndWait, so it cannot read less than the run
        // took, apart from rounding.
        QElapsedTimer timer;
        timer.start();
        QVERIFY(window.segmentAndWait());
        const double measured = timer.elapsed() / 1000.0;
        const QRegularExpressionMatch match = QRegularExpression(pattern).match(
            window.statusText());
        QVERIFY2(match.hasMatch(), qPrintable(window.statusText()));
        // Rounding to one decimal can add up to 0.05 s. A run of 0.27 s is shown as 0.3, and 0.3
        // <= 0.27 + 0.05 still holds.
        QVERIFY(match.captured(1).toDouble() <= measured + 0.05);
        QCOMPARE(window.widget<QProgressBar>("progressBar")->value(), 0);
    }

    // An empty picked name after "No" stands for a cancelled file dialog; with the other answers
    // no dialog is expected and the name is unused. The runs column tells whether the press ends
    // in a run, which is also whether the question counts as settled.
    void overwriteQuestion_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("picked");
        QTest::addColumn<bool>("runs");
        QTest::newRow("cancel") << int(QMessageBox::Cancel) << "" << false;
        QTest::newRow("yes") << int(QMessageBox::Yes) << "" << true;
        QTest::newRow("no, another name") << int(QMessageBox::No) << "next.tif" << true;
        QTest::newRow("no, dialog cancelled") << int(QMessageBox::No) << "" << false;
    }

    // Once the segmented image has a file, a run first asks whether that
    // file may be overwritten; settled once, it is never asked again.
    void overwriteQuestion()
    {
        QFETCH(int, answer);
        QFETCH(QString, picked);
        QFETCH(bool, runs);
        WindowUnderTest window;
        window.open(m_input);
        const QString saved = path("saved.tif");
        // The first save gives the segmented image its file, which is the condition for the
        // question.
        window.dialogs->pick(saved);
        QCOMPARE(window.saveSegmentedImage(), 0);
        window.setLoops(1, 1);

        // Drops the calls made by the save, so that first() below is the question raised by the
        // press.
        window.dialogs->calls.clear();
        window.dialogs->answer(QMessageBox::StandardButton(answer));
        // Only "No" leads on to a file dialog, so only then is a pick scripted.
        if (answer == QMessageBox::No)
            window.dialogs->pick(picked.isEmpty() ? QString() : path(picked));
        window.segmentButton()->click();

        // The scripted dialogs return at once, so the whole exchange is on record when click()
        // comes back.
        const ScriptedDialogs::Call question = window.dialogs->calls.first();
        QCOMPARE(question.kind, Kind::Warning);
        QCOMPARE(question.parent, &window);
        QCOMPARE(question.title, QStringLiteral("Varnix"));
        QCOMPARE(question.text,
                 QStringLiteral("The Output File Already Exists\n"
                                "Do you want to over write the existing file?"));
        QCOMPARE(question.buttons, QMessageBox::No | QMessageBox::Yes | QMessageBox::Cancel);
        // "No" as the default keeps a careless Enter from overwriting the file.
        QCOMPARE(question.defaultButton, QMessageBox::No);
        if (answer == QMessageBox::No) {
            QCOMPARE(window.dialogs->calls.size(), 2);
            const ScriptedDialogs::Call dialog = window.dialogs->calls.last();
            QCOMPARE(dialog.kind, Kind::SaveFile);
            QCOMPARE(dialog.title, QStringLiteral("Save Output File As ..."));
            // The dialog starts in the directory of the open files with a neutral name, not with
            // the name just refused.
            QCOMPARE(dialog.start,
                     m_dir->path() + QDir::separator() + QStringLiteral("Untitled.tif"));
            QCOMPARE(dialog.filter, QStringLiteral("TIF (*.tif)"));
        }
        // Read before the event loop turns again, so even a run of one loop still shows "Cancel"
        // here.
        QCOMPARE(window.segmentButton()->text(),
                 runs ? QStringLiteral("Cancel") : QStringLiteral("Segment"));
        QTRY_COMPARE(window.segmentButton()->text(), QStringLiteral("Segment"));
        // The save left the document unmodified, so the mark tells whether a run took place.
        QCOMPARE(window.isWindowModified(), runs);

        // The next press asks again only when the question was not settled,
        // whatever has been saved since.
        if (runs) {
            // After "Yes" the target is still the first file; after "No" it is the newly picked
            // one.
            const QString target = picked.isEmpty() ? saved : path(picked);
            window.widget<QAction>("actionSave")->trigger();
            // The single SaveFile call in the "No" row is the one raised by the question. The save
            // itself must add none, as the target is already settled.
            QCOMPARE(window.dialogs->callsOf(Kind::SaveFile).size(),
                     answer == QMessageBox::No ? 1 : 0);
            QVERIFY(QFileInfo::exists(target));
            QCOMPARE(window.segmentedTitle(), target);
        }
        // Counted before the second press, so the check below measures only what that press adds:
        // nothing once settled, one more question otherwise.
        const int asked = int(window.dialogs->callsOf(Kind::Warning).size());
        window.segmentButton()->click();
        QCOMPARE(int(window.dialogs->callsOf(Kind::Warning).size()), runs ? asked : asked + 1);
        // Lets a run started by the second press end before the window is destroyed.
        QTRY_COMPARE(window.segmentButton()->text(), QStringLiteral("Segment"));
    }

    // Empty names mean that the image is not given. All the rows end in the same message, because
    // each leaves the window without an input image.
    void segmentNeedsAMatchingInput_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("segmented");
        QTest::addColumn<QString>("message");
        const QString noInput = QStringLiteral("Cannot segment: no input image is open");
        QTest::newRow("nothing open") << ""
                                      << "" << noInput;
        QTest::newRow("segmented image alone") << ""
                                               << "cells.tif" << noInput;
        // The pair is refused when it is opened, so nothing is left to run.
        QTest::newRow("sizes differ") << "cells.tif"
                                      << "small.tif" << noInput;
    }

    void segmentNeedsAMatchingInput()
    {
        QFETCH(QString, input);
        QFETCH(QString, segmented);
        QFETCH(QString, message);
        // 20 x 20 against the 48 x 32 of cells.tif makes the pair whose sizes differ.
        QVERIFY(WindowFixtures::write(WindowFixtures::flatImage(20, 20, 255), path("small.tif")));
        WindowUnderTest window;
        // With both names empty the window is left as built, without even an attempt to open.
        if (!input.isEmpty() || !segmented.isEmpty())
            window.initWithFile(input.isEmpty() ? QString() : path(input),
                                segmented.isEmpty() ? QString() : path(segmented));
        // Opening may set the mark by itself, so the refused press is compared with the state just
        // before it.
        const bool modified = window.isWindowModified();
        window.segmentButton()->click();
        QCOMPARE(window.messageText(), message);
        QCOMPARE(window.segmentButton()->text(), QStringLiteral("Segment"));
        // Checked without waiting: a refusal must not create a thread even for a moment.
        QVERIFY(window.findChildren<ZoZerThread*>().isEmpty());
        QVERIFY(window.dialogs->calls.isEmpty());
        QCOMPARE(window.isWindowModified(), modified);
    }

    // Ctrl+R is Segment, and while a run goes, Cancel; the button's tooltip
    // names it.
    void segmentHasAShortcut()
    {
        WindowUnderTest window;
        // Qt delivers a shortcut only to an active window, so it has to be on screen before the
        // keys are sent.
        QVERIFY(window.showExposed());
        window.open(m_input);
        // Native text, because the tooltip shows the key the way the platform writes it.
        const QString shortcut =
            QKeySequence(Qt::CTRL | Qt::Key_R).toString(QKeySequence::NativeText);
        QVERIFY2(window.segmentButton()->toolTip().endsWith(QLatin1Char('(') + shortcut
                                                            + QLatin1Char(')')),
                 qPrintable(window.segmentButton()->toolTip()));
        // The run must still be going at the second key press, or that press would start another
        // run instead of cancelling.
        window.setLoops(32000, 32000);
        QTest::keyClick(&window, Qt::Key_R, Qt::ControlModifier);
        QCOMPARE(window.segmentButton()->text(), QStringLiteral("Cancel"));
        QVERIFY(window.segmentButton()->toolTip().contains(shortcut));
        QTRY_VERIFY(window.runHasBegun());
        QTest::keyClick(&window, Qt::Key_R, Qt::ControlModifier);
        QTRY_COMPARE(window.segmentButton()->text(), QStringLiteral("Segment"));
        QCOMPARE(window.statusText(), QStringLiteral("Segmentation Cancelled"));
        // A third press has to start a run again, which shows that the shortcut survives the
        // changes of the button's text. The short loops let this run finish.
        window.setLoops(2, 2);
        QTest::keyClick(&window, Qt::Key_R, Qt::ControlModifier);
        QTRY_VERIFY(window.statusText().startsWith(QStringLiteral("Segmented in ")));
    }

    // A press on "Cancel" stops the run within a sweep; the document is as
    // it was before the run.
    void cancelLeavesTheDocumentAsItWas()
    {
        WindowUnderTest window;
        window.open(m_input);
        // Saving first gives the document a file name and a clean modified mark, two things that
        // the cancelled run could disturb.
        window.dialogs->pick(path("saved.tif"));
        QCOMPARE(window.saveSegmentedImage(), 0);
        // The document now has a file, so starting the run raises the overwrite question.
        window.dialogs->answer(QMessageBox::Yes);
        const QImage before = WindowUnderTest::shownPixmap(window.segmentedView()).toImage();

        startEndlessRun(window);
        // The same button now cancels. The click only asks the run to stop, which is why the
        // thread is still counted afterwards and the end is awaited.
        window.segmentButton()->click();
        // The press starts no second run.
        QCOMPARE(window.findChildren<ZoZerThread*>().size(), 1);
        QTRY_COMPARE(window.segmentButton()->text(), QStringLiteral("Segment"));
        QCOMPARE(window.statusText(), QStringLiteral("Segmentation Cancelled"));
        QCOMPARE(window.widget<QProgressBar>("progressBar")->value(), 0);
        QVERIFY(!window.isWindowModified());
        QCOMPARE(window.segmentedTitle(), path("saved.tif"));
        // Compared pixel by pixel with the picture taken before the run, so no half-finished
        // result may be drawn.
        QCOMPARE(WindowUnderTest::shownPixmap(window.segmentedView()).toImage(), before);
        QVERIFY(fieldsEnabled(window, true));

        // The segmented buffer is untouched too: a full run from it gives
        // what a run right after opening gives.
        window.setLoops(2, 2);
        QVERIFY(window.segmentAndWait());
        window.dialogs->pick(path("after-cancel.tif"));
        window.widget<QAction>("actionSave_As")->trigger();

        WindowUnderTest fresh;
        fresh.open(m_input);
        fresh.setLoops(2, 2);
        QVERIFY(fresh.segmentAndWait());
        fresh.dialogs->pick(path("fresh.tif"));
        fresh.widget<QAction>("actionSave")->trigger();
        // Had the cancelled run left partial labels behind, the next run would have started from
        // them and its file could differ from the fresh one.
        QCOMPARE(WindowFixtures::grayBytes(path("after-cancel.tif")),
                 WindowFixtures::grayBytes(path("fresh.tif")));
    }

    // The how column holds an action's object name, or "Ctrl+Q" or "closeEvent", which
    // closeDuringARun handles apart. The closes column says whether the window must be gone
    // afterwards.
    void closeDuringARun_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("closes");
        QTest::newRow("close, discard") << "actionClose" << int(QMessageBox::Discard) << true;
        QTest::newRow("exit, discard") << "actionExit" << int(QMessageBox::Discard) << true;
        QTest::newRow("ctrl+q, discard") << "Ctrl+Q" << int(QMessageBox::Discard) << true;
        QTest::newRow("close button, discard") << "closeEvent" << int(QMessageBox::Discard) << true;
        QTest::newRow("close refused") << "actionClose" << int(QMessageBox::Cancel) << false;
        QTest::newRow("ctrl+q refused") << "Ctrl+Q" << int(QMessageBox::Cancel) << false;
        QTest::newRow("close button refused") << "closeEvent" << int(QMessageBox::Cancel) << false;
    }

    // Closing during a run, however it is asked for, cancels the run and
    // waits for its thread before the unsaved-changes question, so that no
    // result lands behind the question; a refused close keeps the window,
    // the run cancelled.
    void closeDuringARun()
    {
        QFETCH(QString, how);
        QFETCH(int, answer);
        QFETCH(bool, closes);
        WindowUnderTest window;
        // The window has to be visible for the key press to reach it and for isVisible() to mean
        // anything at the end.
        QVERIFY(window.showExposed());
        window.open(m_input);
        startEndlessRun(window);
        // Starts as true, so the check fails if the question never comes up and the hook below is
        // not called.
        bool runningAtQuestion = true;
        QString buttonAtQuestion;
        QString statusAtQuestion;
        // Called while the question is up, the one moment at which the order can be observed: the
        // run has to be over by then. It writes to the locals by reference, so they must outlive
        // the close.
        window.dialogs->onWarning = [&] {
            const QList<ZoZerThread*> threads = window.findChildren<ZoZerThread*>();
            // any_of over an empty list is false, so a thread object already deleted counts as
            // stopped.
            runningAtQuestion = std::any_of(threads.begin(), threads.end(),
                                            [](const ZoZerThread* t) { return t->isRunning(); });
            buttonAtQuestion = window.segmentButton()->text();
            statusAtQuestion = window.statusText();
        };
        window.dialogs->answer(QMessageBox::StandardButton(answer));
        if (how == QLatin1String("Ctrl+Q")) {
            QTest::keyClick(&window, Qt::Key_Q, Qt::ControlModifier);
        } else if (how == QLatin1String("closeEvent")) {
            // What the window manager's close button sends.
            QCloseEvent event;
            // sendEvent hands the event over directly and leaves the answer in it. Nothing acts on
            // an accepted event sent this way, so the test hides the window itself.
            QCoreApplication::sendEvent(&window, &event);
            if (event.isAccepted())
                window.hide();
        } else {
            window.widget<QAction>(qPrintable(how))->trigger();
        }

        // Exactly one question: cancelling the run and closing the window must not each raise
        // their own.
        QCOMPARE(window.dialogs->callsOf(Kind::Warning).size(), 1);
        QVERIFY(!runningAtQuestion);
        QCOMPARE(buttonAtQuestion, QStringLiteral("Segment"));
        QCOMPARE(statusAtQuestion, QStringLiteral("Segmentation Cancelled"));
        QCOMPARE(window.isVisible(), !closes);
        QCOMPARE(window.segmentButton()->text(), QStringLiteral("Segment"));
        // Neither a discard nor a refusal clears the modified mark.
        QVERIFY(window.isWindowModified());
        QTRY_VERIFY(window.findChildren<ZoZerThread*>().isEmpty());
    }

    void destroyingTheWindowDuringARun()
    {
        // On the heap, so that the test decides when the window is destroyed and can look at the
        // thread afterwards.
        auto* window = new WindowUnderTest;
        window->open(m_input);
        startEndlessRun(*window);
        // QPointer turns null when the thread object is deleted, so it can still be tested once
        // the window is gone.
        QPointer<ZoZerThread> thread = window->findChild<ZoZerThread*>();
        QVERIFY(thread && thread->isRunning());
        delete window;
        // Checked without waiting. The destructor has to stop and wait for the thread itself, as
        // destroying a QThread that still runs ends the process.
        QVERIFY(!thread);
    }

    // Tables too large for the memory left: no run starts, the status bar
    // says why, and the document stays as it was. In a child process, so
    // that the memory limit does not reach this one.
    void runTooLargeForTheMemoryLeftIsRefused()
    {
        if (!ForkedChild::canRunOutOfMemory())
            QSKIP(ForkedChild::CannotRunOutOfMemory);
        const QString large = path("large.tif");
        // 4000 x 3000 is 12,000,000 pixels. With 99 classes, even one byte per pixel and class
        // would take 1,188,000,000 bytes, more than the 805,306,368 the child is allowed to add.
        QVERIFY(WindowFixtures::write(WindowFixtures::twoRegionImage(4000, 3000), large));
        WindowUnderTest window;
        window.open(large);
        window.setWindowModified(false);
        window.widget<QSpinBox>("m_NumClasses")->setValue(99);
        // Should a run start after all, it is a short one.
        window.setLoops(1, 1);
        const QImage before = WindowUnderTest::shownPixmap(window.segmentedView()).toImage();

        // The child works on its own copy of the window, and only its exit code comes back. So it
        // uses no QCOMPARE but returns a number of its own for each failed step, from 2 to 7, and
        // 0 when all hold.
        const int code = ForkedChild::run([&window, &before] {
            // The limit is set relative to what the process already uses, leaving 768 MiB for the
            // run whatever the size of the test program.
            if (!ForkedChild::limit(RLIMIT_AS, ForkedChild::addressSpaceSize() + (768ull << 20)))
                return 2;
            window.segmentButton()->click();
            if (window.segmentButton()->text() != QLatin1String("Segment"))
                return 3;
            // Only the beginning is compared, since the number that follows depends on the memory
            // of the machine.
            if (!window.messageText().startsWith(QLatin1String(
                    "Cannot segment: the image is too large to segment with 99 classes "
                    "(4000 x 3000 pixels; this machine allows at most ")))
                return 4;
            if (window.isWindowModified())
                return 5;
            if (WindowUnderTest::shownPixmap(window.segmentedView()).toImage() != before)
                return 6;
            return fieldsEnabled(window, true) ? 0 : 7;
        });
        QCOMPARE(code, 0);
    }
};

// The test class is declared in a source file with Q_OBJECT, so the moc output has to be included
// after it.
VARNIX_WINDOW_TEST_MAIN(TestVarnixRun)
#include "tst_varnixrun.moc"
