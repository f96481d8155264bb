/*
 * Runs varnix-segment on folders of made images and checks the exit code, the lines on standard
 * error, the reports and the files left behind. The tests make their inputs in a temporary folder,
 * start the batch there and then compare what it left with a reference, which is either a run of
 * the one-input form or a second batch with another job count. Most runs go through runBatch() or
 * runIn(), which wait for the tool to end; the test of two batches at once starts its own
 * processes instead. The order of inputs matters throughout, since failures and rows are expected
 * in that order.
 */
#include "batch/BatchPlan.h"
#include "cli/support/BatchFixtures.h"
#include "support/TestFiles.h"

#include <QtTest>

using namespace BatchFixtures;
using SegmentTool::Outcome;

// Batches of files: outputs, refusals, failures, files at once, progress.
class TestSegmentBatch final : public QObject
{
    Q_OBJECT

private slots:
    // Batches of files: the outputs written (output -> input), each as the
    // one-input form writes it for its input; every other file of the
    // output folder as it was; one failure line per input that failed,
    // naming the file at fault.
    void batchCases_data()
    {
        using Written = QMap<QString, QString>;
        QTest::addColumn<QStringList>("inputs");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("existing");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<Written>("written");
        QTest::addColumn<QStringList>("failures");

        const QString good = QStringLiteral("good.tif");
        const QString other = QStringLiteral("other.png");
        const QString goodOut = QStringLiteral("out/good-segmented.tif");
        const QString otherOut = QStringLiteral("out/other-segmented.png");
        // The corrupt file stands between the good ones, so the batch has to carry on after a
        // failure to write the last output. One failed input is enough for exit code 1.
        QTest::newRow("two good, one corrupt")
            << QStringList{good, QStringLiteral("corrupt.tif"), other} << QStringList()
            << QStringList() << 1 << Written{{goodOut, good}, {otherOut, other}}
            << QStringList{QStringLiteral("corrupt.tif: ")};
        // goodOut is left out of the written files, so batchCases() expects it to keep its old
        // bytes while the other input is still segmented.
        QTest::newRow("existing output kept")
            << QStringList{good, other} << QStringList() << QStringList{goodOut} << 1
            << Written{{otherOut, other}}
            << QStringList{QStringLiteral("out/good-segmented.tif: exists; good.tif is not "
                                          "segmented (--overwrite replaces the file)")};
        QTest::newRow("existing output replaced")
            << QStringList{good, other} << QStringList{QStringLiteral("--overwrite")}
            << QStringList{goodOut} << 0 << Written{{goodOut, good}, {otherOut, other}}
            << QStringList();
        // JPEG would alter the gray values of a result, so the output takes another suffix than
        // its input.
        QTest::newRow("lossy input written as TIFF")
            << QStringList{QStringLiteral("photo.jpg")} << QStringList() << QStringList() << 0
            << Written{{QStringLiteral("out/photo-segmented.tif"), QStringLiteral("photo.jpg")}}
            << QStringList();
        // Both inputs lead to out/good-segmented.tif. The first one listed gets the name, the
        // second is refused, and the reference run on good.tif shows whose result the file holds.
        QTest::newRow("two inputs, one output name")
            << QStringList{good, QStringLiteral("sub/good.tif")} << QStringList() << QStringList()
            << 1 << Written{{goodOut, good}}
            << QStringList{QStringLiteral("sub/good.tif: not segmented: its output "
                                          "out/good-segmented.tif is also the output of good.tif")};
        // The output of good.tif would be out/good-segmented.tif, the second input, so it is
        // refused even with --overwrite. The second input is segmented as usual and gains the
        // suffix twice.
        QTest::newRow("an output that is an input")
            << QStringList{good, goodOut} << QStringList{QStringLiteral("--overwrite")}
            << QStringList() << 1
            << Written{{QStringLiteral("out/good-segmented-segmented.tif"), goodOut}}
            << QStringList{QStringLiteral("good.tif: not segmented: its output would replace the "
                                          "input out/good-segmented.tif")};
        // Only the stack has a third page. The same arguments go to the reference run, which
        // therefore picks page 3 as well.
        QTest::newRow("a page the file lacks")
            << QStringList{good, QStringLiteral("stack.tif")}
            << QStringList{QStringLiteral("--pages"), QStringLiteral("3")} << QStringList() << 1
            << Written{{QStringLiteral("out/stack-segmented.tif"), QStringLiteral("stack.tif")}}
            << QStringList{QStringLiteral("good.tif: has no page 3 (it has 1 page)")};
    }

    void batchCases()
    {
        using Written = QMap<QString, QString>;
        QFETCH(QStringList, inputs);
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, existing);
        QFETCH(int, exitCode);
        // The alias is needed here: the comma in QMap<QString, QString> would split the macro's
        // arguments.
        QFETCH(Written, written);
        QFETCH(QStringList, failures);
        QTemporaryDir dir;
        for (const QString& input : inputs)
            QVERIFY(makeFixture(dir.path(), input));
        // This also succeeds when a fixture such as out/good-segmented.tif has already made the
        // folder.
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("out")));
        // The text is no image, so a file that the batch replaced cannot be mistaken for one that
        // it kept.
        for (const QString& file : existing)
            QVERIFY(TestFiles::write(dir.filePath(file), "precious"));
        const QDir out(dir.filePath(QStringLiteral("out")));
        // Taken after the fixtures and existing files are in place and before the run. The keys
        // start with out/ like those of the written files, so the two can be compared.
        QMap<QString, QByteArray> before;
        for (const QString& file : out.entryList(QDir::Files))
            before.insert(QStringLiteral("out/") + file, TestFiles::readAll(out.filePath(file)));

        const Outcome outcome = runBatch(dir.path(), inputs, arguments);
        QCOMPARE(outcome.exitCode, exitCode);
        const QStringList lines = failureLines(outcome);
        // Compared first, because a failed QCOMPARE leaves the function and so keeps lines[i]
        // below within range.
        QCOMPARE(lines.size(), failures.size());
        // Only the start of each line is compared, which leaves the reason for corrupt.tif open.
        for (qsizetype i = 0; i < failures.size(); ++i)
            QVERIFY2(lines[i].startsWith(QStringLiteral("varnix-segment: ") + failures[i]),
                     qPrintable(lines[i]));

        // The folder should hold the written files and those that were there before. A file in
        // both groups was replaced, so it is not checked for its old bytes and is not listed
        // twice.
        QStringList expected = written.keys();
        for (auto file = before.cbegin(); file != before.cend(); ++file) {
            if (!written.contains(file.key())) {
                QCOMPARE(TestFiles::readAll(dir.filePath(file.key())), file.value());
                expected << file.key();
            }
        }
        // Files kept from before were added at the end, while entryList() sorts by name. With an
        // existing output kept, other-segmented.png would otherwise come before
        // good-segmented.tif.
        expected.sort();
        QStringList present;
        // Hidden files are listed too, so a temporary file left under a dotted name would show up
        // as an extra entry.
        for (const QString& file : out.entryList(QDir::Files | QDir::Hidden))
            present << QStringLiteral("out/") + file;
        QCOMPARE(present, expected);
        for (auto file = written.cbegin(); file != written.cend(); ++file) {
            const QList<QByteArray> pages = SegmentTool::grayPages(dir.filePath(file.key()));
            // singleRun() gives an empty list when it fails, so without this check two failures
            // would compare as equal.
            QVERIFY2(!pages.isEmpty(), qPrintable(file.key()));
            // Gray pages are compared, not file bytes, because the reference is written as TIFF
            // even where the batch wrote a PNG.
            QCOMPARE(pages, singleRun(dir.path(), file.value(), arguments));
        }
    }

    // A folder or report that cannot be written stops the batch before
    // its first image, rather than after hours of work.
    void unusableDestinationsStopEarly_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("failure");
        // The input itself serves as the output folder, so the path exists but is a file.
        QTest::newRow("output folder is a file")
            << QStringList{QStringLiteral("--output-dir"), QStringLiteral("good.tif")}
            << QStringLiteral("varnix-segment: good.tif: is not a folder");
        QTest::newRow("report folder missing")
            << QStringList{QStringLiteral("--output-dir"), QStringLiteral("out"),
                           QStringLiteral("--report"), QStringLiteral("no/such/report.csv")}
            << QStringLiteral("varnix-segment: no/such/report.csv: cannot write the report: its "
                              "folder does not exist");
    }

    void unusableDestinationsStopEarly()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, failure);
        QTemporaryDir dir;
        QVERIFY(makeFixture(dir.path(), QStringLiteral("good.tif")));
        // runIn() is used because the arguments already name the output folder. QFETCH made a
        // local copy, so appending to it does not change the test data.
        const Outcome outcome = runIn(dir.path(), arguments << QStringLiteral("good.tif"));
        QCOMPARE(outcome.exitCode, 1);
        // All of standard error is compared, so a progress line for an image would fail the test
        // as well.
        QCOMPARE(outcome.errLines(), QStringList{failure});
        QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("out/good-segmented.tif"))));
    }

    // Files run at once give the files, rows and failures of one at a time,
    // in the same order, though the stack ahead finishes after the files
    // behind it; the particle table too, in an output folder that the
    // batch makes.
    void jobsGiveTheSameResults()
    {
        QTemporaryDir dir;
        // The stack comes first because its three pages take longest: with two jobs, the files
        // behind it are done before it and their rows have to wait. The corrupt file in the middle
        // must leave no gap in the order.
        const QStringList inputs{QStringLiteral("stack.tif"), QStringLiteral("good.tif"),
                                 QStringLiteral("corrupt.tif"), QStringLiteral("other.png"),
                                 QStringLiteral("photo.jpg")};
        for (const QString& input : inputs)
            QVERIFY(makeFixture(dir.path(), input));
        QList<QMap<QString, QByteArray>> results;
        for (const char* jobs : {"1", "2"}) {
            const QString folder = QStringLiteral("out-%1").arg(QLatin1String(jobs));
            // Each job count has its own folder and report, so neither run meets the files of the
            // other. --quiet is needed because progress lines name the folder and the seconds
            // taken, which would differ between runs.
            const Outcome outcome =
                runBatch(dir.path(), inputs,
                         {QStringLiteral("--quiet"), QStringLiteral("--jobs"), QLatin1String(jobs),
                          QStringLiteral("--report"), folder + QStringLiteral(".csv"),
                          QStringLiteral("--objects"), folder + QStringLiteral("/particles.json")},
                         folder);
            // The corrupt input alone makes this 1.
            QCOMPARE(outcome.exitCode, 1);
            QStringList particleRows;
            for (const QVariantMap& row :
                 readReport(dir.filePath(folder + QStringLiteral("/particles.json"))))
                particleRows << QStringLiteral("%1 %2 %3")
                                    .arg(row.value("file").toString(), row.value("page").toString(),
                                         row.value("class").toString());
            // One row for each class of each page, in the order of the inputs: "stack.tif 1 0",
            // "stack.tif 1 1" and so on. That makes 9 rows for the stack and 3 for each of the
            // other three files, 18 in all, and none for corrupt.tif.
            QStringList expectedRows;
            for (const auto& [input, pages] :
                 {std::pair{"stack.tif", 3}, std::pair{"good.tif", 1}, std::pair{"other.png", 1},
                  std::pair{"photo.jpg", 1}})
                for (int page = 1; page <= pages; ++page)
                    for (int c = 0; c < 3; ++c)
                        expectedRows << QStringLiteral("%1 %2 %3")
                                            .arg(QLatin1String(input))
                                            .arg(page)
                                            .arg(c);
            QCOMPARE(particleRows, expectedRows);
            // Standard error and the report lie outside the output folder, so they are added under
            // names of their own to be compared along with the files.
            QMap<QString, QByteArray> files{{QStringLiteral("stderr"), outcome.err},
                                            {QStringLiteral("report"),
                                             TestFiles::readAll(dir.filePath(folder + ".csv"))}};
            const QDir out(dir.filePath(folder));
            for (const QString& file : out.entryList(QDir::Files | QDir::Hidden))
                files.insert(file, TestFiles::readAll(out.filePath(file)));
            results << files;
        }
        // Standard error and the report, four segmented images, and the particle table.
        QCOMPARE(results[0].size(), 2 + 4 + 1);
        // QMap keeps its keys sorted, so the lists are equal when both runs left the same file
        // names. Checking this first means that the loop below covers the files of both.
        QCOMPARE(results[1].keys(), results[0].keys());
        // QVERIFY2 names the file that differs instead of printing its bytes.
        for (auto file = results[0].cbegin(); file != results[0].cend(); ++file)
            QVERIFY2(results[1].value(file.key()) == file.value(), qPrintable(file.key()));
    }

    // Away from a terminal: a line per finished file and a summary; with
    // --quiet only the failures and the warnings of doubtful results (six
    // classes on three phases leave classes empty), which a careful user
    // wants to see whatever else is left out.
    void progressLines_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<bool>("warns");
        // The expected lines are regular expressions. The reason is left open, but it must not be
        // empty.
        const QString failure = QStringLiteral("varnix-segment: corrupt.tif: .+");
        // The lines come in the order of the inputs, with the failure in its place between the two
        // files and the summary last.
        QTest::newRow("default")
            << QStringList()
            << QStringList{QStringLiteral(
                               "good.tif -> out/good-segmented.tif \\(1 page, [0-9.]+ s\\)"),
                           failure,
                           QStringLiteral(
                               "stack.tif -> out/stack-segmented.tif \\(3 pages, [0-9.]+ s\\)"),
                           QStringLiteral("3 files: 2 segmented, 1 failed, [0-9.]+ s")}
            << false;
        QTest::newRow("--quiet") << QStringList{QStringLiteral("--quiet")} << QStringList{failure}
                                 << false;
        // This count follows the --classes 3 that runIn() puts first, so the test also needs the
        // later value to win.
        QTest::newRow("--quiet, doubtful results")
            << QStringList{QStringLiteral("--quiet"), QStringLiteral("--classes=6")}
            << QStringList{failure} << true;
    }

    void progressLines()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, expected);
        QFETCH(bool, warns);
        QTemporaryDir dir;
        const QStringList inputs{QStringLiteral("good.tif"), QStringLiteral("corrupt.tif"),
                                 QStringLiteral("stack.tif")};
        for (const QString& input : inputs)
            QVERIFY(makeFixture(dir.path(), input));
        const Outcome outcome = runBatch(dir.path(), inputs, arguments);
        QCOMPARE(outcome.exitCode, 1);
        // A carriage return would mean a progress line redrawn in place. Standard error is a pipe
        // here, not a terminal.
        QVERIFY(!outcome.err.contains('\r'));
        const QStringList lines = outcome.errLinesBesidesWarnings();
        QCOMPARE(lines.size(), expected.size());
        // The anchors make the pattern cover the whole line, so extra text before or after it
        // fails.
        for (qsizetype i = 0; i < lines.size(); ++i)
            QVERIFY2(QRegularExpression(QStringLiteral("^") + expected[i] + QStringLiteral("$"))
                         .match(lines[i])
                         .hasMatch(),
                     qPrintable(lines[i]));
        // The full list is longer only if warnings were taken out of it, which is what the warns
        // column states.
        QCOMPARE(outcome.errLines().size() > lines.size(), warns);
    }

    // Two batches with other parameters into one folder at once, without
    // --overwrite: whichever finishes a file first keeps it, the other
    // reports it as existing and never replaces it. So every result is the
    // one of the batch that says it segmented it, each file is segmented
    // once, and each report lists what its batch wrote.
    void twoBatchesIntoOneFolderNeverReplaceEachOther()
    {
        QTemporaryDir dir;
        QStringList inputs;
        for (int i = 0; i < 24; ++i) {
            inputs << QStringLiteral("cell%1.tif").arg(i);
            QVERIFY(makeFixture(dir.path(), inputs.last()));
        }
        // The batches differ only in beta, so that a file can be traced to the batch that made it
        // wherever the two results differ.
        const QList<QStringList> parameters{{QStringLiteral("--beta=5.5")},
                                            {QStringLiteral("--beta=2")}};
        QList<QProcess*> runs;
        for (int b = 0; b < 2; ++b) {
            // The test object owns the process, so it is still deleted if a check below leaves the
            // function early.
            auto* run = new QProcess(this);
            run->setWorkingDirectory(dir.path());
            // start() returns at once, which lets both batches run side by side;
            // SegmentTool::run() would wait for the first to end. The loops and classes that
            // runIn() adds elsewhere have to be spelled out here.
            run->start(QStringLiteral(VARNIX_BIN_DIR "/varnix-segment"),
                       parameters[b]
                           + QStringList{QStringLiteral("--em=3"), QStringLiteral("--mpm=3"),
                                         QStringLiteral("--classes=3"), QStringLiteral("--quiet"),
                                         QStringLiteral("--jobs=2"),
                                         QStringLiteral("--report=r%1.csv").arg(b)}
                           + inputs
                           + QStringList{QStringLiteral("--output-dir"), QStringLiteral("out")});
            runs << run;
        }
        QSet<QString> claimed[2];
        for (int b = 0; b < 2; ++b) {
            // Waiting for the first batch does not hold up the second, which runs on in the
            // meantime.
            QVERIFY(runs[b]->waitForFinished(120000));
            // A report has several rows for a file, one for each class, and the set reduces them
            // to one name.
            for (const QVariantMap& row :
                 readReport(dir.filePath(QStringLiteral("r%1.csv").arg(b))))
                claimed[b].insert(row.value("file").toString());
            // Matches the refusal "out/...: exists; ... is not segmented", the only failure
            // expected here.
            const QStringList refused = QString::fromLocal8Bit(runs[b]->readAllStandardError())
                                            .split(QLatin1Char('\n'), Qt::SkipEmptyParts)
                                            .filter(QStringLiteral(" is not segmented"));
            // Each input is either in the report or refused: with 14 files claimed, 10 must be
            // refused. The exit code is 0 only for a batch that got all 24.
            QCOMPARE(refused.size(), inputs.size() - claimed[b].size());
            QCOMPARE(runs[b]->exitCode(), claimed[b].size() == inputs.size() ? 0 : 1);
            delete runs[b];
        }
        // The sum and the union are both needed. A file claimed by both batches would leave the
        // union at 24 names but raise the sum to 25, and a file claimed by neither would be
        // missing from the union.
        QCOMPARE(claimed[0].size() + claimed[1].size(), inputs.size());
        QCOMPARE(claimed[0] + claimed[1], QSet<QString>(inputs.cbegin(), inputs.cend()));
        for (const QString& input : inputs) {
            // The checks above make sure that exactly one batch claimed the file, so not being in
            // the first set means the second.
            const int b = claimed[0].contains(input) ? 0 : 1;
            // The file is compared with a run of its own under the beta of the batch that claimed
            // it. The class count comes from the parameters that runIn() adds.
            QCOMPARE(
                SegmentTool::grayPages(dir.filePath(BatchPlan::outputFor(input, "out"))),
                singleRun(dir.path(), input,
                          parameters[b]
                              + QStringList{QStringLiteral("--em=3"), QStringLiteral("--mpm=3")}));
        }
        // One file for each input and no more, hidden ones included, so the batch that lost a file
        // must not leave a partial result behind.
        QCOMPARE(
            QDir(dir.filePath(QStringLiteral("out"))).entryList(QDir::Files | QDir::Hidden).size(),
            inputs.size());
    }
};

// QImage, which the fixtures use, works without a GUI application, so these tests need no display
// either.
QTEST_GUILESS_MAIN(TestSegmentBatch)
#include "tst_segmentbatch.moc"
