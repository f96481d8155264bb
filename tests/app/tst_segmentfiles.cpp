// File > Segment Files...: a folder of mixed files through the window's
// batch dialog, compared with varnix-segment on the same files, its states,
// its cancel and what it refuses before anything runs.
#include "app/support/SegmentFilesDriver.h"
#include "app/support/WindowFixtures.h"
#include "app/support/WindowTestMain.h"
#include "app/support/WindowUnderTest.h"
#include "batch/BatchPlan.h"
#include "cli/support/BatchFixtures.h"
#include "support/TestFiles.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QSet>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// A folder of what a user's folder holds: images of three formats, a
// stack, a cut-off TIFF, an image of one gray value (more classes than
// phases: warned) and a file that is no image.
const QStringList SeriesFiles{QStringLiteral("cells.tif"), QStringLiteral("grains.png"),
                              QStringLiteral("stack.tif"), QStringLiteral("corrupt.tif"),
                              QStringLiteral("pores.pgm"), QStringLiteral("notes.txt")};

// The folder is not created by the caller, and notes.txt stands last in SeriesFiles, so fixtures
// have already been made in the folder when the plain write comes. With blank.tif added at the end
// the folder holds seven files. Stops with false at the first file that cannot be made.
bool makeSeries(const QString& folder)
{
    for (const QString& name : SeriesFiles) {
        const bool made = name == QLatin1String("notes.txt")
            ? TestFiles::write(QDir(folder).filePath(name), "gain 1.5\n")
            : BatchFixtures::makeFixture(folder, name);
        if (!made)
            return false;
    }
    return WindowFixtures::write(WindowFixtures::flatImage(30, 20, 90),
                                 QDir(folder).filePath(QStringLiteral("blank.tif")));
}

// Every file of folder, hidden ones (temporaries) included, by name.
QMap<QString, QByteArray> filesOf(const QString& folder)
{
    // A QMap keeps its keys sorted, so the keys() of two folders can be compared directly whatever
    // order the files were written in. A folder that does not exist gives an empty map.
    QMap<QString, QByteArray> files;
    const QDir dir(folder);
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System))
        files.insert(name, TestFiles::readAll(dir.filePath(name)));
    return files;
}

// The paths of the files of folder that match pattern, as the dialog
// lists them.
QStringList matching(const QString& folder, const QString& pattern)
{
    QStringList paths;
    const QDir dir(folder);
    // The order matters: the caller pairs inputs[row] with row of the dialog's table, so this
    // sorting by name has to give the order of the rows. For "[cs]*.tif" the series gives
    // cells.tif, corrupt.tif, stack.tif.
    for (const QString& name : dir.entryList({pattern}, QDir::Files, QDir::Name))
        paths << dir.absoluteFilePath(name);
    return paths;
}

// The form as the command line's fixtures run: three classes, 3 x 3 loops.
void setFixtureParameters(WindowUnderTest& window)
{
    // The MPM loops set here must stay equal to the --mpm 3 that toolBatch passes with --auto, or
    // the two sides of the comparison run with different parameters.
    window.setLoops(3, 3);
    window.widget<QSpinBox>("m_NumClasses")->setValue(3);
}

// The command line's batch of inputs into outputFolder with the form of
// setFixtureParameters, or with Auto ticked: --auto and the form's MPM loops.
SegmentTool::Outcome toolBatch(const QString& folder, const QStringList& inputs,
                               const QStringList& arguments, const QString& outputFolder,
                               bool automatic)
{
    if (!automatic)
        return BatchFixtures::runBatch(folder, inputs, arguments, outputFolder);
    // Of the form's numbers just the MPM loops are passed on: capillarity, EM loops and the number
    // of classes are what Auto chooses for itself, so naming them here would no longer test the
    // same request.
    SegmentTool::Options options;
    options.workingDirectory = folder;
    return SegmentTool::run(
        QStringList{QStringLiteral("--auto"), QStringLiteral("--mpm"), QStringLiteral("3")}
            + arguments + inputs + QStringList{QStringLiteral("--output-dir"), outputFolder},
        options);
}

// The summary without its time: "7 files: 5 segmented, 2 failed".
QString withoutTime(const QString& summary)
{
    // The lines after the first are dropped, then everything from the last ", " on, which is where
    // the time stands. If there is no ", ", lastIndexOf gives -1 and left(-1) returns the line
    // whole.
    const QString first = summary.section(QLatin1Char('\n'), 0, 0);
    return first.left(first.lastIndexOf(QStringLiteral(", ")));
}

} // namespace

// Qt Test runs the private slots as tests and calls a slot named with _data first to get the rows
// of its namesake. The tests share no state: each one makes its own temporary folder, window and
// dialog.
class TestSegmentFiles final : public QObject
{
    Q_OBJECT

private slots:
    // The same inputs and parameters give byte-identical files and report,
    // the same failure reasons and the same totals as varnix-segment; with
    // Auto ticked, as varnix-segment --auto, whatever the form's classes
    // and loops.
    void equalsTheCommandLine_data()
    {
        QTest::addColumn<QString>("pattern");
        // A bare file name: the test puts "window-" or "tool-" before it, so both reports lie side
        // by side in one folder, and its ending tells both programs the format.
        QTest::addColumn<QString>("report");
        QTest::addColumn<bool>("automatic");
        QTest::newRow("TIFF files, CSV report") << "*.tif"
                                                << "classes.csv" << false;
        QTest::newRow("every file, JSON report") << "*"
                                                 << "classes.json" << false;
        // The pattern takes in cells.tif, corrupt.tif and stack.tif and leaves out blank.tif,
        // which is why the check of the Warned state is skipped for this row.
        QTest::newRow("auto, an image, a stack and a broken file") << "[cs]*.tif"
                                                                   << "classes.csv" << true;
    }
    void equalsTheCommandLine()
    {
        QFETCH(QString, pattern);
        QFETCH(QString, report);
        QFETCH(bool, automatic);
        QTemporaryDir dir;
        const QString images = dir.filePath(QStringLiteral("images"));
        QVERIFY(makeSeries(images));
        WindowUnderTest window;
        setFixtureParameters(window);
        // A field that Auto leaves aside may even be invalid.
        if (automatic)
            window.widget<QLineEdit>("m_Beta")->setText(QStringLiteral("abc"));
        SegmentFilesDriver batch(window);
        QVERIFY(batch.isShown());
        batch.widget<QCheckBox>("m_Auto")->setChecked(automatic);
        // Capillarity 5.5 and Constitution 0.1 are not set by this test, so they are what a new
        // window's form starts with. With Auto ticked the text must not show the "abc" typed
        // above, as that field plays no part in the run.
        QCOMPARE(batch.widget<QLabel>("m_ParametersText")->text(),
                 automatic ? QStringLiteral(
                     "Capillarity, EM loops and Number of classes chosen from each "
                     "image; Constitution 0.1, MPM loops 3 (the window's form)")
                           : QStringLiteral("Capillarity 5.5, Constitution 0.1, EM loops 3, MPM "
                                            "loops 3, Number of classes 3 (the window's form)"));
        batch.chooseFolder(images, pattern);
        // The output folder and the report lie beside images, not in it. The input folder thus
        // stays as it was, and the listing made for the tool after the window's batch finds the
        // same files.
        batch.chooseOutputFolder(dir.filePath(QStringLiteral("window")));
        batch.chooseReport(dir.filePath(QStringLiteral("window-") + report));
        QVERIFY(batch.segmentAndWait());

        const QStringList inputs = matching(images, pattern);
        const SegmentTool::Outcome tool =
            toolBatch(dir.path(), inputs,
                      {QStringLiteral("--report"), dir.filePath(QStringLiteral("tool-") + report)},
                      dir.filePath(QStringLiteral("tool")), automatic);
        // One failed file is enough for exit code 1, and corrupt.tif matches the pattern of every
        // row, so success here would mean that the broken file went unnoticed.
        QCOMPARE(tool.exitCode, 1);

        const QMap<QString, QByteArray> written = filesOf(dir.filePath(QStringLiteral("window")));
        // Two empty folders would also compare equal; this makes sure that results were written at
        // all.
        QVERIFY(written.contains(QStringLiteral("stack-segmented.tif")));
        const QMap<QString, QByteArray> byTool = filesOf(dir.filePath(QStringLiteral("tool")));
        // The names are compared before the contents, so the lookup in byTool below cannot miss
        // and return an empty array for a file the tool did not write.
        QCOMPARE(written.keys(), byTool.keys());
        for (auto file = written.cbegin(); file != written.cend(); ++file)
            QVERIFY2(file.value() == byTool.value(file.key()), qPrintable(file.key()));
        const QByteArray windowReport = TestFiles::readAll(
            dir.filePath(QStringLiteral("window-") + report));
        QVERIFY(!windowReport.isEmpty());
        // The two runs had different output folders and took different times, so byte equality
        // also demands that neither shows in a report.
        QCOMPARE(windowReport, TestFiles::readAll(dir.filePath(QStringLiteral("tool-") + report)));

        // Row by row, the failures the tool's lines tell; the lines of a
        // written file, its choices, are in the tip of its row.
        QCOMPARE(batch.rows(), int(inputs.size()));
        // Keeps the lines told about single files and drops the rest, such as the summary. The
        // loop below then takes out the lines that belong to written files, and what is left must
        // be the failures, in the order of the rows.
        QStringList toolLines = tool.errLinesBesidesWarnings().filter(
            QRegularExpression(QStringLiteral("^varnix-segment: ")));
        QStringList failures;
        int choices = 0;
        for (int row = 0; row < batch.rows(); ++row) {
            // The path is part of the lead, so a line is tied to its own file, and cutting the
            // lead off leaves the bare message that the dialog shows.
            const QString lead = QStringLiteral("varnix-segment: %1: ").arg(inputs[row]);
            if (batch.state(row) == QLatin1String("Failed"))
                failures << lead + batch.details(row);
            if (!batch.isWritten(row))
                continue;
            // filter returns a new list, so removing lines from toolLines inside the loop does not
            // disturb the iteration.
            for (const QString& line : toolLines.filter(lead)) {
                // The tip holds its text HTML-escaped, so the tool's plain line has to be escaped
                // before it is looked for; a quote or a "<" would otherwise never match.
                QVERIFY2(batch.detailsTip(row).contains(line.mid(lead.size()).toHtmlEscaped()),
                         qPrintable(line));
                toolLines.removeOne(line);
                ++choices;
            }
        }
        // With Auto, for example, five lines come in: one for cells.tif, three for the pages of
        // stack.tif and one for corrupt.tif. The first four are removed as choices, and the last
        // must equal the one failure collected.
        QCOMPARE(failures, toolLines);
        // One choice for the image, one for each page of the stack.
        QCOMPARE(choices, automatic ? 4 : 0);
        QCOMPARE(batch.state(batch.rowOf(QStringLiteral("corrupt.tif"))), QStringLiteral("Failed"));
        if (!automatic)
            QCOMPARE(batch.state(batch.rowOf(QStringLiteral("blank.tif"))),
                     QStringLiteral("Warned"));
        QCOMPARE(batch.state(batch.rowOf(QStringLiteral("cells.tif"))), QStringLiteral("Done"));
        QCOMPARE(batch.state(batch.rowOf(QStringLiteral("stack.tif"))), QStringLiteral("Done"));
        QVERIFY(batch.details(batch.rowOf(QStringLiteral("stack.tif")))
                    .contains(QStringLiteral("3 pages")));
        // The tool prints its summary as the last line. The time is cut from both sides because
        // two runs do not take equally long.
        QCOMPARE(withoutTime(batch.summary()), withoutTime(tool.errLinesBesidesWarnings().last()));
    }

    // Cancel in the middle: the files done stay and the report lists every
    // one of them, the running one leaves nothing behind, and the files
    // not started are told so.
    void cancelLeavesAConsistentFolderAndReport()
    {
        QTemporaryDir dir;
        const QString images = dir.filePath(QStringLiteral("images"));
        QVERIFY(QDir().mkpath(images));
        // The number is padded to two digits, frame-00 to frame-11, so that order by name is order
        // by number.
        for (int i = 0; i < 12; ++i)
            QVERIFY(WindowFixtures::write(
                WindowFixtures::noisyTwoRegionImage(512, 512),
                QDir(images).filePath(
                    QStringLiteral("frame-%1.tif").arg(i, 2, 10, QLatin1Char('0')))));
        WindowUnderTest window;
        // Many loops over large noisy images make the batch slow enough for Cancel to arrive while
        // files are still waiting.
        window.setLoops(20, 20);
        SegmentFilesDriver batch(window);
        QVERIFY(batch.isShown());
        batch.chooseFolder(images);
        const QString output = dir.filePath(QStringLiteral("out"));
        batch.chooseOutputFolder(output);
        const QString report = dir.filePath(QStringLiteral("report.csv"));
        batch.chooseReport(report);
        batch.startButton()->click();
        QVERIFY(batch.dialog()->isRunning());
        QCOMPARE(batch.startButton()->text(), QStringLiteral("Cancel"));
        // No events have been processed since the click, so no row has had the chance to leave
        // Waiting yet.
        QCOMPARE(batch.states().count(QStringLiteral("Waiting")), batch.rows());
        // The form may change; the batch and what it shows keep its own.
        const QString parameters = batch.widget<QLabel>("m_ParametersText")->text();
        window.setLoops(3, 3);
        // Asks for the parameters to be shown again in the middle of the run, when the form
        // already says 3 loops; the text must still tell the 20 the batch was started with.
        batch.dialog()->showParameters();
        QCOMPARE(batch.widget<QLabel>("m_ParametersText")->text(), parameters);
        QTRY_VERIFY_WITH_TIMEOUT(batch.states().contains(QStringLiteral("Running")), 30000);
        // A field that loses the focus (the run turns it off) keeps the list.
        emit batch.widget<QLineEdit>("m_InputFolder")->editingFinished();
        QVERIFY(batch.states().contains(QStringLiteral("Running")));
        // Two finished files give the folder and the report something to agree on, and with twelve
        // in all there is still work left to cancel.
        QTRY_VERIFY_WITH_TIMEOUT(batch.dialog()->finishedFiles() >= 2, 60000);
        batch.startButton()->click();
        QVERIFY(batch.waitUntilEnded());
        const QStringList ended = batch.states();
        // Leaving the pattern field after the end must not list the folder anew, which would wipe
        // the outcome of the batch from the rows.
        emit batch.widget<QLineEdit>("m_Pattern")->editingFinished();
        QCOMPARE(batch.states(), ended);

        QSet<QString> outputs;
        QSet<QString> reported;
        int notSegmented = 0;
        for (int row = 0; row < batch.rows(); ++row) {
            const QString input = QDir(images).filePath(batch.file(row));
            if (batch.state(row) == QLatin1String("Not segmented")) {
                ++notSegmented;
                continue;
            }
            // A row is either not segmented or written. The file that was running at the cancel
            // may therefore end in either state, but not as a failure and not as still running.
            QVERIFY2(batch.isWritten(row), qPrintable(batch.state(row)));
            outputs.insert(QFileInfo(BatchPlan::outputFor(input, output)).fileName());
            reported.insert(input);
        }
        QVERIFY(outputs.size() >= 2);
        // Without this the test could pass on a batch that had finished before the cancel took
        // effect.
        QVERIFY(notSegmented > 0);
        // Nothing else in the folder: no temporary, no part of a result.
        const QStringList written = filesOf(output).keys();
        // filesOf lists hidden files too, so a leftover temporary makes the sets differ just as a
        // missing result does.
        QCOMPARE(QSet<QString>(written.cbegin(), written.cend()), outputs);
        // A file has several rows in the report, one for each class, so a set is used to reduce
        // them to one entry per file before comparing.
        QSet<QString> listed;
        for (const QVariantMap& row : BatchFixtures::readReport(report))
            listed.insert(row.value(QStringLiteral("file")).toString());
        QCOMPARE(listed, reported);
        QVERIFY2(batch.summary().contains(QStringLiteral("%1 not segmented").arg(notSegmented)),
                 qPrintable(batch.summary()));
        QCOMPARE(batch.startButton()->text(), QStringLiteral("Segment Files"));
    }

    // A second batch into the same folder keeps the first one's results,
    // saying so in the window's words, or replaces them when asked.
    void secondBatchKeepsOrReplaces_data()
    {
        QTest::addColumn<bool>("replace");
        QTest::newRow("kept") << false;
        QTest::newRow("replaced") << true;
    }
    void secondBatchKeepsOrReplaces()
    {
        QFETCH(bool, replace);
        QTemporaryDir dir;
        const QString images = dir.filePath(QStringLiteral("images"));
        for (const QString& name : {QStringLiteral("a.tif"), QStringLiteral("b.png")})
            QVERIFY(BatchFixtures::makeFixture(images, name));
        WindowUnderTest window;
        setFixtureParameters(window);
        SegmentFilesDriver batch(window);
        QVERIFY(batch.isShown());
        batch.chooseFolder(images, QStringLiteral("*"));
        // No output folder is chosen in this test: the results go to "segmented" inside the folder
        // of the images, which is where they are looked for.
        const QString output = QDir(images).filePath(QStringLiteral("segmented"));
        const QString report = dir.filePath(QStringLiteral("first.csv"));
        batch.chooseReport(report);
        QVERIFY(batch.segmentAndWait());
        const QMap<QString, QByteArray> first = filesOf(output);
        const QByteArray firstReport = TestFiles::readAll(report);
        QCOMPARE(first.size(), 2);

        // The results change with the weight, so a replaced file shows.
        window.widget<QLineEdit>("m_Beta")->setText(QStringLiteral("0.5"));
        batch.widget<QCheckBox>("m_Overwrite")->setChecked(replace);
        // An existing report without the replace box ticked is refused before anything runs, so
        // the batch would never reach the files whose failures are to be checked. When replacing,
        // the same report path is used again.
        if (!replace)
            batch.chooseReport(dir.filePath(QStringLiteral("second.csv")));
        // The dialog has been open since before the weight changed, so this run also relies on the
        // form being read at the start of a batch rather than when the dialog opened.
        QVERIFY(batch.segmentAndWait());
        for (int row = 0; row < batch.rows(); ++row) {
            if (replace) {
                QCOMPARE(batch.state(row), QStringLiteral("Done"));
                continue;
            }
            QCOMPARE(batch.state(row), QStringLiteral("Failed"));
            QVERIFY2(batch.details(row).endsWith(QStringLiteral(
                         "(\"Replace existing results and report\" replaces the file)")),
                     qPrintable(batch.details(row)));
        }
        // Kept results must equal the snapshot byte for byte, and replaced ones must differ from
        // it; comparing with !replace covers both rows in one line.
        QCOMPARE(filesOf(output) == first, !replace);
        QCOMPARE(TestFiles::readAll(report) == firstReport, !replace);
        // Two files of three classes make 6 rows. A replaced report that had been appended to
        // would have 12.
        QCOMPARE(BatchFixtures::readReport(report).size(), 6);
    }

    // A request that cannot run says why and writes nothing.
    void refusedBeforeRunning_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("report");
        QTest::addColumn<bool>("replace");
        QTest::addColumn<QString>("beta");
        // {images} and {base} stand for the folders of the test.
        QTest::addColumn<QString>("expected");
        // Takes the values in the order of the columns above, which is the order in which Qt Test
        // stores them; a column added there needs its value at the same place here.
        const auto row = [](const char* name, const char* pattern, const char* folder,
                            const char* output, const char* report, bool replace, const char* beta,
                            const char* expected) {
            QTest::newRow(name) << QString::fromUtf8(pattern) << QString::fromUtf8(folder)
                                << QString::fromUtf8(output) << QString::fromUtf8(report) << replace
                                << QString::fromUtf8(beta) << QString::fromUtf8(expected);
        };
        row("no folder", "*.tif", "", "out", "", false, "5.5", "Choose the folder of the images");
        row("no such folder", "*.tif", "missing", "out", "", false, "5.5",
            "There is no folder {base}/missing");
        row("nothing matches", "*.xyz", "images", "out", "", false, "5.5",
            "No file in {images} matches *.xyz");
        row("no output folder", "*.tif", "images", "", "", false, "5.5",
            "Choose the output folder");
        row("report neither CSV nor JSON", "*.tif", "images", "out", "{base}/report.txt", false,
            "5.5", "The report {base}/report.txt does not end in .csv or .json");
        row("report that exists", "*.tif", "images", "out", "{base}/old.csv", false, "5.5",
            "The report {base}/old.csv exists: tick \"Replace existing results and report\" to "
            "replace it, or choose another name");
        row("weight that is no number", "*.tif", "images", "out", "", false, "abc",
            "Cannot segment: Capillarity (beta) must be a finite number from 0 to 50, got "
            "\"abc\"");
        // Needs both unusual settings: "*" makes data.csv an input, and the replace box is ticked
        // so that the refusal for an existing report does not come first and hide this one.
        row("report that is an input", "*", "images", "out", "{images}/data.csv", true, "5.5",
            "Cannot segment: the report \"{images}/data.csv\" is the same file as the input "
            "\"{images}/data.csv\": writing it would replace the input");
        row("output folder that is a file", "*.tif", "images", "blocker", "", false, "5.5",
            "Cannot segment: {base}/blocker: is not a folder");
    }
    void refusedBeforeRunning()
    {
        QFETCH(QString, pattern);
        QFETCH(QString, folder);
        QFETCH(QString, output);
        QFETCH(QString, report);
        QFETCH(bool, replace);
        QFETCH(QString, beta);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        const QString images = dir.filePath(QStringLiteral("images"));
        QVERIFY(BatchFixtures::makeFixture(images, QStringLiteral("cells.tif")));
        QVERIFY(TestFiles::write(QDir(images).filePath(QStringLiteral("data.csv")), "x\n"));
        QVERIFY(TestFiles::write(dir.filePath(QStringLiteral("blocker")), "a file\n"));
        QVERIFY(TestFiles::write(dir.filePath(QStringLiteral("old.csv")), "file,page\n"));
        // Takes the text by value because QString::replace changes the string it is called on.
        // Temporary paths differ from run to run, so the rows can name them just by placeholder.
        const auto fill = [&](QString text) {
            return text.replace(QStringLiteral("{images}"), images)
                .replace(QStringLiteral("{base}"), dir.path());
        };
        WindowUnderTest window;
        window.widget<QLineEdit>("m_Beta")->setText(beta);
        SegmentFilesDriver batch(window);
        QVERIFY(batch.isShown());
        if (!folder.isEmpty())
            batch.chooseFolder(dir.filePath(folder), pattern);
        // Comes after the folder is chosen and writes the field even when the row's value is
        // empty. A chosen folder alone is enough to give an output folder, so the "no output
        // folder" row has to clear it explicitly.
        batch.widget<QLineEdit>("m_OutputFolder")
            ->setText(output.isEmpty() ? QString() : dir.filePath(output));
        batch.widget<QLineEdit>("m_ReportPath")->setText(fill(report));
        batch.widget<QCheckBox>("m_Overwrite")->setChecked(replace);

        batch.startButton()->click();
        // Checked right after the click with no waiting: a refusal has to be decided within the
        // click itself, before a batch is started.
        QVERIFY(!batch.dialog()->isRunning());
        QCOMPARE(batch.summary(), fill(expected));
        QCOMPARE(batch.startButton()->text(), QStringLiteral("Segment Files"));
        // Even an empty output folder would count as something written, so a refused request must
        // not create it.
        QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("out"))));
        QCOMPARE(TestFiles::readAll(dir.filePath(QStringLiteral("old.csv"))),
                 QByteArray("file,page\n"));
        // Matters most in the row that names this file as the report with replacing allowed, where
        // writing the report would destroy an input.
        QCOMPARE(TestFiles::readAll(QDir(images).filePath(QStringLiteral("data.csv"))),
                 QByteArray("x\n"));
    }
};

// The class with Q_OBJECT is defined in a .cpp file, so the code moc generates for it has to be
// included below, after the full definition.
VARNIX_WINDOW_TEST_MAIN(TestSegmentFiles)
#include "tst_segmentfiles.moc"
