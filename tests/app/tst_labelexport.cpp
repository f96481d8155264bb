/*
 * Drives the label export through a window whose dialogs are scripted: an image is segmented, the
 * dialog's answer is queued, the action is triggered, and then files, messages and questions are
 * checked. One input image, written before the first test, serves all of them, and exports go to
 * temporary folders of their own. The expected bytes are not stored but come from running the
 * command-line tool on the same input with the same number of classes. The last test also builds
 * the dialog directly, to see its text and Export button follow the fields.
 */
#include "app/LabelExportDialog.h"
#include "app/support/ParticleScene.h"
#include "app/support/WindowTestMain.h"
#include "app/support/WindowUnderTest.h"
#include "support/TestFiles.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

namespace {

using Kind = LabelEncoding::Kind;
using Choice = LabelExportDialog::Choice;

// Names come without their folder and sorted by name, so the listings of two folders can be
// compared directly. Hidden files are included so that a leftover dot file shows up too.
QStringList filesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
}

} // namespace

// File > Export Labels...: the segmentation shown, written as the same
// bytes as varnix-segment --labels and --masks write for the same run,
// never over files that exist without a yes, and every failure read whole
// in the message band.
class TestLabelExport final : public QObject
{
    Q_OBJECT

private:
    // Holds the shared input. Tests that count files export elsewhere, or the input would be
    // counted with them.
    QTemporaryDir m_dir;
    QString m_input;

    // A window showing a run of classes classes on the scene.
    void segment(WindowUnderTest& window, int classes = 3)
    {
        QVERIFY(window.showExposed());
        window.open(m_input);
        ParticleScene::setParameters(window, classes);
        QVERIFY(window.segmentAndWait());
    }

    void exportAs(WindowUnderTest& window, const Choice& choice)
    {
        // The answer has to be queued first, because the dialog is asked for while the action
        // runs.
        window.dialogs->chooseLabels(choice);
        window.trigger("actionExport_Labels");
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_input = m_dir.filePath(QStringLiteral("particles.tif"));
        QVERIFY(ParticleScene::write(m_input));
    }

    // Each encoding and format, with masks and without, byte for byte as
    // varnix-segment writes them: the pixel size, the colour map and the
    // OME-XML included.
    void filesAreVarnixSegments_data()
    {
        // The encoding travels as an int and is cast back in the test, so the enum needs no
        // meta-type of its own.
        QTest::addColumn<int>("labels");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("masks");
        QTest::newRow("palette TIFF with masks") << int(Kind::Palette) << "labels.tif" << true;
        QTest::newRow("index OME-TIFF with masks") << int(Kind::Index) << "labels.ome.tif" << true;
        QTest::newRow("gray PNG") << int(Kind::Gray) << "labels.png" << false;
        QTest::newRow("palette PNG with masks") << int(Kind::Palette) << "labels.png" << true;
        QTest::newRow("index PGM") << int(Kind::Index) << "labels.pgm" << false;
    }

    void filesAreVarnixSegments()
    {
        QFETCH(int, labels);
        QFETCH(QString, name);
        QFETCH(bool, masks);
        // Two folders let the window and the tool write the same file names, which keeps both
        // listings comparable.
        QTemporaryDir windowDir;
        QTemporaryDir toolDir;
        WindowUnderTest window;
        segment(window);
        const Choice choice{windowDir.filePath(name), Kind(labels), masks};
        exportAs(window, choice);
        QCOMPARE(window.statusText(),
                 (masks ? QStringLiteral("Labels written to %1, with a mask per class")
                        : QStringLiteral("Labels written to %1"))
                     .arg(name));
        // The folder starts empty, so there is nothing to replace and no question may come up.
        QCOMPARE(window.dialogs->callsOf(ScriptedDialogs::Kind::Warning).size(), 0);

        QStringList arguments{QStringLiteral("--labels"), LabelEncoding::nameOf(Kind(labels)),
                              m_input, toolDir.filePath(name)};
        // Put in front, so that --labels keeps its value right behind it and the two paths stay
        // last.
        if (masks)
            arguments.prepend(QStringLiteral("--masks"));
        // The 3 must equal the default of segment(), or the tool would segment into other classes
        // than the window did.
        QCOMPARE(ParticleScene::runTool(3, arguments), 0);
        const QStringList written = filesIn(windowDir.path());
        // With masks there are four files: the labels and one mask for each of the 3 classes. The
        // fixed count also catches both sides leaving out the same file.
        QCOMPARE(written.size(), masks ? 4 : 1);
        QCOMPARE(written, filesIn(toolDir.path()));
        for (const QString& file : written)
            QVERIFY2(TestFiles::readAll(windowDir.filePath(file))
                         == TestFiles::readAll(toolDir.filePath(file)),
                     qPrintable(file));
    }

    // Files that exist are named in one question; without a yes they stay
    // as they were, with it they are replaced. The next export proposes the
    // last choice.
    void existingFilesAreReplacedOnlyWithAYes()
    {
        QTemporaryDir out;
        WindowUnderTest window;
        segment(window);
        const Choice choice{out.filePath(QStringLiteral("cells.tif")), Kind::Palette, true};
        exportAs(window, choice);
        // The bytes of the first export are kept as what the replaced file must hold again after
        // the Yes.
        const QByteArray result = TestFiles::readAll(choice.fileName);
        QVERIFY(!result.isEmpty());
        const QString mask = out.filePath(QStringLiteral("cells-class2.tif"));
        // Only two of the four files are overwritten with a marker, but the other two still exist
        // from the first export, so the question below names all four.
        for (const QString& file : {choice.fileName, mask})
            QVERIFY(TestFiles::write(file, "precious"));

        window.dialogs->answer(QMessageBox::Cancel);
        exportAs(window, choice);
        QCOMPARE(
            window.dialogs->callsOf(ScriptedDialogs::Kind::LabelExport).last().proposed.fileName,
            choice.fileName);
        const ScriptedDialogs::Call question =
            window.dialogs->callsOf(ScriptedDialogs::Kind::Warning).last();
        QCOMPARE(question.text,
                 QStringLiteral("These files exist and would be replaced:\n"
                                "cells.tif\ncells-class0.tif\ncells-class1.tif\n"
                                "cells-class2.tif\n\nReplace them?"));
        // Cancel is the default, so Enter pressed without reading replaces nothing.
        QCOMPARE(question.defaultButton, QMessageBox::Cancel);
        QCOMPARE(TestFiles::readAll(choice.fileName), QByteArray("precious"));
        QCOMPARE(TestFiles::readAll(mask), QByteArray("precious"));

        window.dialogs->answer(QMessageBox::Yes);
        exportAs(window, choice);
        QCOMPARE(TestFiles::readAll(choice.fileName), result);
        // The mask's first bytes were not kept, so it only has to differ from the marker.
        QVERIFY(TestFiles::readAll(mask) != QByteArray("precious"));
        // Still four files: replacing leaves no backup or temporary file behind.
        QCOMPARE(filesIn(out.path()).size(), 4);
    }

    // What cannot be written says why above the panes, and writes nothing.
    void failuresAreReadWhole_data()
    {
        QTest::addColumn<bool>("segmented");
        QTest::addColumn<int>("labels");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("message");
        QTest::newRow("no segmentation")
            << false << int(Kind::Palette) << "labels.tif"
            << "There are no labels to export yet: segment the image or open a segmented image";
        QTest::newRow("a folder that is not there")
            << true << int(Kind::Index) << "no/such/labels.tif"
            << "/no/such/labels.tif: its folder does not exist";
        QTest::newRow("a lossy format")
            << true << int(Kind::Index) << "labels.jpg"
            << "labels.jpg: labels are written as .tif, .tiff, .png, .pgm, .ppm or .bmp, which "
               "keep every class exact";
        QTest::newRow("a palette as PGM")
            << true << int(Kind::Palette) << "labels.pgm"
            << "labels.pgm: palette labels are written only as TIFF (.tif, .tiff) or PNG (.png)";
    }

    void failuresAreReadWhole()
    {
        QFETCH(bool, segmented);
        QFETCH(int, labels);
        QFETCH(QString, name);
        QFETCH(QString, message);
        QTemporaryDir out;
        WindowUnderTest window;
        if (segmented) {
            segment(window);
        } else {
            QVERIFY(window.showExposed());
            window.open(m_input);
        }
        // The scripted dialog hands over this choice even where the real one keeps Export off, as
        // for a palette in a .pgm, so the window has to refuse it by itself.
        exportAs(window, {out.filePath(name), Kind(labels), true});
        // Only the end is compared, since some messages carry the path of the temporary folder in
        // front.
        QVERIFY2(window.messageText().endsWith(message), qPrintable(window.messageText()));
        // Without a segmentation the refusal comes before the dialog is asked for; in the other
        // rows it comes after the choice.
        QCOMPARE(window.dialogs->callsOf(ScriptedDialogs::Kind::LabelExport).size(),
                 segmented ? 1 : 0);
        QCOMPARE(filesIn(out.path()), QStringList());
    }

    // The dialog lists what it writes, proposes a name beside the input,
    // and keeps Export off while the name cannot hold the choice.
    void theDialogSaysWhatItWrites()
    {
        WindowUnderTest window;
        segment(window);
        // The empty choice is just a filler: only what the dialog was offered is checked.
        exportAs(window, {});
        const ScriptedDialogs::Call asked =
            window.dialogs->callsOf(ScriptedDialogs::Kind::LabelExport).last();
        QCOMPARE(asked.proposed.fileName, m_dir.filePath(QStringLiteral("particles-labels.tif")));
        QCOMPARE(asked.classes, 3);

        // Built directly and never shown. The path is mere text here, and the widgets are found by
        // object name, so renaming one in the dialog breaks this test.
        LabelExportDialog dialog(3, {QStringLiteral("/data/cells.tif"), Kind::Palette, true});
        auto* files = dialog.findChild<QLabel*>(QStringLiteral("filesText"));
        QPushButton* ok = dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
        QCOMPARE(files->text(),
                 QStringLiteral("Writes cells.tif, cells-class0.tif, "
                                "cells-class1.tif, cells-class2.tif"));
        QVERIFY(ok->isEnabled());
        dialog.findChild<QLineEdit*>(QStringLiteral("fileEdit"))
            ->setText(QStringLiteral("/data/cells.pgm"));
        // No event loop runs between the change and this check, so the dialog must update within
        // the text field's signal.
        QVERIFY(!ok->isEnabled());
        QVERIFY(files->text().contains(QStringLiteral("palette labels are written only as TIFF")));
        // Index labels fit a .pgm where palette labels do not, so Export comes back on. Without
        // masks the list shrinks to the one file.
        dialog.findChild<QRadioButton*>(QStringLiteral("indexButton"))->setChecked(true);
        dialog.findChild<QCheckBox*>(QStringLiteral("masksBox"))->setChecked(false);
        QVERIFY(ok->isEnabled());
        QCOMPARE(files->text(), QStringLiteral("Writes cells.pgm"));
        const Choice chosen = dialog.choice();
        QCOMPARE(chosen.fileName, QStringLiteral("/data/cells.pgm"));
        QCOMPARE(int(chosen.labels), int(Kind::Index));
        QVERIFY(!chosen.masks);
        // Three classes spread their grays over 0 to 255; the middle one, 127.5, is cut to 127.
        QVERIFY(dialog.findChild<QRadioButton*>(QStringLiteral("grayButton"))
                    ->text()
                    .contains(QStringLiteral("0, 127, 255")));
    }
};

VARNIX_WINDOW_TEST_MAIN(TestLabelExport)
#include "tst_labelexport.moc"
