/*
 * Runs the segmentation command with real argument lists and checks what its user gets: the exit
 * code, the text on both output streams and the files left behind. Each test calls runTool(),
 * which hands the arguments to SegmentTool::run() and returns an Outcome. Most of the input comes
 * from the golden images; the rest is built in a temporary folder that belongs to one test run, so
 * tests share no state and can run in any order. The checks keep three exit codes apart: 0 for a
 * finished run, even one with a warning, 1 for a run that failed on its files or memory, and 2 for
 * wrong usage.
 */
#include "cli/support/SegmentTool.h"
#include "reference/NoisyPhases.h"
#include "support/ForkedChild.h"
#include "support/GoldenCases.h"
#include "support/TestFiles.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

namespace {

using SegmentTool::Outcome;

// Relative file names in the arguments are meant to resolve against workingDirectory, so tests
// that use names such as out.tif pass their temporary folder here. Only the memory test passes an
// addressSpace, in bytes.
Outcome runTool(const QStringList& arguments, const QString& workingDirectory = QString(),
                unsigned long long addressSpace = 0)
{
    SegmentTool::Options options;
    options.workingDirectory = workingDirectory;
    options.addressSpace = addressSpace;
    return SegmentTool::run(arguments, options);
}

// Returns options only. The caller appends its own options and then INPUT and OUTPUT, in that
// order.
QStringList parameterArguments(const GoldenCase& golden)
{
    QStringList arguments{QStringLiteral("--beta"),    golden.beta,
                          QStringLiteral("--gamma"),   golden.gamma,
                          QStringLiteral("--em"),      QString::number(golden.emIterations),
                          QStringLiteral("--mpm"),     QString::number(golden.mpmIterations),
                          QStringLiteral("--classes"), QString::number(golden.numberOfClasses)};
    // A case without a seed image leaves the option out altogether, because an empty value would
    // still count as an argument.
    if (!golden.seedPath.isEmpty())
        arguments << QStringLiteral("--initial-labels") << golden.seedPath;
    return arguments;
}

// Some tests use this path while the tool runs in a temporary folder, so it has to be valid from
// any working directory.
QString goldenPath(const char* name)
{
    return GoldenData::directory() + QLatin1Char('/') + QLatin1String(name);
}

} // namespace

// Qt Test calls the private slots as tests. A slot whose name ends in _data fills the table for
// the slot named before the suffix, which then runs once per row and reads the row with QFETCH.
// The names of such a pair have to be changed together.
class TestSegmentCli final : public QObject
{
    Q_OBJECT

private slots:
    void goldenCases_data() { GoldenData::addTestRows(); }

    // Every golden case with one thread and with four: the files are the
    // same, byte for byte, and hold the expected segmentation.
    void goldenCases()
    {
        QFETCH(GoldenCase, golden);
        QTemporaryDir dir;
        QList<QByteArray> written;
        // Each thread count writes to a file of its own, so the second run cannot pass on a file
        // left by the first.
        for (const char* threads : {"1", "4"}) {
            const QString output = dir.filePath(QStringLiteral("segmented-%1.pgm").arg(threads));
            const Outcome outcome = runTool(parameterArguments(golden)
                                            << QStringLiteral("--threads") << QLatin1String(threads)
                                            << QStringLiteral("--quiet") << golden.inputPath
                                            << output);
            QCOMPARE(outcome.exitCode, 0);
            // A golden case may legitimately bring a warning about its result, so warnings are set
            // aside; any other line on standard error fails the test.
            QCOMPARE(outcome.errLinesBesidesWarnings(), QStringList());
            written << TestFiles::readAll(output);
        }
        // Two empty results would compare equal, so this has to come before the comparisons.
        QVERIFY(!written[0].isEmpty());
        // A failed QCOMPARE leaves the function, so the order tells the causes apart: a failure
        // here means that the result depends on the thread count, a failure on the next line that
        // both runs agree on a wrong result.
        QCOMPARE(written[0], written[1]);
        QCOMPARE(written[0], TestFiles::readAll(golden.expectedPath));
    }

    // TIFF in and out, as the window's files are.
    void tiffInputAndOutput()
    {
        QTemporaryDir dir;
        const QString input = dir.filePath(QStringLiteral("input.tif"));
        const QString output = dir.filePath(QStringLiteral("segmented.tif"));
        // The golden image exists as PGM, so Qt converts it first. save() returns false when the
        // TIFF image plugin is not installed, and the test then stops here and not at a confusing
        // error from the tool.
        QVERIFY(QImage(goldenPath("three_phase.pgm")).save(input));
        // The result is compared with three_phase.expected.pgm, so these parameters have to stay
        // the ones that file belongs to.
        const Outcome outcome = runTool(
            {QStringLiteral("--beta"), QStringLiteral("1.5"), QStringLiteral("--gamma"),
             QStringLiteral("0"), QStringLiteral("--em"), QStringLiteral("4"),
             QStringLiteral("--mpm"), QStringLiteral("6"), QStringLiteral("--classes"),
             QStringLiteral("3"), QStringLiteral("--quiet"), input, output});
        QCOMPARE(outcome.exitCode, 0);
        const QImage written(output);
        QVERIFY(written.isGrayscale());
        QCOMPARE(written.depth(), 8);
        const PgmImage expected = GoldenData::readPgm(goldenPath("three_phase.expected.pgm"));
        // Qt may load an 8-bit gray TIFF as an indexed image, whose bytes are palette indices.
        // After the conversion each byte is a gray value that can be compared with the PGM.
        const QImage gray = written.convertToFormat(QImage::Format_Grayscale8);
        QByteArray pixels;
        for (int y = 0; y < gray.height(); ++y)
            pixels.append(reinterpret_cast<const char*>(gray.constScanLine(y)), gray.width());
        QCOMPARE(pixels, expected.pixels);
    }

    // The one segmentation here that runs without --quiet, and with no parameter given, so it also
    // covers a plain call with the defaults.
    void progressGoesToStandardError()
    {
        QTemporaryDir dir;
        const Outcome outcome = runTool(
            {goldenPath("two_phase.pgm"), dir.filePath(QStringLiteral("out.png"))});
        QCOMPARE(outcome.exitCode, 0);
        QStringList expected;
        // Steps of 4 from 0 to 100 give 26 lines, both ends included. A change in how often the
        // tool reports its progress has to be repeated here.
        for (int v = 0; v <= 100; v += 4)
            expected << QStringLiteral("Segmenting: %1%").arg(v);
        // The whole stream has to match, so a warning or a repeated percentage fails too.
        // SkipEmptyParts drops the empty piece after the last newline.
        QCOMPARE(QString::fromLocal8Bit(outcome.err).split(QLatin1Char('\n'), Qt::SkipEmptyParts),
                 expected);
        QCOMPARE(outcome.out, QByteArray());
    }

    // The expected text is only a fragment of the output, so the help can be reworded as long as
    // it still names --initial-labels and INPUT. The version row does pin the version number and
    // has to change with it.
    void helpAndVersion_data()
    {
        QTest::addColumn<QString>("option");
        QTest::addColumn<QString>("expected");
        QTest::newRow("--help") << QStringLiteral("--help") << QStringLiteral("--initial-labels");
        QTest::newRow("-h") << QStringLiteral("-h") << QStringLiteral("INPUT");
        QTest::newRow("--version")
            << QStringLiteral("--version") << QStringLiteral("varnix-segment 2010.02.11");
    }

    void helpAndVersion()
    {
        QFETCH(QString, option);
        QFETCH(QString, expected);
        // No file names are given: these options have to succeed where a plain call without files
        // is a usage error.
        const Outcome outcome = runTool({option});
        QCOMPARE(outcome.exitCode, 0);
        // Help that was asked for belongs on standard output, where it can be piped; standard
        // error has to stay empty.
        QVERIFY2(QString::fromLocal8Bit(outcome.out).contains(expected), outcome.out.constData());
        QCOMPARE(outcome.err, QByteArray());
    }

    // Each row is an argument list and a piece of the message that has to appear on the first line
    // of standard error. Many rows hold only the start or the middle of the message, which leaves
    // the rest free to change.
    void usageErrors_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("reason");
        // An image that exists and can be read, so that a row is refused for its arguments and not
        // for a missing input.
        const QString in = goldenPath("two_phase.pgm");
        QTest::newRow("no file") << QStringList() << QStringLiteral("expected INPUT and OUTPUT");
        QTest::newRow("one file") << QStringList{in} << QStringLiteral("expected INPUT and OUTPUT");
        QTest::newRow("three files")
            << QStringList{in, in, in} << QStringLiteral("expected INPUT and OUTPUT");
        QTest::newRow("unknown option")
            << QStringList{QStringLiteral("--bogus"), in, in} << QStringLiteral("bogus");
        // A leading dash makes the parser read the name as options. The message has to name the
        // two ways around that, which is why it is given here in full.
        QTest::newRow("file named as options")
            << QStringList{QStringLiteral("-x.tif"), QStringLiteral("out.tif")}
            << QStringLiteral("\"-x.tif\" is not an option; to name a file that begins with "
                              "\"-\", write \"./-x.tif\" or put \"--\" before the file names");
        // The parameters' refusals are ParameterTable's messages.
        QTest::newRow("beta not a number")
            << QStringList{QStringLiteral("--beta"), QStringLiteral("5,5x"), in, in}
            << QStringLiteral("Capillarity (beta) must be a finite number from 0 to 50, got "
                              "\"5,5x\"");
        // The form with an equals sign passes an empty value, which is refused as a number. An
        // option with nothing after it is another error; the row for --labels without a mode
        // covers that one.
        QTest::newRow("gamma empty")
            << QStringList{QStringLiteral("--gamma="), in, in}
            << QStringLiteral("Constitution (gamma) must be a finite number from -100 to 100, "
                              "got \"\"");
        // One below the lowest allowed value. A whole number outside the range is repeated bare,
        // as 0 here and 100 below, while text that is not a whole number is repeated in quotes, as
        // "2.5".
        QTest::newRow("zero EM") << QStringList{
            QStringLiteral("--em"), QStringLiteral("0"), in,
            in} << QStringLiteral("EM loops (em) must be a whole number from 1 to 32000, got 0");
        QTest::newRow("MPM not whole")
            << QStringList{QStringLiteral("--mpm"), QStringLiteral("2.5"), in, in}
            << QStringLiteral("MPM loops (mpm) must be a whole number from 1 to 32000, got "
                              "\"2.5\"");
        // One above the highest allowed value, so the row pins the limit of 99 itself.
        QTest::newRow("100 classes")
            << QStringList{QStringLiteral("--classes"), QStringLiteral("100"), in, in}
            << QStringLiteral("Number of classes (classes) must be a whole number from 1 to "
                              "99, got 100");
        QTest::newRow("threads not a number")
            << QStringList{QStringLiteral("--threads=all"), in, in}
            << QStringLiteral("Threads (threads) must be a whole number from 0 to 1024, got "
                              "\"all\"");
        // A lossy format spreads each class over many gray levels.
        const QString exact = QStringLiteral("write .tif, .tiff, .png, .pgm, .ppm or .bmp, which "
                                             "keep them exact");
        QTest::newRow("JPEG output")
            << QStringList{in, QStringLiteral("out.jpg")}
            << QStringLiteral("OUTPUT \"out.jpg\": JPEG is lossy and would blur the classes; ")
                + exact;
        // The suffix is recognised whatever its case, and the message repeats the name as it was
        // typed.
        QTest::newRow("JPEG output, upper case")
            << QStringList{in, QStringLiteral("OUT.JPEG")}
            << QStringLiteral("OUTPUT \"OUT.JPEG\": JPEG is lossy");
        QTest::newRow("WebP output")
            << QStringList{in, QStringLiteral("out.webp")}
            << QStringLiteral("OUTPUT \"out.webp\": WebP is lossy and would blur the classes; ")
                + exact;
        // With --output-dir the file names are inputs only, so the rows that use it leave out
        // OUTPUT.
        const QString dir = QStringLiteral("--output-dir=out");
        QTest::newRow("no input for the folder")
            << QStringList{dir} << QStringLiteral("expected INPUT... with --output-dir");
        QTest::newRow("folder name empty")
            << QStringList{QStringLiteral("--output-dir="), in}
            << QStringLiteral("--output-dir: the folder name is empty");
        // Pages are counted from 1, so 0 is not a page.
        QTest::newRow("page 0") << QStringList{dir, QStringLiteral("--pages=0"), in}
                                << QStringLiteral("--pages: \"0\" is not a list of pages");
        QTest::newRow("page list not a list")
            << QStringList{dir, QStringLiteral("--pages=1;3"), in}
            << QStringLiteral("--pages: \"1;3\" is not a list of pages");
        QTest::newRow("pages backwards") << QStringList{dir, QStringLiteral("--pages=1,5-3"), in}
                                         << QStringLiteral("--pages: 5-3 runs backwards");
        // 2-4 stands for pages 2, 3 and 4, so the single 3 after it is a repeat even though the
        // two entries look different.
        QTest::newRow("page twice") << QStringList{dir, QStringLiteral("--pages=1,2-4,3"), in}
                                    << QStringLiteral("--pages: page 3 is listed twice");
        QTest::newRow("report of another format")
            << QStringList{dir, QStringLiteral("--report=rows.txt"), in}
            << QStringLiteral("--report: \"rows.txt\" does not end in .csv or .json");
        QTest::newRow("no job") << QStringList{dir, QStringLiteral("--jobs=0"), in}
                                << QStringLiteral("--jobs: \"0\"");
        // Both numbers are valid; only their order is wrong, since 3870 is above 412.
        QTest::newRow("range low not below high")
            << QStringList{QStringLiteral("--range"), QStringLiteral("3870:412"), in, in}
            << QStringLiteral("--range: \"3870:412\": LOW must be below HIGH");
        QTest::newRow("range percentile past 50")
            << QStringList{QStringLiteral("--range=percentile:60"), in, in}
            << QStringLiteral("--range: \"percentile:60\": P must be a number from 0 to 50");
        QTest::newRow("range of no mode")
            << QStringList{QStringLiteral("--range=linear"), in, in}
            << QStringLiteral("--range: \"linear\" is not a range mode (auto, percentile:P, "
                              "LOW:HIGH or raw)");
        QTest::newRow("labels of no mode")
            << QStringList{QStringLiteral("--labels=colour"), in, in}
            << QStringLiteral("--labels: \"colour\" is not gray, index or palette");
        // The option has to stand last here: before the files it would take the first file name as
        // its mode.
        QTest::newRow("labels without a mode") << QStringList{in, in, QStringLiteral("--labels")}
                                               << QStringLiteral("Missing value after '--labels'");
        const QString palette = QStringLiteral("palette labels are written only as TIFF (.tif, "
                                               ".tiff) or PNG (.png)");
        QTest::newRow("palette as PGM")
            << QStringList{QStringLiteral("--labels=palette"), in, QStringLiteral("out.pgm")}
            << QStringLiteral("--labels palette: OUTPUT \"out.pgm\": ") + palette;
        // Differs from the row above in three ways: --masks is present, the mode is a separate
        // argument, and the suffix is in upper case. The refusal has to be the same.
        QTest::newRow("palette as BMP, with masks")
            << QStringList{QStringLiteral("--masks"), QStringLiteral("--labels"),
                           QStringLiteral("palette"), in, QStringLiteral("OUT.BMP")}
            << QStringLiteral("--labels palette: OUTPUT \"OUT.BMP\": ") + palette;
        QTest::newRow("palette as PPM")
            << QStringList{QStringLiteral("--labels=palette"), in, QStringLiteral("out.ppm")}
            << QStringLiteral("--labels palette: OUTPUT \"out.ppm\": ") + palette;
        QTest::newRow("particle table of another format")
            << QStringList{QStringLiteral("--objects=particles.tsv"), in, in}
            << QStringLiteral("--objects: \"particles.tsv\" does not end in .csv or .json");
        // The value 4 is valid by itself; it is refused because no --objects file is there for it
        // to act on.
        QTest::newRow("minimum size without a particle table")
            << QStringList{QStringLiteral("--min-size=4"), in, in}
            << QStringLiteral("--min-size: goes with --objects FILE");
        // The value is joined to the option with an equals sign, so that "-1" is read as a value
        // and not as another option, and the empty string still arrives as an empty value.
        for (const char* size : {"-1", "4.5", "many", ""})
            QTest::addRow("minimum size \"%s\"", size)
                << QStringList{QStringLiteral("--objects=p.csv"),
                               QStringLiteral("--min-size=") + QLatin1String(size), in, in}
                << QStringLiteral("--min-size: \"%1\" is not a whole number of pixels, 0 or more")
                       .arg(QLatin1String(size));
        // The first path after --initial-labels is its value, which leaves two inputs, hence "got
        // 2".
        QTest::newRow("initial labels for two inputs")
            << QStringList{dir, QStringLiteral("--initial-labels"), in, in, in}
            << QStringLiteral("--initial-labels: goes with one INPUT; got 2");
    }

    void usageErrors()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        // The rows name relative outputs such as out.jpg. Running in an empty folder makes any
        // file written by mistake show up in the last check.
        const Outcome outcome = runTool(arguments, dir.path());
        QCOMPARE(outcome.exitCode, 2);
        const QString err = QString::fromLocal8Bit(outcome.err);
        QVERIFY2(err.startsWith(QStringLiteral("varnix-segment: ")), qPrintable(err));
        // Only the first line is searched. The usage text follows it and names the options itself,
        // so a search of the whole stream could find a match there by accident.
        QVERIFY2(err.section(QLatin1Char('\n'), 0, 0).contains(reason), qPrintable(err));
        QVERIFY(err.contains(QStringLiteral("Usage:")));
        QVERIFY(QDir(dir.path()).entryList(QDir::Files).isEmpty());
    }

    // The number tells failures() which argument the file replaces: 0 and 1 the input, 2 the
    // initial labels, and 3 and 4 the output. A new row has to use the number that fits its role.
    void failures_data()
    {
        QTest::addColumn<int>("failure");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("reason");
        QTest::newRow("missing input") << 0 << QStringLiteral("missing.tif")
                                       << QStringLiteral("cannot be opened: No such file");
        // The file has an image suffix but holds text, so the message has to come from looking at
        // the content.
        QTest::newRow("input not an image") << 1 << QStringLiteral("notes.png")
                                            << QStringLiteral("not an image: the file holds text");
        QTest::newRow("initial labels of another size")
            << 2 << goldenPath("tall.pgm") << QStringLiteral("the image is");
        QTest::newRow("unknown output suffix")
            << 3 << QStringLiteral("out.xyz") << QStringLiteral("unsupported image format");
        QTest::newRow("output folder missing")
            << 4 << QStringLiteral("no/such/out.tif") << QStringLiteral("cannot write image");
    }

    void failures()
    {
        QFETCH(int, failure);
        QFETCH(QString, file);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        // Both files are created for each row, although one row reads notes.png and one names
        // out.xyz, so that the checks at the end hold for all rows alike.
        QFile notes(dir.filePath(QStringLiteral("notes.png")));
        QVERIFY(notes.open(QIODevice::WriteOnly));
        notes.write("not an image");
        notes.close();
        // This file stands where the row with the unknown suffix wants to write. Its content shows
        // whether a refused run has touched an existing file.
        QFile existing(dir.filePath(QStringLiteral("out.xyz")));
        QVERIFY(existing.open(QIODevice::WriteOnly));
        existing.write("precious");
        existing.close();

        QString input = goldenPath("two_phase.pgm");
        QString output = QStringLiteral("out.tif");
        // Without --quiet, progress lines could join the error and break the check for a single
        // line.
        QStringList arguments{QStringLiteral("--quiet")};
        switch (failure) {
        case 0:
        case 1:
            input = file;
            break;
        case 2:
            arguments << QStringLiteral("--initial-labels") << file;
            break;
        default:
            output = file;
            break;
        }
        const Outcome outcome = runTool(arguments << input << output, dir.path());
        QCOMPARE(outcome.exitCode, 1);
        const QString err = QString::fromLocal8Bit(outcome.err);
        // The message starts with the file at fault exactly as the command line named it, so a
        // user with several files can tell which one is meant.
        QVERIFY2(err.startsWith(QStringLiteral("varnix-segment: %1: ").arg(file)), qPrintable(err));
        QVERIFY2(err.contains(reason), qPrintable(err));
        // One line only: unlike a usage error, a failed run does not print the usage text.
        QCOMPARE(err.count(QLatin1Char('\n')), 1);
        QCOMPARE(TestFiles::readAll(dir.filePath(QStringLiteral("out.xyz"))),
                 QByteArray("precious"));
        // out.tif is the output of the rows where an input or the labels are at fault; such a run
        // must not leave a result, not even a partial one.
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("out.tif"))));
    }

    // Three phases under heavy noise, segmented with the window's defaults:
    // two of them merge and the middle class ends with no pixel. The run
    // still succeeds; the tool says so on standard error, and the report
    // carries the same text in the class's row.
    void doubtfulResultWarns_data()
    {
        QTest::addColumn<QString>("report");
        QTest::newRow("csv") << QStringLiteral("report.csv");
        QTest::newRow("json") << QStringLiteral("report.json");
    }

    void doubtfulResultWarns()
    {
        QFETCH(QString, report);
        QTemporaryDir dir;
        const QString input = dir.filePath(QStringLiteral("noisy.pgm"));
        const std::vector<unsigned char> pixels = NoisyPhases::image(64, 45.0, 12345);
        // A binary PGM is a short text header followed by one byte per pixel, so the size in the
        // header has to match the 64 passed to image(). The byte count is given explicitly because
        // pixel data has no terminating zero and may contain zeros.
        QVERIFY(TestFiles::write(input,
                                 "P5\n64 64\n255\n"
                                     + QByteArray(reinterpret_cast<const char*>(pixels.data()),
                                                  qsizetype(pixels.size()))));
        const Outcome outcome = runTool(
            {QStringLiteral("--beta"), QStringLiteral("5.5"), QStringLiteral("--gamma"),
             QStringLiteral("0.1"), QStringLiteral("--classes"), QStringLiteral("3"),
             QStringLiteral("--quiet"), QStringLiteral("--report"), dir.filePath(report), input,
             dir.filePath(QStringLiteral("out.pgm"))});
        // Classes are counted from 0, so class 1 is the middle one of three and is found in row 1
        // of the report.
        const QString text = QStringLiteral(
            "Class 1 (gray 127) holds no pixels: two phases may have merged. "
            "Try a lower Capillarity, more EM loops, or fewer classes.");
        QCOMPARE(outcome.exitCode, 0);
        // The warning appears in spite of --quiet, and as the only line.
        QCOMPARE(outcome.errLines(),
                 QStringList{QStringLiteral("varnix-segment: warning: %1: %2").arg(input, text)});

        const QByteArray written = TestFiles::readAll(dir.filePath(report));
        // The JSON report is one array with an object per class. A class without a warning still
        // has the field, as an empty array.
        if (report.endsWith(QLatin1String(".json"))) {
            const QJsonArray rows = QJsonDocument::fromJson(written).array();
            QCOMPARE(rows.size(), 3);
            QCOMPARE(rows[0].toObject().value("warnings").toArray(), QJsonArray());
            QCOMPARE(rows[1].toObject().value("warnings").toArray(), QJsonArray{text});
        } else {
            const QList<QByteArray> lines = written.split('\n');
            // The warnings field follows the range and pixel size columns,
            // which are empty for 8-bit input without a size; auto and
            // criterion, empty for given parameters, and the field of the
            // run (a page's 8 neighbours, no volume) come after it.
            QVERIFY(lines[0].endsWith(",unit,area,area_unit,area_in_unit,warnings,auto,criterion,"
                                      "depth,neighbourhood,z_weight,pixel_depth,volume"));
            // Read against the header, the eight commas enclose the seven empty fields from unit
            // to criterion; then come depth 1 and neighbourhood 8, and the last three fields are
            // empty.
            QVERIFY2(lines[1].endsWith(",,,,,,,,1,8,,,"), lines[1].constData());
            // Five commas enclose the four empty fields from unit to area_in_unit. The text itself
            // contains commas, so the field has to be in quotes or it would split into several
            // columns.
            QVERIFY2(lines[2].endsWith(",,,,,\"" + text.toUtf8() + "\",,,1,8,,,"),
                     lines[2].constData());
        }
    }

    // The tables of 99 classes on this image need about 800 MB (two bytes
    // per class and pixel); below a limit of 1 GiB the tool refuses the run
    // before it allocates them.
    void runTooLargeForTheMemoryIsRefused()
    {
        // The test depends on limiting the address space of the child, so it is skipped where that
        // cannot be done.
        if (!ForkedChild::canRunOutOfMemory())
            QSKIP(ForkedChild::CannotRunOutOfMemory);
        QTemporaryDir dir;
        const QString input = dir.filePath(QStringLiteral("large.pgm"));
        QByteArray pixels(2000 * 2000, '\0');
        // The remainder runs from 0 to 254, so the values run from 1 to 255 and no pixel is zero;
        // i = 1 gives 1 + 14 = 15. The product passes 31 billion at the end, more than 32 bits
        // hold, so the index must not become an int.
        for (qsizetype i = 0; i < pixels.size(); ++i)
            pixels[i] = char(1 + (i * 7919) % 255);
        QVERIFY(TestFiles::write(input, "P5\n2000 2000\n255\n" + pixels));

        const Outcome outcome = runTool({QStringLiteral("--classes"), QStringLiteral("99"),
                                         QStringLiteral("--quiet"), input,
                                         QStringLiteral("out.pgm")},
                                        dir.path(), 1ull << 30);
        QCOMPARE(outcome.exitCode, 1);
        const QString err = outcome.errText();
        // The text stops before the number of pixels allowed, since that depends on the machine.
        QVERIFY2(err.startsWith(QStringLiteral("varnix-segment: %1: too large to segment with 99 "
                                               "classes (2000 x 2000 pixels; this machine allows "
                                               "at most ")
                                    .arg(input)),
                 qPrintable(err));
        // A failed allocation would end in some other message or a crash. One orderly line and no
        // output file show that the run was refused beforehand.
        QCOMPARE(outcome.errLines().size(), 1);
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("out.pgm"))));
    }
};

// A QCoreApplication is enough here, since QImage needs no display. The class is declared in a
// .cpp file, so the .moc file has to be included after it.
QTEST_GUILESS_MAIN(TestSegmentCli)
#include "tst_segmentcli.moc"
