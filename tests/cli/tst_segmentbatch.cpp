#include "SegmentTool.h"
#include "TiffStackWriter.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

namespace {

using SegmentTool::Outcome;

// Three classes and few iterations keep every run in milliseconds.
const QStringList Parameters{QStringLiteral("--em"),      QStringLiteral("3"),
                             QStringLiteral("--mpm"),     QStringLiteral("3"),
                             QStringLiteral("--classes"), QStringLiteral("3")};

struct Gray
{
    int width = 0;
    int height = 0;
    QByteArray pixels;
};

// Three bands of gray (50, 120, 200) with noise, and a first row of zero
// pixels, which the class model leaves out.
Gray phaseImage(int width, int height, quint32 seed)
{
    Gray image{width, height, QByteArray(qsizetype(width) * height, '\0')};
    for (int y = 1; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            seed = seed * 1664525u + 1013904223u;
            const int band = 3 * x / width;
            image.pixels[y * width + x] =
                char(50 + 70 * band + band / 2 * 10 + int(seed >> 27) - 16);
        }
    }
    return image;
}

QImage toQImage(const Gray& gray)
{
    QImage image(gray.width, gray.height, QImage::Format_Grayscale8);
    for (int y = 0; y < gray.height; ++y)
        std::memcpy(image.scanLine(y), gray.pixels.constData() + y * gray.width, gray.width);
    return image;
}

// The pages of stack.tif: of two sizes, each its own content.
QList<Gray> stackPages()
{
    return {phaseImage(24, 20, 1), phaseImage(30, 16, 2), phaseImage(24, 20, 3)};
}

// Writes the fixture of that name below folder: corrupt.tif (a TIFF cut
// short), stack.tif (three pages), pageN.tif (page N of stack.tif alone),
// and any other name as one image in the format of its suffix.
bool makeFixture(const QString& folder, const QString& name)
{
    const QString path = QDir(folder).filePath(name);
    if (!QDir().mkpath(QFileInfo(path).path()))
        return false;
    if (name == QLatin1String("stack.tif")) {
        const QList<Gray> pages = stackPages();
        TiffStackWriter writer(path, 3 * 24 * 20);
        for (const Gray& page : pages)
            writer.addPage(reinterpret_cast<const unsigned char*>(page.pixels.constData()),
                           page.width, page.height);
        return writer.commit();
    }
    if (name.startsWith(QLatin1String("page")))
        return toQImage(stackPages().value(name.mid(4, 1).toInt() - 1)).save(path);
    const QImage image = toQImage(phaseImage(26, 18, qHash(name)));
    if (name == QLatin1String("corrupt.tif")) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "tiff");
        return SegmentTool::writeFile(path, bytes.left(bytes.size() / 3));
    }
    return image.save(path);
}

Outcome runIn(const QString& folder, const QStringList& arguments)
{
    SegmentTool::Options options;
    options.workingDirectory = folder;
    return SegmentTool::run(Parameters + arguments, options);
}

Outcome runBatch(const QString& folder, const QStringList& inputs,
                 const QStringList& arguments = {},
                 const QString& outputFolder = QStringLiteral("out"))
{
    return runIn(folder,
                 arguments + inputs + QStringList{QStringLiteral("--output-dir"), outputFolder});
}

// What the one-input form writes for input with the same arguments.
QList<QByteArray> singleRun(const QString& folder, const QString& input,
                            const QStringList& arguments = {})
{
    static int runs = 0;
    const QString output = QStringLiteral("single-%1.tif").arg(++runs);
    const Outcome outcome =
        runIn(folder, arguments + QStringList{QStringLiteral("--quiet"), input, output});
    return outcome.exitCode == 0 ? SegmentTool::grayPages(QDir(folder).filePath(output))
                                 : QList<QByteArray>();
}

QStringList failureLines(const Outcome& outcome)
{
    return outcome.errLines().filter(QRegularExpression(QStringLiteral("^varnix-segment: ")));
}

// RFC 4180 fields: commas, quotes doubled inside quotes, lines.
QList<QStringList> parseCsv(const QString& text)
{
    QList<QStringList> rows;
    QStringList row;
    QString field;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c == QLatin1Char('"') && i + 1 < text.size() && text[i + 1] == QLatin1Char('"'))
                field += text[++i];
            else if (c == QLatin1Char('"'))
                quoted = false;
            else
                field += c;
        } else if (c == QLatin1Char('"')) {
            quoted = true;
        } else if (c == QLatin1Char(',')) {
            row << field;
            field.clear();
        } else if (c == QLatin1Char('\n')) {
            rows << (row << field);
            row.clear();
            field.clear();
        } else {
            field += c;
        }
    }
    return rows;
}

// The rows of a report in either format, keyed by column.
QList<QVariantMap> readReport(const QString& path)
{
    const QByteArray bytes = SegmentTool::readAll(path);
    QList<QVariantMap> rows;
    if (path.endsWith(QLatin1String(".json"))) {
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
        if (error.error != QJsonParseError::NoError || !document.isArray())
            return {};
        for (const QJsonValue& value : document.array())
            rows << value.toObject().toVariantMap();
        return rows;
    }
    const QList<QStringList> lines = parseCsv(QString::fromUtf8(bytes));
    for (qsizetype i = 1; i < lines.size(); ++i) {
        QVariantMap row;
        for (qsizetype c = 0; c < lines[0].size() && c < lines[i].size(); ++c)
            row.insert(lines[0][c], lines[i][c]);
        rows << row;
    }
    return rows;
}

} // namespace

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
        QTest::newRow("two good, one corrupt")
            << QStringList{good, QStringLiteral("corrupt.tif"), other} << QStringList()
            << QStringList() << 1 << Written{{goodOut, good}, {otherOut, other}}
            << QStringList{QStringLiteral("corrupt.tif: ")};
        QTest::newRow("existing output kept")
            << QStringList{good, other} << QStringList() << QStringList{goodOut} << 1
            << Written{{otherOut, other}}
            << QStringList{QStringLiteral("out/good-segmented.tif: exists; good.tif is not "
                                          "segmented (--overwrite replaces the file)")};
        QTest::newRow("existing output replaced")
            << QStringList{good, other} << QStringList{QStringLiteral("--overwrite")}
            << QStringList{goodOut} << 0 << Written{{goodOut, good}, {otherOut, other}}
            << QStringList();
        QTest::newRow("lossy input written as TIFF")
            << QStringList{QStringLiteral("photo.jpg")} << QStringList() << QStringList() << 0
            << Written{{QStringLiteral("out/photo-segmented.tif"), QStringLiteral("photo.jpg")}}
            << QStringList();
        QTest::newRow("two inputs, one output name")
            << QStringList{good, QStringLiteral("sub/good.tif")} << QStringList() << QStringList()
            << 1 << Written{{goodOut, good}}
            << QStringList{QStringLiteral("sub/good.tif: not segmented: its output "
                                          "out/good-segmented.tif is also the output of good.tif")};
        QTest::newRow("an output that is an input")
            << QStringList{good, goodOut} << QStringList{QStringLiteral("--overwrite")}
            << QStringList() << 1
            << Written{{QStringLiteral("out/good-segmented-segmented.tif"), goodOut}}
            << QStringList{QStringLiteral("good.tif: not segmented: its output would replace the "
                                          "input out/good-segmented.tif")};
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
        QFETCH(Written, written);
        QFETCH(QStringList, failures);
        QTemporaryDir dir;
        for (const QString& input : inputs)
            QVERIFY(makeFixture(dir.path(), input));
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("out")));
        for (const QString& file : existing)
            QVERIFY(SegmentTool::writeFile(dir.filePath(file), "precious"));
        const QDir out(dir.filePath(QStringLiteral("out")));
        QMap<QString, QByteArray> before;
        for (const QString& file : out.entryList(QDir::Files))
            before.insert(QStringLiteral("out/") + file, SegmentTool::readAll(out.filePath(file)));

        const Outcome outcome = runBatch(dir.path(), inputs, arguments);
        QCOMPARE(outcome.exitCode, exitCode);
        const QStringList lines = failureLines(outcome);
        QCOMPARE(lines.size(), failures.size());
        for (qsizetype i = 0; i < failures.size(); ++i)
            QVERIFY2(lines[i].startsWith(QStringLiteral("varnix-segment: ") + failures[i]),
                     qPrintable(lines[i]));

        QStringList expected = written.keys();
        for (auto file = before.cbegin(); file != before.cend(); ++file) {
            if (!written.contains(file.key())) {
                QCOMPARE(SegmentTool::readAll(dir.filePath(file.key())), file.value());
                expected << file.key();
            }
        }
        expected.sort();
        QStringList present;
        for (const QString& file : out.entryList(QDir::Files | QDir::Hidden))
            present << QStringLiteral("out/") + file;
        QCOMPARE(present, expected);
        for (auto file = written.cbegin(); file != written.cend(); ++file) {
            const QList<QByteArray> pages = SegmentTool::grayPages(dir.filePath(file.key()));
            QVERIFY2(!pages.isEmpty(), qPrintable(file.key()));
            QCOMPARE(pages, singleRun(dir.path(), file.value(), arguments));
        }
    }

    // A folder or report that cannot be written stops the batch before
    // its first image, rather than after hours of work.
    void unusableDestinationsStopEarly_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("failure");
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
        const Outcome outcome = runIn(dir.path(), arguments << QStringLiteral("good.tif"));
        QCOMPARE(outcome.exitCode, 1);
        QCOMPARE(outcome.errLines(), QStringList{failure});
        QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("out/good-segmented.tif"))));
    }

    // Each page of a stack is segmented by a run of its own: the result's
    // pages are, byte for byte, what each page gives as a file of its own.
    void stackPagesEqualSinglePageRuns_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QList<int>>("pages");
        QTest::newRow("every page") << QStringList() << QList<int>{1, 2, 3};
        QTest::newRow("--pages 2")
            << QStringList{QStringLiteral("--pages"), QStringLiteral("2")} << QList<int>{2};
        QTest::newRow("--pages 3,1")
            << QStringList{QStringLiteral("--pages"), QStringLiteral("3,1")} << QList<int>{3, 1};
        QTest::newRow("--pages 2-3")
            << QStringList{QStringLiteral("--pages"), QStringLiteral("2-3")} << QList<int>{2, 3};
    }

    void stackPagesEqualSinglePageRuns()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QList<int>, pages);
        QTemporaryDir dir;
        QVERIFY(makeFixture(dir.path(), QStringLiteral("stack.tif")));
        QList<QByteArray> expected;
        for (const int page : pages) {
            const QString file = QStringLiteral("page%1.tif").arg(page);
            QVERIFY(makeFixture(dir.path(), file));
            expected += singleRun(dir.path(), file);
        }
        QCOMPARE(expected.size(), pages.size());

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
        QTest::newRow("one page to PNG")
            << QStringList{QStringLiteral("--pages"), QStringLiteral("2")}
            << QStringLiteral("out.png") << QList<int>{2} << QString();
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
        const Outcome outcome =
            runIn(dir.path(), arguments + QStringList{QStringLiteral("stack.tif"), output});
        if (!failure.isEmpty()) {
            QCOMPARE(outcome.exitCode, 1);
            QCOMPARE(outcome.errLines(), QStringList{failure});
            QVERIFY(!QFileInfo::exists(dir.filePath(output)));
            return;
        }
        QCOMPARE(outcome.exitCode, 0);
        QList<QByteArray> expected;
        QStringList progress;
        for (qsizetype i = 0; i < pages.size(); ++i) {
            const QString file = QStringLiteral("page%1.tif").arg(pages[i]);
            QVERIFY(makeFixture(dir.path(), file));
            expected += singleRun(dir.path(), file);
            const QString label = pages.size() > 1 ? QStringLiteral("Segmenting page %1 (%2 of %3)")
                                                         .arg(pages[i])
                                                         .arg(i + 1)
                                                         .arg(pages.size())
                                                   : QStringLiteral("Segmenting");
            progress << label + QStringLiteral(": 0%") << label + QStringLiteral(": 100%");
        }
        QCOMPARE(SegmentTool::grayPages(dir.filePath(output)), expected);
        const QStringList lines =
            outcome.errLines().filter(QRegularExpression(QStringLiteral(": (0|100)%$")));
        QCOMPARE(lines, progress);
    }

    // Per page the classes' pixels add up to the page and their fractions
    // to 1; each count is that of the class's gray value in the result, and
    // each mean lies within the input grays of the class's pixels. A file
    // name with a comma and quotes survives either format.
    void reportRows_data()
    {
        QTest::addColumn<QString>("report");
        QTest::newRow("CSV") << QStringLiteral("report.csv");
        QTest::newRow("JSON") << QStringLiteral("report.json");
    }

    void reportRows()
    {
        QFETCH(QString, report);
        QTemporaryDir dir;
        const QString awkward = QStringLiteral("a \"quoted\", name.png");
        const QStringList inputs{QStringLiteral("stack.tif"), awkward};
        for (const QString& input : inputs)
            QVERIFY(makeFixture(dir.path(), input));
        const Outcome outcome = runBatch(
            dir.path(), inputs, {QStringLiteral("--quiet"), QStringLiteral("--report"), report});
        QCOMPARE(outcome.exitCode, 0);

        const QList<QVariantMap> rows = readReport(dir.filePath(report));
        QCOMPARE(rows.size(), 4 * 3);
        const QList<QByteArray> stackInput = SegmentTool::grayPages(dir.filePath(inputs[0]));
        const QList<QByteArray> awkwardInput = SegmentTool::grayPages(dir.filePath(awkward));
        const QList<QByteArray> stackOutput =
            SegmentTool::grayPages(dir.filePath(QStringLiteral("out/stack-segmented.tif")));
        const QList<QByteArray> awkwardOutput = SegmentTool::grayPages(
            dir.filePath(QStringLiteral("out/a \"quoted\", name-segmented.png")));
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
                QCOMPARE(row.value("page").toInt(), stack ? int(page) + 1 : 1);
                QCOMPARE(row.value("class").toInt(), l);
                const int gray = row.value("gray").toInt();
                QCOMPARE(gray, l * 127 + l / 2);
                QCOMPARE(row.value("width").toLongLong() * row.value("height").toLongLong(),
                         qint64(input.size()));
                QCOMPARE(row.value("pixels").toLongLong(), qint64(output.count(char(gray))));
                pixels += row.value("pixels").toLongLong();
                fractions += row.value("fraction").toDouble();
                nonZeroFractions += row.value("nonzero_fraction").toDouble();
                int low = 255;
                int high = 0;
                for (qsizetype i = 0; i < input.size(); ++i) {
                    const int value = quint8(input[i]);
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
                QCOMPARE(row.value("beta").toDouble(), 5.5);
                QCOMPARE(row.value("gamma").toDouble(), 0.1);
                QCOMPARE(row.value("em").toInt(), 3);
                QCOMPARE(row.value("mpm").toInt(), 3);
                QCOMPARE(row.value("classes").toInt(), 3);
                QCOMPARE(row.value("seed").toInt(), 6157);
            }
            QCOMPARE(pixels, qint64(input.size()));
            QVERIFY(qAbs(fractions - 1.0) < 1e-12);
            QVERIFY(qAbs(nonZeroFractions - 1.0) < 1e-12);
        }
    }

    // Files run at once give the files, rows and failures of one at a time,
    // in the same order, though the stack ahead finishes after the files
    // behind it.
    void jobsGiveTheSameResults()
    {
        QTemporaryDir dir;
        const QStringList inputs{QStringLiteral("stack.tif"), QStringLiteral("good.tif"),
                                 QStringLiteral("corrupt.tif"), QStringLiteral("other.png"),
                                 QStringLiteral("photo.jpg")};
        for (const QString& input : inputs)
            QVERIFY(makeFixture(dir.path(), input));
        QList<QMap<QString, QByteArray>> results;
        for (const char* jobs : {"1", "2"}) {
            const QString folder = QStringLiteral("out-%1").arg(QLatin1String(jobs));
            const Outcome outcome =
                runBatch(dir.path(), inputs,
                         {QStringLiteral("--quiet"), QStringLiteral("--jobs"), QLatin1String(jobs),
                          QStringLiteral("--report"), folder + QStringLiteral(".csv")},
                         folder);
            QCOMPARE(outcome.exitCode, 1);
            QMap<QString, QByteArray> files{
                {QStringLiteral("stderr"), outcome.err},
                {QStringLiteral("report"), SegmentTool::readAll(dir.filePath(folder + ".csv"))}};
            const QDir out(dir.filePath(folder));
            for (const QString& file : out.entryList(QDir::Files | QDir::Hidden))
                files.insert(file, SegmentTool::readAll(out.filePath(file)));
            results << files;
        }
        QCOMPARE(results[0].size(), 2 + 4);
        QCOMPARE(results[1].keys(), results[0].keys());
        for (auto file = results[0].cbegin(); file != results[0].cend(); ++file)
            QVERIFY2(results[1].value(file.key()) == file.value(), qPrintable(file.key()));
    }

    // Away from a terminal: a line per finished file and a summary; with
    // --quiet only the failures.
    void progressLines_data()
    {
        QTest::addColumn<bool>("quiet");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("default")
            << false
            << QStringList{
                   QStringLiteral("good.tif -> out/good-segmented.tif \\(1 page, [0-9.]+ s\\)"),
                   QStringLiteral("varnix-segment: corrupt.tif: .+"),
                   QStringLiteral("stack.tif -> out/stack-segmented.tif \\(3 pages, [0-9.]+ s\\)"),
                   QStringLiteral("3 files: 2 segmented, 1 failed, [0-9.]+ s")};
        QTest::newRow("--quiet") << true
                                 << QStringList{QStringLiteral("varnix-segment: corrupt.tif: .+")};
    }

    void progressLines()
    {
        QFETCH(bool, quiet);
        QFETCH(QStringList, expected);
        QTemporaryDir dir;
        const QStringList inputs{QStringLiteral("good.tif"), QStringLiteral("corrupt.tif"),
                                 QStringLiteral("stack.tif")};
        for (const QString& input : inputs)
            QVERIFY(makeFixture(dir.path(), input));
        const Outcome outcome = runBatch(
            dir.path(), inputs, quiet ? QStringList{QStringLiteral("--quiet")} : QStringList());
        QCOMPARE(outcome.exitCode, 1);
        QVERIFY(!outcome.err.contains('\r'));
        const QStringList lines = outcome.errLines();
        QCOMPARE(lines.size(), expected.size());
        for (qsizetype i = 0; i < lines.size(); ++i)
            QVERIFY2(QRegularExpression(QStringLiteral("^") + expected[i] + QStringLiteral("$"))
                         .match(lines[i])
                         .hasMatch(),
                     qPrintable(lines[i]));
    }
};

QTEST_GUILESS_MAIN(TestSegmentBatch)
#include "tst_segmentbatch.moc"
