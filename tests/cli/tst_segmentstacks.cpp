/*
 * Runs the segmentation tool on small fixture images and checks the result pages, the progress and
 * warning lines, and the report rows. Three of the tests take their expectation from the tool
 * itself: each wanted page is also segmented as a file of its own, and the stack's result must
 * match it. The report test instead recounts pixels and gray ranges from the input and output
 * images. The _data slots fill the table whose columns the slot of the same name fetches, once per
 * row. Each row works in its own temporary folder.
 */
#include "cli/support/BatchFixtures.h"

#include <QtTest>

using namespace BatchFixtures;
using SegmentTool::Outcome;

// Multi-page stacks, page by page, and the per-class report.
class TestSegmentStacks final : public QObject
{
    Q_OBJECT

private slots:
    // Each page of a stack is segmented by a run of its own: the result's
    // pages are, byte for byte, what each page gives as a file of its own.
    void stackPagesEqualSinglePageRuns_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QList<int>>("pages");
        QTest::newRow("every page") << QStringList() << QList<int>{1, 2, 3};
        QTest::newRow("--pages 2")
            << QStringList{QStringLiteral("--pages"), QStringLiteral("2")} << QList<int>{2};
        // Out of file order on purpose: the result must hold page 3 first, then page 1.
        QTest::newRow("--pages 3,1")
            << QStringList{QStringLiteral("--pages"), QStringLiteral("3,1")} << QList<int>{3, 1};
        QTest::newRow("--pages 2-3")
            << QStringList{QStringLiteral("--pages"), QStringLiteral("2-3")} << QList<int>{2, 3};
    }

    // The expected pages are gathered in the order of the pages column, not in file order, so the
    // final comparison checks order as well as content.
    void stackPagesEqualSinglePageRuns()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QList<int>, pages);
        // Removed with all its files when the function returns, also when a failed check returns
        // early.
        QTemporaryDir dir;
        QVERIFY(makeFixture(dir.path(), QStringLiteral("stack.tif")));
        QList<QByteArray> expected;
        for (const int page : pages) {
            // The comparison rests on the fixtures: pageK.tif has to hold the same image as page K
            // of stack.tif.
            const QString file = QStringLiteral("page%1.tif").arg(page);
            QVERIFY(makeFixture(dir.path(), file));
            expected += singleRun(dir.path(), file);
        }
        QCOMPARE(expected.size(), pages.size());

        // With --quiet a clean run prints nothing, so standard error can be compared with an empty
        // array as a whole.
        const Outcome outcome = runBatch(dir.path(), {QStringLiteral("stack.tif")},
                                         arguments << QStringLiteral("--quiet"));
        QCOMPARE(outcome.exitCode, 0);
        QCOMPARE(outcome.err, QByteArray());
        QCOMPARE(SegmentTool::grayPages(dir.filePath(QStringLiteral("out/stack-segmented.tif"))),
                 expected);
    }

    // The one-input form takes stacks too: every page, or those of
    // --pages, into OUTPUT, which must then be a TIFF file; its progress
    // names the page.
    void oneInputFormWithAStack_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("output");
        QTest::addColumn<QList<int>>("pages");
        QTest::addColumn<QString>("failure");
        QTest::newRow("every page to TIFF")
            << QStringList() << QStringLiteral("out.tif") << QList<int>{1, 2, 3} << QString();
        // PNG is accepted here although the input has three pages: what counts is the number of
        // pages in the result, which is one.
        QTest::newRow("one page to PNG")
            << QStringList{QStringLiteral("--pages"), QStringLiteral("2")}
            << QStringLiteral("out.png") << QList<int>{2} << QString();
        // The pages list stays empty because this row ends in the failure branch, which never
        // reads it.
        QTest::newRow("every page to PNG")
            << QStringList() << QStringLiteral("out.png") << QList<int>()
            << QStringLiteral("varnix-segment: out.png: cannot write image: a result of 3 pages is "
                              "written only as TIFF (.tif, .tiff)");
    }

    void oneInputFormWithAStack()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, output);
        QFETCH(QList<int>, pages);
        QFETCH(QString, failure);
        QTemporaryDir dir;
        QVERIFY(makeFixture(dir.path(), QStringLiteral("stack.tif")));
        const Outcome outcome = runIn(dir.path(),
                                      arguments + QStringList{QStringLiteral("stack.tif"), output});
        // A refused run must say so in exactly one line and leave no output file behind.
        if (!failure.isEmpty()) {
            QCOMPARE(outcome.exitCode, 1);
            QCOMPARE(outcome.errLines(), QStringList{failure});
            QVERIFY(!QFileInfo::exists(dir.filePath(output)));
            return;
        }
        QCOMPARE(outcome.exitCode, 0);
        QList<QByteArray> expected;
        QStringList progress;
        // The single runs give the expected pages and, alongside, the two progress lines expected
        // for each page, in the order the pages are taken.
        for (qsizetype i = 0; i < pages.size(); ++i) {
            const QString file = QStringLiteral("page%1.tif").arg(pages[i]);
            QVERIFY(makeFixture(dir.path(), file));
            expected += singleRun(dir.path(), file);
            // The page is named only when several are segmented. For pages 1, 2, 3 the second
            // label is "Segmenting page 2 (2 of 3)"; for --pages 2 alone it is plain "Segmenting",
            // even though the file has three pages.
            const QString label = pages.size() > 1 ? QStringLiteral("Segmenting page %1 (%2 of %3)")
                                                         .arg(pages[i])
                                                         .arg(i + 1)
                                                         .arg(pages.size())
                                                   : QStringLiteral("Segmenting");
            progress << label + QStringLiteral(": 0%") << label + QStringLiteral(": 100%");
        }
        QCOMPARE(SegmentTool::grayPages(dir.filePath(output)), expected);
        // Steps in between depend on the run, so only the first and last line of each page are
        // kept. The pattern needs the number right after the colon and space: ": 100%" matches, ":
        // 10%" does not.
        const QStringList lines = outcome.errLines().filter(
            QRegularExpression(QStringLiteral(": (0|100)%$")));
        QCOMPARE(lines, progress);
    }

    // What is said of one page of a file of several begins with "page k: "
    // (k from 1 in the file, whichever pages are taken); nothing is put
    // before what is said of a file of one page. The text after it is what
    // the page gives as a file of its own.
    void warningsCarryTheirPage_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QList<int>>("pages");
        QTest::addColumn<bool>("prefixed");
        QTest::newRow("1-page file")
            << QStringLiteral("page2.tif") << QStringList() << QList<int>{2} << false;
        // One page is taken, yet the prefix is expected: it depends on how many pages the file
        // has, not on how many are segmented.
        QTest::newRow("3-page file, --pages 2")
            << QStringLiteral("stack.tif")
            << QStringList{QStringLiteral("--pages"), QStringLiteral("2")} << QList<int>{2} << true;
        QTest::newRow("3-page file, --pages 3,1")
            << QStringLiteral("stack.tif")
            << QStringList{QStringLiteral("--pages"), QStringLiteral("3,1")} << QList<int>{3, 1}
            << true;
    }

    // Expected lines are made from those of the single runs by exchanging the lead:
    // "varnix-segment: warning: page3.tif: Class..." becomes "varnix-segment: warning: stack.tif:
    // page 3: Class...".
    void warningsCarryTheirPage()
    {
        QFETCH(QString, input);
        QFETCH(QStringList, arguments);
        QFETCH(QList<int>, pages);
        QFETCH(bool, prefixed);
        // More classes than the fixtures have phases: every page warns.
        const QStringList classes{QStringLiteral("--classes"), QStringLiteral("6")};
        QTemporaryDir dir;
        QVERIFY(makeFixture(dir.path(), input));
        QStringList expected;
        for (const int page : pages) {
            const QString alone = QStringLiteral("page%1.tif").arg(page);
            QVERIFY(makeFixture(dir.path(), alone));
            // In the row with two pages the second pass finds alone.tif already there and must
            // still exit with 0.
            const Outcome single = runIn(dir.path(),
                                         classes
                                             + QStringList{QStringLiteral("--quiet"), alone,
                                                           QStringLiteral("alone.tif")});
            QCOMPARE(single.exitCode, 0);
            const QString lead = QStringLiteral("varnix-segment: warning: %1: ").arg(alone);
            const QStringList lines = single.errLines();
            // Without this check, a run that warns of nothing would leave the expected list empty
            // and the test could pass without proving anything.
            QVERIFY(!lines.isEmpty());
            for (const QString& line : lines) {
                // Also guards the cut below: only a line that starts with the lead may lose that
                // many characters.
                QVERIFY2(line.startsWith(lead + QStringLiteral("Class")), qPrintable(line));
                expected << QStringLiteral("varnix-segment: warning: %1: ").arg(input)
                        + (prefixed ? QStringLiteral("page %1: ").arg(page) : QString())
                        + line.mid(lead.size());
            }
        }
        const Outcome outcome =
            runIn(dir.path(),
                  classes + arguments
                      + QStringList{QStringLiteral("--quiet"), input, QStringLiteral("out.tif")});
        QCOMPARE(outcome.exitCode, 0);
        // Compares the whole list, so a missing, additional or reordered warning fails too.
        QCOMPARE(outcome.errLines(), expected);
    }

    // Per page the classes' pixels add up to the page and their fractions
    // to 1; each count is that of the class's gray value in the result, and
    // each mean lies within the input grays of the class's pixels. A file
    // name with a comma, quotes and letters beyond ASCII survives either
    // format, and so does a report's own such name.
    void reportRows_data()
    {
        QTest::addColumn<QString>("report");
        QTest::newRow("CSV") << QStringLiteral("report.csv");
        QTest::newRow("JSON") << QStringLiteral("report.json");
        QTest::newRow("CSV, name beyond ASCII") << QStringLiteral("r\u00e9sum\u00e9 \u00b5.csv");
    }

    // Rows are expected file by file in input order, then page by page, then class by class. Page
    // index 0 to 2 is the stack and 3 the single image, so class 1 of the single image is row 3 *
    // 3 + 1 = 10.
    void reportRows()
    {
        QFETCH(QString, report);
        QTemporaryDir dir;
        const QString awkward = QStringLiteral("a \"quoted\", n\u00e4me.png");
        const QStringList inputs{QStringLiteral("stack.tif"), awkward};
        for (const QString& input : inputs)
            QVERIFY(makeFixture(dir.path(), input));
        const Outcome outcome = runBatch(
            dir.path(), inputs, {QStringLiteral("--quiet"), QStringLiteral("--report"), report});
        QCOMPARE(outcome.exitCode, 0);

        const QList<QVariantMap> rows = readReport(dir.filePath(report));
        // Three stack pages and one single page, with three classes each, make 12 rows. A mismatch
        // ends the test here, which keeps the row indexes below in range.
        QCOMPARE(rows.size(), 4 * 3);
        const QList<QByteArray> stackInput = SegmentTool::grayPages(dir.filePath(inputs[0]));
        const QList<QByteArray> awkwardInput = SegmentTool::grayPages(dir.filePath(awkward));
        const QList<QByteArray> stackOutput = SegmentTool::grayPages(
            dir.filePath(QStringLiteral("out/stack-segmented.tif")));
        const QList<QByteArray> awkwardOutput = SegmentTool::grayPages(
            dir.filePath(QStringLiteral("out/a \"quoted\", n\u00e4me-segmented.png")));
        for (qsizetype page = 0; page < 4; ++page) {
            const bool stack = page < 3;
            const QByteArray input = stack ? stackInput[page] : awkwardInput[0];
            const QByteArray output = stack ? stackOutput[page] : awkwardOutput[0];
            qint64 pixels = 0;
            double fractions = 0;
            double nonZeroFractions = 0;
            for (int l = 0; l < 3; ++l) {
                const QVariantMap& row = rows[page * 3 + l];
                QCOMPARE(row.value("file").toString(), stack ? inputs[0] : awkward);
                // Page numbers start at 1 and start again with each file.
                QCOMPARE(row.value("page").toInt(), stack ? int(page) + 1 : 1);
                QCOMPARE(row.value("class").toInt(), l);
                const int gray = row.value("gray").toInt();
                // Integer division spreads the three classes over the whole gray range: 0, 127 + 0
                // = 127 and 254 + 1 = 255.
                QCOMPARE(gray, l * 127 + l / 2);
                // The page arrays hold one byte per pixel, so their size is the pixel count.
                QCOMPARE(row.value("width").toLongLong() * row.value("height").toLongLong(),
                         qint64(input.size()));
                QCOMPARE(row.value("pixels").toLongLong(), qint64(output.count(char(gray))));
                pixels += row.value("pixels").toLongLong();
                fractions += row.value("fraction").toDouble();
                nonZeroFractions += row.value("nonzero_fraction").toDouble();
                // The range starts inverted. A class without any nonzero input pixel keeps 255 and
                // 0, and then no mean can pass the check below.
                int low = 255;
                int high = 0;
                for (qsizetype i = 0; i < input.size(); ++i) {
                    // Plain char may be signed; without the cast a gray of 255 could read as -1.
                    const int value = quint8(input[i]);
                    // Input pixels of gray 0 are left out of the range, though they do count in
                    // the pixels column.
                    if (quint8(output[i]) == gray && value != 0) {
                        low = std::min(low, value);
                        high = std::max(high, value);
                    }
                }
                const double mean = row.value("mean").toDouble();
                QVERIFY2(low <= mean && mean <= high,
                         qPrintable(QStringLiteral("class %1: mean %2 outside %3..%4")
                                        .arg(l)
                                        .arg(mean)
                                        .arg(low)
                                        .arg(high)));
                QVERIFY(row.value("variance").toDouble() > 0);
                // The settings of the run are repeated in each row. QCOMPARE compares doubles with
                // a relative tolerance, so 0.1 need not come back bit for bit.
                QCOMPARE(row.value("beta").toDouble(), 5.5);
                QCOMPARE(row.value("gamma").toDouble(), 0.1);
                QCOMPARE(row.value("em").toInt(), 3);
                QCOMPARE(row.value("mpm").toInt(), 3);
                QCOMPARE(row.value("classes").toInt(), 3);
                QCOMPARE(row.value("seed").toInt(), 6157);
            }
            // Counts are whole numbers and must match exactly, while sums of fractions may be off
            // by rounding. The tolerance still demands nearly full precision in the report: three
            // fractions cut to six decimals could miss 1 by about 1e-6 and fail.
            QCOMPARE(pixels, qint64(input.size()));
            QVERIFY(qAbs(fractions - 1.0) < 1e-12);
            QVERIFY(qAbs(nonZeroFractions - 1.0) < 1e-12);
        }
    }
};

// Starts a core application without a GUI, so the test needs no display. The moc file is included
// below because the Q_OBJECT class is defined in this source file rather than in a header.
QTEST_GUILESS_MAIN(TestSegmentStacks)
#include "tst_segmentstacks.moc"
