#include "cli/support/BatchFixtures.h"
#include "kernel/GrayMapping.h"
#include "kernel/SegmentationKernel.h"
#include "kernel/VolumeParameters.h"
#include "reference/NoisyPhases.h"
#include "report/LabelVolume.h"
#include "report/ParticleCensus.h"
#include "support/ForkedChild.h"
#include "support/GoldenCases.h"
#include "support/LibtiffWriter.h"
#include "support/TestFiles.h"

#include <QtTest>

#include <algorithm>

using namespace BatchFixtures;
using SegmentTool::Outcome;

namespace {

constexpr int Side = 24;
constexpr int Depth = 4;

// Page k of the volume: the noisy phases of a seed of its own.
QByteArray pageOf(int page)
{
    const std::vector<unsigned char> pixels = NoisyPhases::image(Side, 25.0, 90 + page);
    return QByteArray(reinterpret_cast<const char*>(pixels.data()), qsizetype(pixels.size()));
}

// Writes Depth such pages as one TIFF, with ImageJ's description when it is
// given and the resolution of 2 pixels per unit beside it.
bool writeVolume(const QString& path, const QByteArray& description = QByteArray())
{
    QList<LibtiffWriter::Page> pages;
    for (int k = 0; k < Depth; ++k) {
        LibtiffWriter::Page page;
        page.width = Side;
        page.height = Side;
        page.samples = pageOf(k);
        if (!description.isEmpty()) {
            page.xResolution = page.yResolution = 2.0f;
            page.resolutionUnit = 1;
            page.description = description;
        }
        pages << page;
    }
    return LibtiffWriter::write(path, "w", pages);
}

QByteArray imageJDescription(const char* spacing)
{
    return QByteArray("ImageJ=1.54f\nimages=4\nslices=4\nunit=micron\n")
        + (spacing ? QByteArray("spacing=") + spacing + '\n' : QByteArray());
}

// The kernel's volume run of the pages, as BatchFixtures' parameters ask.
QByteArray volumeRun(const QList<int>& pages, int neighbours, double weight)
{
    QByteArray input;
    for (const int page : pages)
        input += pageOf(page);
    QByteArray output = input;
    SegmentationParameters parameters;
    parameters.emIterations = 3;
    parameters.mpmIterations = 3;
    parameters.numberOfClasses = 3;
    VolumeParameters field;
    field.neighbours = neighbours;
    field.outOfPlaneWeight = weight;
    const SegmentationOutcome outcome =
        SegmentationKernel::segmentVolume(reinterpret_cast<const unsigned char*>(input.constData()),
                                          reinterpret_cast<unsigned char*>(output.data()), Side,
                                          Side, int(pages.size()), parameters, field);
    return outcome.finished() ? output : QByteArray();
}

QByteArray joined(const QList<QByteArray>& pages)
{
    QByteArray all;
    for (const QByteArray& page : pages)
        all += page;
    return all;
}

} // namespace

// varnix-segment --volume: the pages of each input as one volume.
class TestSegmentVolume final : public QObject
{
    Q_OBJECT

private slots:
    // The result is the kernel's volume run of the pages taken, in their
    // order, with the neighbourhood and weight asked for, and the same at
    // every thread count.
    void theVolumeIsOneRunAtAnyThreadCount_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QList<int>>("pages");
        QTest::addColumn<int>("neighbours");
        QTest::addColumn<double>("weight");
        QTest::newRow("26, the default") << QStringList() << QList<int>{0, 1, 2, 3} << 26 << 1.0;
        QTest::newRow("18, --z-spacing 1.5")
            << QStringList{"--neighbours", "18", "--z-spacing", "1.5"} << QList<int>{0, 1, 2, 3}
            << 18 << 1.0 / 1.5;
        QTest::newRow("6, --z-spacing 0.4, --pages 1,2,4")
            << QStringList{"--neighbours", "6", "--z-spacing", "0.4", "--pages", "1,2,4"}
            << QList<int>{0, 1, 3} << 6 << 1.0 / 0.4;
    }

    void theVolumeIsOneRunAtAnyThreadCount()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QList<int>, pages);
        QFETCH(int, neighbours);
        QFETCH(double, weight);
        QTemporaryDir dir;
        QVERIFY(writeVolume(dir.filePath("volume.tif")));
        const QByteArray expected = volumeRun(pages, neighbours, weight);
        QVERIFY(!expected.isEmpty());
        for (const int threads : {1, 2, 8, 16}) {
            const QString output = QStringLiteral("out%1.tif").arg(threads);
            const Outcome outcome = runIn(dir.path(),
                                          arguments
                                              + QStringList{"--volume", "--quiet", "--threads",
                                                            QString::number(threads), "volume.tif",
                                                            output});
            QCOMPARE(outcome.errLinesBesidesWarnings(), QStringList());
            QCOMPARE(outcome.exitCode, 0);
            const QList<QByteArray> written = SegmentTool::grayPages(dir.filePath(output));
            QCOMPARE(written.size(), pages.size());
            QVERIFY2(joined(written) == expected, qPrintable(output));
        }
    }

    // A volume of one page is the page's 2-D run, bit for bit: the golden
    // cases through --volume.
    void aVolumeOfOnePageIsTheImagesRun_data() { GoldenData::addTestRows(); }

    void aVolumeOfOnePageIsTheImagesRun()
    {
        QFETCH(GoldenCase, golden);
        QTemporaryDir dir;
        QStringList arguments{"--volume",  "--quiet",
                              "--beta",    golden.beta,
                              "--gamma",   golden.gamma,
                              "--em",      QString::number(golden.emIterations),
                              "--mpm",     QString::number(golden.mpmIterations),
                              "--classes", QString::number(golden.numberOfClasses)};
        if (!golden.seedPath.isEmpty())
            arguments << "--initial-labels" << golden.seedPath;
        const QString output = dir.filePath("out.pgm");
        SegmentTool::Options options;
        options.workingDirectory = dir.path();
        const Outcome outcome = SegmentTool::run(arguments << golden.inputPath << output, options);
        QCOMPARE(outcome.exitCode, 0);
        const PgmImage expected = GoldenData::readPgm(golden.expectedPath);
        const PgmImage written = GoldenData::readPgm(output);
        QCOMPARE(written.width, expected.width);
        QVERIFY(written.pixels == expected.pixels);
    }

    // Pages of several sizes make no volume: the file fails before any run,
    // with both sizes named, and nothing is written; a selection of pages
    // of one size runs.
    void pagesOfSeveralSizesAreRefused()
    {
        QTemporaryDir dir;
        QVERIFY(makeFixture(dir.path(), "stack.tif"));
        const Outcome refused = runIn(dir.path(), {"--volume", "stack.tif", "out.tif"});
        QCOMPARE(refused.exitCode, 1);
        QCOMPARE(refused.errLines(),
                 QStringList{"varnix-segment: stack.tif: the pages of a volume must be of one "
                             "size: page 1 is 24 x 20 pixels, page 2 30 x 16 pixels"});
        QVERIFY(!QFileInfo::exists(dir.filePath("out.tif")));

        const Outcome taken =
            runIn(dir.path(), {"--volume", "--quiet", "--pages", "1,3", "stack.tif", "out.tif"});
        QCOMPARE(taken.errLinesBesidesWarnings(), QStringList());
        QCOMPARE(SegmentTool::grayPages(dir.filePath("out.tif")).size(), 2);
    }

    // --report has one row per class for the volume, its pixels counted over
    // all its pages, its volume in the unit cubed where the pixel size and
    // the spacing are known; --page-report has the rows of each page, with
    // the volume's class model. The spacing given takes the place of the
    // file's.
    void theReportsOfAVolume_data()
    {
        QTest::addColumn<QByteArray>("description");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<double>("spacing");
        QTest::addColumn<double>("weight");
        QTest::newRow("no pixel size") << QByteArray() << QStringList() << 0.0 << 1.0;
        QTest::newRow("the file's spacing")
            << imageJDescription("1.25") << QStringList() << 1.25 << 0.4;
        QTest::newRow("pixel size, no spacing")
            << imageJDescription(nullptr) << QStringList() << 0.0 << 1.0;
        QTest::newRow("--z-spacing over the file's")
            << imageJDescription("1.25") << QStringList{"--z-spacing", "2"} << 2.0 << 0.25;
    }

    void theReportsOfAVolume()
    {
        QFETCH(QByteArray, description);
        QFETCH(QStringList, arguments);
        QFETCH(double, spacing);
        QFETCH(double, weight);
        QTemporaryDir dir;
        QVERIFY(writeVolume(dir.filePath("volume.tif"), description));
        const Outcome outcome = runIn(dir.path(),
                                      arguments
                                          + QStringList{"--volume", "--quiet", "--report",
                                                        "volume.csv", "--page-report", "pages.json",
                                                        "volume.tif", "out.tif"});
        QCOMPARE(outcome.errLinesBesidesWarnings(), QStringList());
        QCOMPARE(outcome.exitCode, 0);
        const QList<QByteArray> written = SegmentTool::grayPages(dir.filePath("out.tif"));
        QCOMPARE(written.size(), Depth);
        QVERIFY(joined(written) == volumeRun({0, 1, 2, 3}, 26, weight));

        const QList<QVariantMap> volume = readReport(dir.filePath("volume.csv"));
        const QList<QVariantMap> pages = readReport(dir.filePath("pages.json"));
        QCOMPARE(volume.size(), 3);
        QCOMPARE(pages.size(), 3 * Depth);
        const bool sized = !description.isEmpty();
        for (int c = 0; c < 3; ++c) {
            const QVariantMap& row = volume[c];
            const char gray = char(SegmentationKernel::grayOfClass(c, 3));
            const qint64 pixels = joined(written).count(gray);
            QCOMPARE(row["page"].toString(), QString());
            QCOMPARE(row["depth"].toInt(), Depth);
            QCOMPARE(row["neighbourhood"].toInt(), 26);
            QCOMPARE(row["z_weight"].toDouble(), weight);
            QCOMPARE(row["pixels"].toLongLong(), pixels);
            QCOMPARE(row["fraction"].toDouble(), double(pixels) / (Side * Side * Depth));
            QCOMPARE(row["area"].toString(), QString());
            QCOMPARE(row["unit"].toString(), sized ? QStringLiteral("µm") : QString());
            QCOMPARE(row["pixel_depth"].toDouble(), sized ? spacing : 0.0);
            QCOMPARE(row["volume"].toDouble(),
                     sized && spacing > 0 ? double(pixels) * 0.25 * spacing : 0.0);
            for (int k = 0; k < Depth; ++k) {
                const QVariantMap& pageRow = pages[k * 3 + c];
                QCOMPARE(pageRow["page"].toInt(), k + 1);
                QCOMPARE(pageRow["depth"].toInt(), 1);
                QCOMPARE(pageRow["pixels"].toLongLong(), qint64(written[k].count(gray)));
                QCOMPARE(pageRow["mean"].toDouble(), row["mean"].toDouble());
                QVERIFY(row["mean"].toDouble() > 0.0);
                QVERIFY(pageRow["volume"].isNull());
                if (sized)
                    QCOMPARE(pageRow["area"].toDouble(), double(written[k].count(gray)) * 0.25);
            }
        }
        // The result states the pixel size and the spacing the run took.
        const LibtiffWriter::Resolution resolution = LibtiffWriter::readResolution(
            dir.filePath("out.tif"));
        QCOMPARE(resolution.x, sized ? 2.0f : 0.0f);
        QCOMPARE(resolution.description.contains("spacing=1.25"),
                 sized && description.contains("spacing=1.25"));
    }

    // --objects on a volume counts the regions of the whole volume, joined
    // across its pages in the run's neighbourhood: one row per class, with
    // no page, as the particle census of the written volume gives them.
    void theParticlesOfAVolume_data()
    {
        QTest::addColumn<int>("neighbours");
        QTest::newRow("6") << 6;
        QTest::newRow("26") << 26;
    }

    void theParticlesOfAVolume()
    {
        QFETCH(int, neighbours);
        QTemporaryDir dir;
        QVERIFY(writeVolume(dir.filePath("volume.tif"), imageJDescription("1.25")));
        const Outcome outcome = runIn(dir.path(),
                                      {"--volume", "--quiet", "--neighbours",
                                       QString::number(neighbours), "--objects", "objects.csv",
                                       "volume.tif", "out.tif"});
        QCOMPARE(outcome.errLinesBesidesWarnings(), QStringList());
        QCOMPARE(outcome.exitCode, 0);
        const QByteArray gray = joined(SegmentTool::grayPages(dir.filePath("out.tif")));
        ParticleCensus::Context context;
        context.page = 0;
        context.calibration = {0.5, 0.5, "\xc2\xb5m"};
        context.pageSpacing = 1.25;
        const std::vector<ParticleReportRow> expected = ParticleCensus::count(
            LabelVolume::ofGray(reinterpret_cast<const unsigned char*>(gray.constData()), Side,
                                Side, Depth, 3),
            context, neighbours);
        const QList<QVariantMap> rows = readReport(dir.filePath("objects.csv"));
        QCOMPARE(rows.size(), 3);
        for (int c = 0; c < 3; ++c) {
            QCOMPARE(rows[c]["page"].toString(), QString());
            QCOMPARE(rows[c]["depth"].toInt(), Depth);
            QCOMPARE(rows[c]["neighbourhood"].toInt(), neighbours);
            QCOMPARE(rows[c]["regions"].toULongLong(), expected[std::size_t(c)].regions);
            QCOMPARE(rows[c]["border_regions"].toULongLong(),
                     expected[std::size_t(c)].borderRegions);
            QCOMPARE(rows[c]["pixel_depth"].toDouble(), 1.25);
        }
    }

    // Parameters chosen from the image are chosen page by page: a volume
    // refuses them before a page is read, and writes nothing.
    void aVolumeTakesGivenParametersOnly()
    {
        QTemporaryDir dir;
        QVERIFY(writeVolume(dir.filePath("volume.tif")));
        const Outcome outcome = runIn(dir.path(),
                                      {"--volume", "--classes", "auto", "volume.tif", "out.tif"});
        QCOMPARE(outcome.exitCode, 1);
        QCOMPARE(outcome.errLines(),
                 QStringList{"varnix-segment: volume.tif: a volume is segmented with the "
                             "parameters given: none can be chosen from the image (auto)"});
        QVERIFY(!QFileInfo::exists(dir.filePath("out.tif")));
    }

    // Without --volume the page report has the rows of the report.
    void thePageReportOfPagesIsTheReport()
    {
        QTemporaryDir dir;
        QVERIFY(makeFixture(dir.path(), "stack.tif"));
        const Outcome outcome = runIn(dir.path(),
                                      {"--quiet", "--report", "r.csv", "--page-report", "p.csv",
                                       "stack.tif", "out.tif"});
        QCOMPARE(outcome.exitCode, 0);
        QCOMPARE(TestFiles::readAll(dir.filePath("p.csv")),
                 TestFiles::readAll(dir.filePath("r.csv")));
        QCOMPARE(readReport(dir.filePath("r.csv")).size(), 9);
    }

    // The page report is checked as the report is: its suffix, and that it
    // would not replace a file the batch reads or the other report.
    void pageReportErrors_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("error");
        QTest::newRow("suffix") << QStringList{"--page-report", "p.txt"}
                                << QStringLiteral("varnix-segment: --page-report: \"p.txt\" does "
                                                  "not end in .csv or .json");
        QTest::newRow("the report")
            << QStringList{"--page-report", "page1.tif.csv", "--report", "page1.tif.csv"}
            << QStringLiteral("varnix-segment: --page-report \"page1.tif.csv\" is the same file "
                              "as --report \"page1.tif.csv\": writing it would replace the "
                              "report");
    }

    void pageReportErrors()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, error);
        QTemporaryDir dir;
        QVERIFY(makeFixture(dir.path(), "page1.tif"));
        const Outcome outcome = runIn(dir.path(), arguments + QStringList{"page1.tif", "out.tif"});
        QCOMPARE(outcome.exitCode, 2);
        QCOMPARE(outcome.errLines().value(0), error);
        QVERIFY(!QFileInfo::exists(dir.filePath("out.tif")));
    }

    // The volume's memory is checked for the whole volume before a page is
    // read: 16 pages that each fit alone, with 99 classes, do not fit
    // together below an address space of 1 GiB.
    void aVolumeTooLargeIsRefusedBeforeItRuns()
    {
        if (!ForkedChild::canRunOutOfMemory())
            QSKIP(ForkedChild::CannotRunOutOfMemory);
        QTemporaryDir dir;
        QList<LibtiffWriter::Page> pages;
        for (int k = 0; k < 16; ++k) {
            LibtiffWriter::Page page;
            page.width = page.height = 1000;
            page.samples = QByteArray(1000 * 1000, char(1 + k));
            pages << page;
        }
        QVERIFY(LibtiffWriter::write(dir.filePath("large.tif"), "w", pages));
        SegmentTool::Options options;
        options.workingDirectory = dir.path();
        options.addressSpace = 1ull << 30;
        const Outcome outcome = SegmentTool::run(
            {"--volume", "--classes", "99", "--quiet", "large.tif", "out.tif"}, options);
        QCOMPARE(outcome.exitCode, 1);
        QVERIFY2(outcome.errText().startsWith(
                     "varnix-segment: large.tif: too large to segment as a volume with 99 "
                     "classes (1000 x 1000 x 16 voxels; this machine allows at most "),
                 qPrintable(outcome.errText()));
        QCOMPARE(outcome.errLines().size(), 1);
        QVERIFY(!QFileInfo::exists(dir.filePath("out.tif")));
    }
};

QTEST_GUILESS_MAIN(TestSegmentVolume)
#include "tst_segmentvolume.moc"
