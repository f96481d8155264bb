// The batch dialog and the window around it: a segmented file opens in the
// window with its class rows, files are added one by one, the window runs
// beside a batch and shares the cores with it, and closing the window
// during a batch asks and stops it first; at its smallest the dialog shows
// its settings whole.
#include "app/support/InputFolder.h"
#include "app/support/SegmentFilesDriver.h"
#include "app/support/WindowFixtures.h"
#include "app/support/WindowTestMain.h"
#include "app/support/WindowUnderTest.h"
#include "batch/BatchPlan.h"
#include "batch/ThreadShare.h"
#include "cli/support/BatchFixtures.h"
#include "engine/RunController.h"
#include "widgets/ClassTable.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

using Kind = ScriptedDialogs::Kind;

namespace {

// The pixel counts of the class table, class by class.
QStringList tablePixels(const WindowUnderTest& window)
{
    const QStringList lines = window.findChild<ClassTable*>()->text().split(QLatin1Char('\n'),
                                                                            Qt::SkipEmptyParts);
    const qsizetype column =
        lines.value(0).split(QLatin1Char('\t')).indexOf(QStringLiteral("Pixels"));
    QStringList pixels;
    for (qsizetype line = 1; line < lines.size(); ++line)
        pixels << lines[line].split(QLatin1Char('\t')).value(column);
    return pixels;
}

// The pixel counts of the report's rows of page 1 of input.
QStringList reportPixels(const QString& report, const QString& input)
{
    QStringList pixels;
    for (const QVariantMap& row : BatchFixtures::readReport(report)) {
        if (row.value(QStringLiteral("file")) == input
            && row.value(QStringLiteral("page")) == QLatin1String("1"))
            pixels << row.value(QStringLiteral("pixels")).toString();
    }
    return pixels;
}

// Files that keep a batch busy for seconds: noisy frames and many loops.
QString slowSeries(const QTemporaryDir& dir, int files)
{
    const QString images = dir.filePath(QStringLiteral("slow"));
    QDir().mkpath(images);
    for (int i = 0; i < files; ++i)
        WindowFixtures::write(WindowFixtures::noisyTwoRegionImage(512, 512),
                              QDir(images).filePath(QStringLiteral("frame-%1.tif").arg(i)));
    return images;
}

} // namespace

class TestSegmentFilesWindow final : public QObject
{
    Q_OBJECT

private slots:
    // A double-click on a segmented file opens it and its result in the
    // window, and the class table shows the batch's rows of its first page;
    // a failed file opens nothing.
    void doubleClickOpensThePair_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("one page") << "cells.tif";
        QTest::newRow("stack") << "stack.tif";
    }
    void doubleClickOpensThePair()
    {
        QFETCH(QString, name);
        QTemporaryDir dir;
        const QString images = dir.filePath(QStringLiteral("images"));
        for (const QString& fixture : {name, QStringLiteral("corrupt.tif")})
            QVERIFY(BatchFixtures::makeFixture(images, fixture));
        WindowUnderTest window;
        window.widget<QSpinBox>("m_NumClasses")->setValue(3);
        SegmentFilesDriver batch(window);
        QVERIFY(batch.isShown());
        batch.chooseFolder(images);
        const QString report = dir.filePath(QStringLiteral("report.csv"));
        batch.chooseReport(report);
        QVERIFY(batch.segmentAndWait());

        batch.doubleClick(batch.rowOf(QStringLiteral("corrupt.tif")));
        QCOMPARE(batch.summary(), QStringLiteral("Only a segmented file opens in the window"));
        QVERIFY(window.originalTitle() != QDir(images).filePath(QStringLiteral("corrupt.tif")));

        const QString input = QDir(images).filePath(name);
        const QString output =
            BatchPlan::outputFor(input, QDir(images).filePath(QStringLiteral("segmented")));
        batch.doubleClick(batch.rowOf(name));
        QCOMPARE(window.originalTitle(), input);
        QCOMPARE(window.segmentedTitle(), output);
        QCOMPARE(WindowFixtures::grayBytes(window.segmentedPaneImage()),
                 SegmentTool::grayPages(output).value(0));
        QCOMPARE(tablePixels(window).size(), 3);
        QCOMPARE(tablePixels(window), reportPixels(report, input));
        QVERIFY(!window.isWindowModified());
    }

    // Files added one by one through the chooser, one taken off again.
    void filesAddedAndRemoved()
    {
        QTemporaryDir dir;
        QStringList files;
        for (const QString& name :
             {QStringLiteral("a.tif"), QStringLiteral("b.png"), QStringLiteral("c.pgm")}) {
            QVERIFY(BatchFixtures::makeFixture(dir.path(), name));
            files << dir.filePath(name);
        }
        WindowUnderTest window;
        SegmentFilesDriver batch(window);
        QVERIFY(batch.isShown());
        batch.widget<QRadioButton>("m_FromFiles")->click();
        window.dialogs->pickFiles(files);
        batch.widget<QPushButton>("m_AddFiles")->click();
        QCOMPARE(window.dialogs->callsOf(Kind::OpenFiles).size(), 1);
        QCOMPARE(batch.rows(), 3);
        batch.widget<QTableWidget>("m_Files")->selectRow(1);
        batch.widget<QPushButton>("m_RemoveFiles")->click();
        QCOMPARE(batch.rows(), 2);
        batch.chooseOutputFolder(dir.filePath(QStringLiteral("out")));
        QVERIFY(batch.segmentAndWait());
        QCOMPARE(batch.states(), QStringList({QStringLiteral("Done"), QStringLiteral("Done")}));
        QVERIFY(QFileInfo::exists(dir.filePath(QStringLiteral("out/a-segmented.tif"))));
        QVERIFY(QFileInfo::exists(dir.filePath(QStringLiteral("out/c-segmented.pgm"))));
        QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("out/b-segmented.png"))));
    }

    // The window segments while a batch runs, each with its share of the
    // cores; once the batch has ended a window run takes every core again.
    void windowRunsBesideABatch()
    {
        QTemporaryDir dir;
        const QString images = slowSeries(dir, 8);
        InputFolder folder;
        QVERIFY(folder.isValid());
        WindowUnderTest window;
        window.setLoops(20, 20);
        SegmentFilesDriver batch(window);
        QVERIFY(batch.isShown());
        batch.chooseFolder(images);
        batch.startButton()->click();
        QVERIFY(batch.dialog()->isRunning());

        window.open(folder.input());
        window.setLoops(3, 3);
        QVERIFY(window.segmentAndWait());
        const RunController* run = window.findChild<RunController*>();
        QCOMPARE(run->parameters().threads, ThreadShare::threadsPerRun(0, 2));
        QVERIFY(batch.dialog()->isRunning());

        batch.startButton()->click();
        QVERIFY(batch.waitUntilEnded());
        QVERIFY(window.segmentAndWait());
        QCOMPARE(run->parameters().threads, 0);
    }

    // Shrunk as far as it goes, with Auto ticked or not, the dialog still
    // shows the whole of the check box and of the parameters it will run
    // with, however the form's parameters wrap.
    void smallestDialogShowsItsSettings_data()
    {
        QTest::addColumn<bool>("automatic");
        QTest::newRow("the form's parameters") << false;
        QTest::newRow("auto") << true;
    }
    void smallestDialogShowsItsSettings()
    {
        QFETCH(bool, automatic);
        WindowUnderTest window;
        SegmentFilesDriver batch(window);
        QVERIFY(batch.isShown());
        auto* box = batch.widget<QCheckBox>("m_Auto");
        box->setChecked(automatic);
        SegmentFilesDialog* dialog = batch.dialog();
        dialog->resize(dialog->minimumSizeHint());
        QTRY_COMPARE(dialog->size(), dialog->minimumSizeHint());
        QVERIFY(dialog->minimumSizeHint().width() <= 800);
        QVERIFY2(box->width() >= box->sizeHint().width(),
                 qPrintable(
                     QStringLiteral("%1 < %2").arg(box->width()).arg(box->sizeHint().width())));
        const auto* text = batch.widget<QLabel>("m_ParametersText");
        QVERIFY2(text->height() >= text->heightForWidth(text->width()),
                 qPrintable(QStringLiteral("%1 < %2 for \"%3\"")
                                .arg(text->height())
                                .arg(text->heightForWidth(text->width()))
                                .arg(text->text())));
    }

    // Closing the window during a batch asks; No keeps both, Yes stops the
    // batch and waits for it before the window goes.
    void closingDuringABatchAsks()
    {
        QTemporaryDir dir;
        const QString images = slowSeries(dir, 10);
        WindowUnderTest window;
        window.setLoops(20, 20);
        QVERIFY(window.showExposed());
        SegmentFilesDriver batch(window);
        QVERIFY(batch.isShown());
        batch.chooseFolder(images);
        const QString report = dir.filePath(QStringLiteral("report.csv"));
        batch.chooseReport(report);
        batch.startButton()->click();
        QVERIFY(batch.dialog()->isRunning());

        window.dialogs->answer(QMessageBox::No);
        QVERIFY(!window.close());
        QVERIFY(window.isVisible());
        QVERIFY(batch.dialog()->isRunning());
        const ScriptedDialogs::Call asked = window.dialogs->callsOf(Kind::Warning).last();
        QVERIFY2(asked.text.startsWith(QStringLiteral("Segment Files is running: ")),
                 qPrintable(asked.text));

        QTRY_VERIFY_WITH_TIMEOUT(batch.dialog()->finishedFiles() >= 1, 60000);
        window.dialogs->answer(QMessageBox::Yes);
        QVERIFY(window.close());
        QVERIFY(!batch.dialog()->isRunning());
        QVERIFY(batch.states().contains(QStringLiteral("Not segmented")));
        // The files done, and only they, in the folder and in the report.
        const QDir output(QDir(images).filePath(QStringLiteral("segmented")));
        const QStringList written = output.entryList(QDir::Files | QDir::Hidden | QDir::System);
        QCOMPARE(written.size(), int(BatchFixtures::readReport(report).size()) / 2);
        QCOMPARE(written.size(), batch.writtenRows());
    }
};

VARNIX_WINDOW_TEST_MAIN(TestSegmentFilesWindow)
#include "tst_segmentfileswindow.moc"
