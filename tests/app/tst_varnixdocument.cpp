/*
 * Drives the document actions of the main window with scripted dialogs in place of real ones. A
 * test queues its answers with pick() and answer(), triggers an action, then checks the recorded
 * dialog calls, the pane titles, the modified flag and the files on disk. The answers must be
 * queued first, because the dialogs open and return while the action is being triggered; a file
 * dialog with nothing queued counts as cancelled. Opening an input also creates a segmented image
 * without a file, so the window is modified at once, and the save and close tests start from that
 * state.
 */
#include "app/support/WindowFixtures.h"
#include "app/support/WindowTestMain.h"
#include "app/support/WindowUnderTest.h"
#include "support/TestFiles.h"
#include "widgets/QRecentFileList.h"

#include <QAction>
#include <QtTest>

using Kind = ScriptedDialogs::Kind;

namespace {

// Finds the action by its object name and returns after the connected slots have run, so checks
// can follow directly.
void trigger(WindowUnderTest& window, const char* action)
{
    window.widget<QAction>(action)->trigger();
}

} // namespace

// Opening, saving and closing the document of the main window.
class TestVarnixDocument final : public QObject
{
    Q_OBJECT

private:
    // Owns the files of the current test. Replacing it in init() deletes the previous directory
    // with its contents.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Path of the input image that init() writes into m_dir.
    QString m_input;

    // Only builds the name; nothing is created on disk.
    QString path(const QString& name) const { return m_dir->filePath(name); }

    // A window showing the input image, modified: its segmented image has no file.
    void openInput(WindowUnderTest& window)
    {
        // Queued before the trigger, which opens the dialog. A failed check below leaves only this
        // helper: the calling test is marked as failed but runs on.
        window.dialogs->pick(m_input);
        trigger(window, "actionOpen");
        QCOMPARE(window.statusText(), QStringLiteral("Input Image Loaded"));
        QVERIFY(window.isWindowModified());
    }

    void showWindow(WindowUnderTest& window) { QVERIFY(window.showExposed()); }

private slots:
    // Every test gets fresh files, so saved names never collide.
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_input = path("cells.tif");
        QVERIFY(WindowFixtures::write(WindowFixtures::twoRegionImage(48, 32), m_input));
    }

    void openDialogs_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("caption");
        QTest::newRow("input") << "actionOpen"
                               << "Open Image File";
        QTest::newRow("segmented") << "actionOpen_Segmented_Image"
                                   << "Open Segmented Image File";
    }

    // Qt does not expand "~": the first dialog starts in the home folder
    // itself. A cancelled dialog changes nothing.
    void openDialogs()
    {
        QFETCH(QString, action);
        QFETCH(QString, caption);
        WindowUnderTest window;
        // The bytes behind qPrintable live until the end of this statement, which is long enough
        // because the trigger does not return before the action is done.
        trigger(window, qPrintable(action));
        QCOMPARE(window.dialogs->calls.size(), 1);
        const ScriptedDialogs::Call call = window.dialogs->calls.first();
        QCOMPARE(call.kind, Kind::OpenFile);
        QCOMPARE(call.parent, &window);
        QCOMPARE(call.title, caption);
        QCOMPARE(call.start, QDir::homePath());
        QCOMPARE(call.filter, QStringLiteral("Images (*.tif *.tiff)"));
        // The window must look as it did before the dialog: no scene in either pane, no status
        // text and no modified flag.
        QVERIFY(!window.isWindowModified());
        QVERIFY(!window.originalView()->scene());
        QVERIFY(!window.segmentedView()->scene());
        QVERIFY(window.statusText().isEmpty());
    }

    void firstOpenMakesAnUnsavedSegmentedImage()
    {
        WindowUnderTest window;
        openInput(window);
        QCOMPARE(window.originalTitle(), m_input);
        QCOMPARE(window.segmentedTitle(), QStringLiteral("Unsaved Segmented Image"));
        QVERIFY(window.originalView()->scene());
        QVERIFY(window.segmentedView()->scene());
        QVERIFY(QRecentFileList::instance()->contains(m_input));
        // The next dialog starts where the file lies.
        trigger(window, "actionOpen");
        // No file is queued for this second dialog, so it is cancelled and only its start folder
        // matters.
        QCOMPARE(window.dialogs->calls.last().start, m_dir->path());
    }

    void closeAsksOnce_data()
    {
        // The answer travels as an int and is cast back to a StandardButton in the test.
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("closes");
        QTest::newRow("close, cancel") << "actionClose" << int(QMessageBox::Cancel) << false;
        QTest::newRow("close, discard") << "actionClose" << int(QMessageBox::Discard) << true;
        QTest::newRow("exit, cancel") << "actionExit" << int(QMessageBox::Cancel) << false;
        QTest::newRow("exit, discard") << "actionExit" << int(QMessageBox::Discard) << true;
    }

    void closeAsksOnce()
    {
        QFETCH(QString, action);
        QFETCH(int, answer);
        QFETCH(bool, closes);
        WindowUnderTest window;
        // Visibility tells below whether the close went ahead, so the window has to be visible
        // first.
        QVERIFY(window.showExposed());
        openInput(window);
        window.dialogs->answer(QMessageBox::StandardButton(answer));
        trigger(window, qPrintable(action));

        const QList<ScriptedDialogs::Call> questions = window.dialogs->callsOf(Kind::Warning);
        // Exactly one: leaving through "Exit" must not ask a second time while the window closes.
        QCOMPARE(questions.size(), 1);
        const ScriptedDialogs::Call& question = questions.first();
        QCOMPARE(question.parent, &window);
        QCOMPARE(question.title, QStringLiteral("ZO-ZER"));
        QCOMPARE(question.text,
                 QStringLiteral("The Image has been modified.\nDo you want to save your changes?"));
        QCOMPARE(question.buttons, QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
        QCOMPARE(question.defaultButton, QMessageBox::Save);
        // Neither Enter nor Escape loses work: the default button saves and Escape cancels the
        // close.
        QCOMPARE(question.escapeButton, QMessageBox::Cancel);
        QCOMPARE(window.isVisible(), !closes);
        // Holds for both answers: discarding closes the window but does not clear the flag.
        QVERIFY(window.isWindowModified());
    }

    void newWindowClosesWithoutAQuestion()
    {
        WindowUnderTest window;
        QVERIFY(window.showExposed());
        // close() returns true only when the window accepted the close. With no document there is
        // nothing modified to ask about.
        QVERIFY(window.close());
        QVERIFY(window.dialogs->calls.isEmpty());
    }

    // "Save" in the question saves; the close goes ahead only when the file
    // was written.
    void saveAnswerSavesBeforeClosing_data()
    {
        // The file suffix decides between the written and the failing row: ".tif" can be saved,
        // ".xyz" is not a supported image format.
        QTest::addColumn<QString>("picked");
        QTest::addColumn<bool>("closes");
        QTest::newRow("written") << "answer.tif" << true;
        QTest::newRow("save dialog cancelled") << "" << false;
        QTest::newRow("write fails") << "answer.xyz" << false;
    }

    void saveAnswerSavesBeforeClosing()
    {
        QFETCH(QString, picked);
        QFETCH(bool, closes);
        WindowUnderTest window;
        QVERIFY(window.showExposed());
        openInput(window);
        window.dialogs->answer(QMessageBox::Save);
        // Both answers are queued up front, since the question and the save dialog open within the
        // one close() call. A cancelled dialog gets an empty string, because joining a missing
        // name to the directory would give the directory's own path.
        window.dialogs->pick(picked.isEmpty() ? QString() : path(picked));
        window.close();

        // Visibility, the modified flag and the file have to agree: after a successful write the
        // window is closed and unmodified, otherwise it stays open and modified, and no file is
        // left.
        QCOMPARE(window.isVisible(), !closes);
        QCOMPARE(window.isWindowModified(), !closes);
        if (!picked.isEmpty())
            QCOMPARE(QFileInfo::exists(path(picked)), closes);
        if (closes) {
            // Nothing was segmented, so the saved image still has the gray values of the input.
            QCOMPARE(WindowFixtures::grayBytes(path(picked)), WindowFixtures::grayBytes(m_input));
            QCOMPARE(window.segmentedTitle(), path(picked));
        }
    }

    void saveAndSaveAs()
    {
        WindowUnderTest window;
        openInput(window);
        const QString first = path("first.tif");
        window.dialogs->pick(first);
        trigger(window, "actionSave");

        // A copy, because later dialogs append to the list and could move its elements.
        const ScriptedDialogs::Call dialog = window.dialogs->calls.last();
        QCOMPARE(dialog.kind, Kind::SaveFile);
        QCOMPARE(dialog.parent, &window);
        QCOMPARE(dialog.title, QStringLiteral("Save Segmented Image As ..."));
        // The suggested file lies in the folder of the opened input.
        QCOMPARE(dialog.start, m_dir->path() + QDir::separator() + QStringLiteral("Segmented.tif"));
        QCOMPARE(dialog.filter, QStringLiteral("tif (*.tif *.tiff)"));
        QCOMPARE(WindowFixtures::grayBytes(first), WindowFixtures::grayBytes(m_input));
        QCOMPARE(window.segmentedTitle(), first);
        QVERIFY(!window.isWindowModified());
        QCOMPARE(window.statusText(),
                 QStringLiteral("Saved %1").arg(QDir::toNativeSeparators(first)));

        // A second save writes the same file without asking.
        const int dialogs = int(window.dialogs->calls.size());
        // With the file gone and the flag set by hand, the second save must show its effect: the
        // file comes back and the flag is cleared.
        QVERIFY(QFile::remove(first));
        window.setWindowModified(true);
        trigger(window, "actionSave");
        QCOMPARE(window.dialogs->calls.size(), dialogs);
        QVERIFY(QFileInfo::exists(first));
        QVERIFY(!window.isWindowModified());

        // "Save As..." always asks.
        const QString second = path("second.tif");
        window.dialogs->pick(second);
        trigger(window, "actionSave_As");
        QCOMPARE(window.dialogs->calls.size(), dialogs + 1);
        QVERIFY(QFileInfo::exists(second));
        QCOMPARE(window.segmentedTitle(), second);

        // Cancelled, it leaves the document without a file: the next "Save"
        // asks again, and nothing is written meanwhile.
        trigger(window, "actionSave_As");
        // Counted from the number noted before: one dialog for the first "Save As...", a second
        // for this cancelled one, and a third for the "Save" below.
        QCOMPARE(window.dialogs->calls.size(), dialogs + 2);
        QCOMPARE(window.segmentedTitle(), second);
        // Removed so that a save to the old name would show: the file must still be missing after
        // the next save.
        QVERIFY(QFile::remove(second));
        const QString third = path("third.tif");
        window.dialogs->pick(third);
        trigger(window, "actionSave");
        QCOMPARE(window.dialogs->calls.size(), dialogs + 3);
        QVERIFY(!QFileInfo::exists(second));
        QVERIFY(QFileInfo::exists(third));
        QCOMPARE(window.segmentedTitle(), third);
    }

    void saveWithoutADocument_data()
    {
        QTest::addColumn<QString>("action");
        QTest::newRow("save") << "actionSave";
        QTest::newRow("save as") << "actionSave_As";
    }

    void saveWithoutADocument()
    {
        QFETCH(QString, action);
        WindowUnderTest window;
        trigger(window, qPrintable(action));
        // Refused before a file name is asked for, so no dialog may have been recorded.
        QVERIFY(window.dialogs->calls.isEmpty());
        QCOMPARE(window.messageText(), QStringLiteral("There is no segmented image to save"));
        QVERIFY(!window.isWindowModified());
    }

    void saveToAnUnknownFormatFails()
    {
        WindowUnderTest window;
        openInput(window);
        const QString target = path("result.xyz");
        window.dialogs->pick(target);
        // Called directly instead of through the action, to see the return value: -1 for a failed
        // save.
        QCOMPARE(window.saveSegmentedImage(), -1);
        QCOMPARE(window.messageText(),
                 QStringLiteral(
                     "Error saving segmented image to %1: unsupported image format \"xyz\"")
                     .arg(QDir::toNativeSeparators(target)));
        // A failed save leaves the document as it was: still modified, still untitled, and with no
        // partial file at the target.
        QVERIFY(window.isWindowModified());
        QCOMPARE(window.segmentedTitle(), QStringLiteral("Unsaved Segmented Image"));
        QVERIFY(!QFileInfo::exists(target));
    }

    void nonImageFileIsReported()
    {
        const QString notes = path("notes.txt");
        QVERIFY(TestFiles::write(notes, "no image"));
        WindowUnderTest window;
        window.open(notes);
        QCOMPARE(window.messageText(),
                 QStringLiteral("Error Loading Original Image: notes.txt: not "
                                "an image: the file holds text"));
        // Both titles are those of a window in which nothing has been opened yet.
        QCOMPARE(window.originalTitle(), QStringLiteral("Original Image"));
        QCOMPARE(window.segmentedTitle(), QStringLiteral("Segmented Image"));
        QVERIFY(!window.isWindowModified());
        // Only a file that opened is offered again.
        QVERIFY(!QRecentFileList::instance()->contains(notes));
        trigger(window, "actionOpen");
        // The folder is remembered even though the file could not be loaded.
        QCOMPARE(window.dialogs->calls.last().start, m_dir->path());
    }

    void segmentedImageAloneSetsUpItsPane()
    {
        WindowUnderTest window;
        window.dialogs->pick(m_input);
        trigger(window, "actionOpen_Segmented_Image");
        QVERIFY(!window.originalView()->scene());
        QVERIFY(window.segmentedView()->scene());
        // The title of the empty pane is cleared; it does not keep the "Original Image" of a new
        // window.
        QCOMPARE(window.originalTitle(), QString());
        QCOMPARE(window.segmentedTitle(), m_input);
        QCOMPARE(window.statusText(), QStringLiteral("Input Image Loaded"));
        // Unlike the segmented image made for an opened input, this one already has a file, so
        // there is nothing to save. It is not added to the recent files either.
        QVERIFY(!window.isWindowModified());
        QVERIFY(!QRecentFileList::instance()->contains(m_input));
    }

    void closeActsOnTheActiveWindow_data()
    {
        QTest::addColumn<bool>("otherActive");
        QTest::newRow("no active window") << false;
        QTest::newRow("another window active") << true;
    }

    // Without an active window "Close" closes the main window.
    void closeActsOnTheActiveWindow()
    {
        QFETCH(bool, otherActive);
        WindowUnderTest window;
        QVERIFY(window.showExposed());
        // Stays hidden in the row without an active window, so the last check of the test holds
        // there as well.
        QWidget other;
        if (otherActive) {
            other.show();
            QVERIFY(QTest::qWaitForWindowExposed(&other));
            QApplication::setActiveWindow(&other);
            QCOMPARE(QApplication::activeWindow(), &other);
        } else {
            // Showing the main window may have made it the active one, so that is undone
            // explicitly.
            QApplication::setActiveWindow(nullptr);
            QVERIFY(!QApplication::activeWindow());
        }
        trigger(window, "actionClose");
        // The main window survives only when the other one was active and took the close. No image
        // is open, so no question gets in the way.
        QCOMPARE(window.isVisible(), otherActive);
        QVERIFY(!other.isVisible());
    }
};

VARNIX_WINDOW_TEST_MAIN(TestVarnixDocument)
#include "tst_varnixdocument.moc"
