/*
 * Checks, through the window and files on disk, that the input image, its segmented image and the
 * file "Save" writes to stay matched when documents are opened, run and saved in different orders.
 * A test opens an image, brings the document into some state by a run or a save, then opens or
 * saves again and compares titles, gray bytes and the log of scripted dialogs. Picks and answers
 * are queued before the action that uses them. Where the log is cleared first, an empty log
 * afterwards shows that nothing was asked.
 */
#include "app/support/InputFolder.h"
#include "app/support/WindowFixtures.h"
#include "app/support/WindowTestMain.h"
#include "app/support/WindowUnderTest.h"
#include "support/TestFiles.h"
#include "widgets/QRecentFileList.h"

#include <QtTest>

using Kind = ScriptedDialogs::Kind;

// Which image a segmented image belongs to: a result is never shown,
// seeded or saved beside another image than its own, and never replaced
// unasked.
class TestDocumentPairing final : public QObject
{
    Q_OBJECT

private:
    // Held by pointer so that init can replace the whole folder; paths taken from the old one,
    // m_input among them, are not to be used after that.
    std::unique_ptr<InputFolder> m_files;
    QString m_input;

    QString path(const QString& name) const { return m_files->path(name); }

private slots:
    // Qt Test calls this before each test function and each data row, so files written by one row
    // do not reach the next. If a check here fails, the test function is skipped.
    void init()
    {
        m_files = std::make_unique<InputFolder>();
        QVERIFY(m_files->isValid());
        m_input = m_files->input();
    }

    // A result belongs to the image it was made from: another input of the
    // same size, from another folder, starts a new document, and its save
    // never touches the earlier result's file.
    void anotherInputStartsANewDocument()
    {
        QTemporaryDir otherFolder;
        QVERIFY(otherFolder.isValid());
        // The image has the size of the input, 48 x 32, so a difference in size cannot be what
        // makes the window drop the earlier result.
        const QString other = QDir(otherFolder.path()).filePath("other.tif");
        QVERIFY(WindowFixtures::write(WindowFixtures::noisyTwoRegionImage(48, 32), other));
        const QString savedA = path("cells-segmented.tif");
        WindowUnderTest window;
        window.setLoops(2, 2);
        window.open(m_input);
        QVERIFY(window.segmentAndWait());
        window.dialogs->pick(savedA);
        window.trigger("actionSave");
        // The bytes are kept now and compared after the second save, which shows that the later
        // run and save left this file alone.
        const QByteArray savedBytes = TestFiles::readAll(savedA);
        QVERIFY(!savedBytes.isEmpty());

        // Saved, the result goes without a question.
        window.dialogs->calls.clear();
        window.open(other);
        QVERIFY(window.dialogs->calls.isEmpty());
        QCOMPARE(window.originalTitle(), other);
        QCOMPARE(window.segmentedTitle(), QStringLiteral("Unsaved Segmented Image"));
        // A gray copy without a file already marks the window as modified, although no run made
        // it. The flag alone therefore does not decide whether an open asks; an unsaved run result
        // does.
        QVERIFY(window.isWindowModified());
        QCOMPARE(WindowFixtures::grayBytes(window.segmentedPaneImage()),
                 WindowFixtures::grayBytes(other));

        // The run starts from the new image's gray copy and asks nothing
        // about the earlier file; the save asks for a name beside the new
        // image.
        QVERIFY(window.segmentAndWait());
        QVERIFY(window.dialogs->calls.isEmpty());
        QVERIFY(!window.statusText().contains(QStringLiteral("previous result")));
        const QString savedB = QDir(otherFolder.path()).filePath("other-segmented.tif");
        window.dialogs->pick(savedB);
        window.trigger("actionSave");
        // The log was cleared before the second image was opened, so a count of one covers the
        // open, the run and the save together: the file dialog was the single question.
        QCOMPARE(window.dialogs->calls.size(), 1);
        QCOMPARE(window.dialogs->calls.last().kind, Kind::SaveFile);
        // The proposed folder is the new image's and the name is the default one, not the name
        // given to the first result. The separate folder is what lets this check tell the two
        // documents apart.
        QCOMPARE(window.dialogs->calls.last().start,
                 otherFolder.path() + QDir::separator() + QStringLiteral("Segmented.tif"));
        QCOMPARE(window.segmentedTitle(), savedB);
        QCOMPARE(TestFiles::readAll(savedA), savedBytes);

        // What a window that only ever opened the new image gives.
        WindowUnderTest fresh;
        // The loop counts must equal those of the first window, or the two results could differ
        // for that reason alone. With equal settings, a difference in the bytes would mean that
        // something of the first document had entered the second run.
        fresh.setLoops(2, 2);
        fresh.open(other);
        QVERIFY(fresh.segmentAndWait());
        QCOMPARE(WindowFixtures::grayBytes(savedB),
                 WindowFixtures::grayBytes(fresh.segmentedPaneImage()));
    }

    // Re-opening the input keeps the segmented file it has, while that file
    // is there.
    void reopeningTheInputKeepsItsSegmentedFile()
    {
        const QString saved = path("saved.tif");
        WindowUnderTest window;
        window.setLoops(2, 2);
        window.open(m_input);
        QVERIFY(window.segmentAndWait());
        window.dialogs->pick(saved);
        QCOMPARE(window.saveSegmentedImage(), 0);

        // The same path is opened again with its result saved, so the window should take up the
        // saved file and not start over from a gray copy. The bytes below are compared with that
        // file, the ones after its removal with the input.
        window.open(m_input);
        QCOMPARE(window.segmentedTitle(), saved);
        QVERIFY(!window.isWindowModified());
        QCOMPARE(WindowFixtures::grayBytes(window.segmentedPaneImage()),
                 WindowFixtures::grayBytes(saved));

        // The file disappears while the document still refers to it. The next open has to succeed
        // all the same and fall back to the gray copy, without a file name.
        QVERIFY(QFile::remove(saved));
        window.open(m_input);
        QCOMPARE(window.statusText(), QStringLiteral("Input Image Loaded"));
        QCOMPARE(window.segmentedTitle(), QStringLiteral("Unsaved Segmented Image"));
        QCOMPARE(WindowFixtures::grayBytes(window.segmentedPaneImage()),
                 WindowFixtures::grayBytes(m_input));
    }

    void failedSaveKeepsTheDocumentsFile_data()
    {
        QTest::addColumn<bool>("savedBefore");
        QTest::newRow("never saved") << false;
        QTest::newRow("saved before") << true;
    }

    // A name without a known suffix fails to save; the document keeps the
    // file it had, and every open afterwards works.
    void failedSaveKeepsTheDocumentsFile()
    {
        QFETCH(bool, savedBefore);
        const QString other = path("other.tif");
        QVERIFY(WindowFixtures::write(WindowFixtures::flatImage(48, 32, 128), other));
        const QString earlier = path("earlier.tif");
        WindowUnderTest window;
        // No run is needed here: the gray copy made by the open is what gets saved.
        window.open(m_input);
        if (savedBefore) {
            window.dialogs->pick(earlier);
            QCOMPARE(window.saveSegmentedImage(), 0);
        }
        const QString failed = path("result");
        window.dialogs->pick(failed);
        window.trigger("actionSave_As");
        // Just the start of the message is compared; the reason after the colon is left open.
        QVERIFY(
            window.messageText().startsWith(QStringLiteral("Error saving segmented image to %1: ")
                                                .arg(QDir::toNativeSeparators(failed))));
        QVERIFY(!QFileInfo::exists(failed));
        const QString title = savedBefore ? earlier : QStringLiteral("Unsaved Segmented Image");
        QCOMPARE(window.segmentedTitle(), title);

        // "Save" goes where it went before the failed attempt.
        const qsizetype dialogs = window.dialogs->calls.size();
        // The log is not cleared in this test, so the checks below compare with the count taken
        // here.
        if (savedBefore) {
            // With the file removed first, its presence after "Save" proves that it was written
            // again, and the unchanged dialog count proves that no name was asked for.
            QVERIFY(QFile::remove(earlier));
            window.trigger("actionSave");
            QCOMPARE(window.dialogs->calls.size(), dialogs);
            QVERIFY(QFileInfo::exists(earlier));
        } else {
            window.trigger("actionSave");
            QCOMPARE(window.dialogs->calls.size(), dialogs + 1);
            QCOMPARE(window.dialogs->calls.last().kind, Kind::SaveFile);
        }

        window.open(m_input);
        QCOMPARE(window.statusText(), QStringLiteral("Input Image Loaded"));
        QCOMPARE(window.segmentedTitle(), title);
        window.open(other);
        QCOMPARE(window.statusText(), QStringLiteral("Input Image Loaded"));
        QCOMPARE(window.originalTitle(), other);
        // The input has the same size as the other image, so it is accepted as a segmentation, and
        // the title must follow to the newly opened file.
        window._openSegmentedImage(m_input);
        QCOMPARE(window.statusText(), QStringLiteral("Input Image Loaded"));
        QCOMPARE(window.segmentedTitle(), m_input);
    }

    // An empty savedAs means a cancelled save dialog when the answer is Save; for the other
    // answers no save dialog is expected. The suffix in "result.xyz" makes the save fail, and a
    // failed save must stop the open just as a cancelled one does.
    void openOverARunResultAsks_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("savedAs");
        QTest::addColumn<bool>("opens");
        const int save = QMessageBox::Save, discard = QMessageBox::Discard;
        const int cancel = QMessageBox::Cancel;
        QTest::newRow("input, save") << "actionOpen" << save << "result.tif" << true;
        QTest::newRow("input, save dialog cancelled") << "actionOpen" << save << "" << false;
        QTest::newRow("input, save fails") << "actionOpen" << save << "result.xyz" << false;
        QTest::newRow("input, discard") << "actionOpen" << discard << "" << true;
        QTest::newRow("input, cancel") << "actionOpen" << cancel << "" << false;
        const QString segmented = "actionOpen_Segmented_Image";
        QTest::newRow("segmented, save") << segmented << save << "result.tif" << true;
        QTest::newRow("segmented, discard") << segmented << discard << "" << true;
        QTest::newRow("segmented, cancel") << segmented << cancel << "" << false;
    }

    // A run's result that has not been saved is not replaced without the
    // unsaved-changes question; only an open that goes ahead replaces it.
    void openOverARunResultAsks()
    {
        QFETCH(QString, action);
        QFETCH(int, answer);
        QFETCH(QString, savedAs);
        QFETCH(bool, opens);
        const bool input = action == QLatin1String("actionOpen");
        const QString other = path("other.tif");
        QVERIFY(WindowFixtures::write(WindowFixtures::flatImage(48, 32, 128), other));
        WindowUnderTest window;
        window.setLoops(2, 2);
        window.open(m_input);
        QVERIFY(window.segmentAndWait());
        const QByteArray result = WindowFixtures::grayBytes(window.segmentedPaneImage());
        // The run must have changed the pixels, or the later comparisons could not tell a kept
        // result from a fresh gray copy.
        QVERIFY(result != WindowFixtures::grayBytes(m_input));

        window.dialogs->calls.clear();
        // Picks are queued in the order the dialogs come: first the image to open, then, if the
        // answer is Save, the name for the result. Swapping them would hand the save name to the
        // open dialog.
        window.dialogs->pick(other);
        window.dialogs->answer(QMessageBox::StandardButton(answer));
        if (answer == QMessageBox::Save)
            window.dialogs->pick(savedAs.isEmpty() ? QString() : path(savedAs));
        window.trigger(qPrintable(action));

        const QList<ScriptedDialogs::Call> questions = window.dialogs->callsOf(Kind::Warning);
        QCOMPARE(questions.size(), 1);
        QCOMPARE(questions.first().title, QStringLiteral("ZO-ZER"));
        QCOMPARE(questions.first().text,
                 QStringLiteral("The Image has been modified.\nDo you want to save your changes?"));
        if (!savedAs.isEmpty()) {
            // One comparison serves both kinds of row: "result.tif" must exist and the open go
            // ahead, "result.xyz" must not exist and the open be dropped.
            QCOMPARE(QFileInfo::exists(path(savedAs)), opens);
            if (opens)
                QCOMPARE(WindowFixtures::grayBytes(path(savedAs)), result);
        }
        if (opens) {
            QCOMPARE(window.statusText(), QStringLiteral("Input Image Loaded"));
            // Opening an input replaces both images, while opening a segmented image leaves the
            // input in place and changes the segmented side alone.
            QCOMPARE(window.originalTitle(), input ? other : m_input);
            QCOMPARE(window.segmentedTitle(),
                     input ? QStringLiteral("Unsaved Segmented Image") : other);
            QCOMPARE(WindowFixtures::grayBytes(window.segmentedPaneImage()),
                     WindowFixtures::grayBytes(other));
        } else {
            QCOMPARE(window.originalTitle(), m_input);
            QCOMPARE(window.segmentedTitle(), QStringLiteral("Unsaved Segmented Image"));
            QCOMPARE(WindowFixtures::grayBytes(window.segmentedPaneImage()), result);
            QVERIFY(window.isWindowModified());
            // An open that was called off must not enter the recent files either.
            QVERIFY(!QRecentFileList::instance()->contains(other));
        }

        // No run since the document was opened: it goes without a question.
        window.dialogs->calls.clear();
        // After an open that went ahead there is no run result left to lose, so no question may
        // come. After one that was stopped the result is still unsaved, so the question must come
        // again; comparing with opens checks both.
        window.open(opens ? m_input : other);
        QVERIFY(window.dialogs->callsOf(Kind::Warning).isEmpty() == opens);
    }

    // The segmented image must label the input's pixels one for one.
    void segmentedImageOfAnotherSizeIsRefused()
    {
        const QString small = path("b-seg.tif");
        QVERIFY(WindowFixtures::write(WindowFixtures::flatImage(20, 16, 255), small));
        WindowUnderTest window;
        window.open(m_input);
        // The gray copy is recorded before the attempt, so the comparison after it shows that the
        // refused image, all 255, replaced nothing.
        const QByteArray copy = WindowFixtures::grayBytes(window.segmentedPaneImage());
        window.dialogs->pick(small);
        window.trigger("actionOpen_Segmented_Image");
        QCOMPARE(window.messageText(),
                 QStringLiteral("Cannot use b-seg.tif as the segmentation of cells.tif: it is 20 x "
                                "16 pixels, the image 48 x 32"));
        QCOMPARE(window.originalTitle(), m_input);
        QCOMPARE(window.segmentedTitle(), QStringLiteral("Unsaved Segmented Image"));
        QVERIFY(window.isWindowModified());
        QCOMPARE(WindowFixtures::grayBytes(window.segmentedPaneImage()), copy);

        // The document still runs from its gray copy and has no file.
        window.setLoops(1, 1);
        QVERIFY(window.segmentAndWait());
        QVERIFY(!window.statusText().contains(QStringLiteral("previous result")));
        window.trigger("actionSave");
        // Had the refused file become the document's own, "Save" would have written to it without
        // a dialog, and the last logged call would not be a save dialog.
        QCOMPARE(window.dialogs->calls.last().kind, Kind::SaveFile);
    }
};

// The macro's main makes one settings folder for the whole process, so settings are shared by the
// tests here, while init renews the image folder for each of them.
VARNIX_WINDOW_TEST_MAIN(TestDocumentPairing)
#include "tst_documentpairing.moc"
