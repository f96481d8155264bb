/*
 * Checks how the segmentation command treats sample depth and pixel size. Each test builds TIFF
 * files from computed samples in a temporary folder, runs the tool there, and reads back the
 * result's pages or tags and the report's rows. The expected numbers follow from the samples the
 * test wrote, so a change to a formula or a fixture has to be carried into the checks. Between
 * them the tests cover the mapping of 16-bit counts to a range, the 8-bit input that skips it, the
 * range shared by a stack, and classes without pixels.
 */
#include "cli/support/BatchFixtures.h"
#include "support/DepthFixtures.h"
#include "support/LibtiffWriter.h"

#include <QtTest>

#include <cstdint>
#include <vector>

using namespace BatchFixtures;
using SegmentTool::Outcome;

namespace {

// 0.5 x 0.25 micrometre pixels, as ImageJ writes them.
void giveMicronPixels(LibtiffWriter::Page* page)
{
    // The tags count pixels per unit, so the pixel size is the inverse: 1 / 2 = 0.5 wide and 1 / 4
    // = 0.25 high. The two differ so that swapped axes are noticed.
    page->xResolution = 2.0f;
    page->yResolution = 4.0f;
    // In TIFF the value 1 means that the resolution has no absolute unit. The micrometre therefore
    // has to come from the unit line of the description below.
    page->resolutionUnit = 1;
    page->description = QByteArrayLiteral("ImageJ=1.54f\nunit=micron\n");
}

// Runs the tool inside the folder, so the tests can give bare file names for input, output and
// report.
Outcome runHere(const QString& folder, const QStringList& arguments)
{
    SegmentTool::Options options;
    options.workingDirectory = folder;
    return SegmentTool::run(arguments, options);
}

} // namespace

// Input of more than 8 bits through --range, and the pixel size from the
// input into the result and the report.
class TestSegmentDepths final : public QObject
{
    Q_OBJECT

private slots:
    // The same three-phase scene as 12-bit camera counts in 16-bit samples
    // and as 8-bit data: both find the phases equally well, and the report
    // gives the 12-bit classes in counts and their areas in square
    // micrometres.
    void twelveBitSceneSegmentsLikeItsEightBitTwin_data()
    {
        QTest::addColumn<quint32>("seed");
        QTest::newRow("seed 1") << 1u;
        QTest::newRow("seed 2024") << 2024u;
    }

    void twelveBitSceneSegmentsLikeItsEightBitTwin()
    {
        QFETCH(quint32, seed);
        QTemporaryDir dir;
        const DepthFixtures::PhaseScene scene = DepthFixtures::threePhaseScene(seed);
        // Only the 12-bit file gets a pixel size; the areas are checked in its report alone.
        LibtiffWriter::Page counts = DepthFixtures::page16(scene.width, scene.height,
                                                           scene.counts12);
        giveMicronPixels(&counts);
        QVERIFY(LibtiffWriter::write(dir.filePath(QStringLiteral("12-bit.tif")), "w", {counts}));
        QVERIFY(
            LibtiffWriter::write(dir.filePath(QStringLiteral("8-bit.tif")), "w",
                                 {DepthFixtures::page8(scene.width, scene.height, scene.gray8)}));
        // Both runs share these options, so the depth of the input is what differs between them.
        const QStringList classes{QStringLiteral("--classes"), QStringLiteral("3")};
        const Outcome twelve = runHere(dir.path(),
                                       classes
                                           + QStringList{QStringLiteral("--report=12.csv"),
                                                         QStringLiteral("12-bit.tif"),
                                                         QStringLiteral("12-segmented.tif")});
        QVERIFY2(twelve.exitCode == 0, twelve.err.constData());
        const Outcome eight = runHere(
            dir.path(),
            classes + QStringList{QStringLiteral("8-bit.tif"), QStringLiteral("8-segmented.tif")});
        QVERIFY2(eight.exitCode == 0, eight.err.constData());

        // value(0) gives an empty page where the result could not be read, instead of an access
        // past the end of the list.
        const double accuracy12 = DepthFixtures::accuracy(
            scene,
            SegmentTool::grayPages(dir.filePath(QStringLiteral("12-segmented.tif"))).value(0));
        const double accuracy8 = DepthFixtures::accuracy(
            scene,
            SegmentTool::grayPages(dir.filePath(QStringLiteral("8-segmented.tif"))).value(0));
        // The absolute bound comes first, because two equally bad results would pass the
        // comparison after it. That one allows two percentage points: 0.95 against 0.94 passes,
        // 0.95 against 0.92 does not.
        QVERIFY2(accuracy8 > 0.9, qPrintable(QString::number(accuracy8)));
        QVERIFY2(qAbs(accuracy12 - accuracy8) <= 0.02,
                 qPrintable(QStringLiteral("12-bit %1, 8-bit %2").arg(accuracy12).arg(accuracy8)));

        const QList<QVariantMap> rows = readReport(dir.filePath(QStringLiteral("12.csv")));
        QCOMPARE(rows.size(), 3);
        // The mean counts of the scene's phases from dark to bright. They are compared by index,
        // so the report's rows have to come in the same order.
        const double means[3] = {900.0, 2000.0, 3100.0};
        double area = 0.0;
        for (int c = 0; c < 3; ++c) {
            const QVariantMap& row = rows[c];
            QCOMPARE(row.value("unit").toString(), QStringLiteral("µm"));
            QCOMPARE(row.value("pixel_width").toDouble(), 0.5);
            QCOMPARE(row.value("pixel_height").toDouble(), 0.25);
            // One pixel covers 0.5 x 0.25 = 0.125 square micrometres, so a class of 1000 pixels
            // has an area of 125.
            QCOMPARE(row.value("area").toDouble(), row.value("pixels").toDouble() * 0.125);
            area += row.value("area").toDouble();
            // The mapped mean back in counts: the phase's mean, give or take
            // the noise and the few pixels of the other phases.
            QVERIFY2(qAbs(row.value("raw_mean").toDouble() - means[c]) < 150.0,
                     qPrintable(row.value("raw_mean").toString()));
            // The spread has to be scaled back to counts as well: anything between 230 and 470
            // passes.
            QVERIFY2(qAbs(row.value("raw_sigma").toDouble() - 350.0) < 120.0,
                     qPrintable(row.value("raw_sigma").toString()));
        }
        // The areas add up to the whole image only if each pixel is counted in exactly one class.
        QCOMPARE(area, scene.width * scene.height * 0.125);
    }

    // 8-bit input is never mapped: every mode gives the bytes that no mode
    // gives, and the report has no range.
    void eightBitInputIgnoresTheRange_data()
    {
        // One row for each kind of range that can be asked for explicitly: fixed limits, a
        // percentile and raw.
        QTest::addColumn<QString>("range");
        QTest::newRow("fixed") << "100:200";
        QTest::newRow("percentile") << "percentile:10";
        QTest::newRow("raw") << "raw";
    }

    void eightBitInputIgnoresTheRange()
    {
        QFETCH(QString, range);
        QTemporaryDir dir;
        // Written through libtiff without resolution tags (Qt's writer
        // always writes some).
        const DepthFixtures::PhaseScene scene = DepthFixtures::threePhaseScene(5, 32, 24);
        QVERIFY(
            LibtiffWriter::write(dir.filePath(QStringLiteral("cells.tif")), "w",
                                 {DepthFixtures::page8(scene.width, scene.height, scene.gray8)}));
        // The run without --range is the reference. It must not be empty, or two runs that both
        // produced nothing would count as equal.
        const QList<QByteArray> plain = singleRun(dir.path(), QStringLiteral("cells.tif"));
        QVERIFY(!plain.isEmpty());
        QCOMPARE(singleRun(dir.path(), QStringLiteral("cells.tif"),
                           {QStringLiteral("--range"), range}),
                 plain);
        // A further run with a report, since the comparison above covers only the result's bytes.
        const Outcome outcome = runIn(dir.path(),
                                      {QStringLiteral("--range"), range,
                                       QStringLiteral("--report=r.csv"),
                                       QStringLiteral("cells.tif"), QStringLiteral("out.tif")});
        QCOMPARE(outcome.exitCode, 0);
        const QList<QVariantMap> rows = readReport(dir.filePath(QStringLiteral("r.csv")));
        QVERIFY(!rows.isEmpty());
        for (const QVariantMap& row : rows) {
            QCOMPARE(row.value("range_low").toString(), QString());
            // Without a mapping there is nothing to convert back, so the raw mean is the mean
            // itself.
            QCOMPARE(row.value("raw_mean").toDouble(), row.value("mean").toDouble());
            // No pixel size in the file: the four columns stay empty.
            for (const char* key : {"pixel_width", "pixel_height", "unit", "area"})
                QCOMPARE(row.value(key).toString(), QString());
        }
    }

    // The pages of a 16-bit stack with different ranges share one window,
    // so their classes' gray values mean the same counts; the resolution
    // tags reach every page of the result, and a single page's result.
    void aStackSharesOneRangeAndKeepsItsPixelSize()
    {
        QTemporaryDir dir;
        const int width = 24;
        const int height = 16;
        // The first page spans 100 to 415 and the second 1000 to 3000. Neither has both ends of
        // the common range, so a range taken from one page alone cannot pass.
        std::vector<std::uint16_t> dim;
        std::vector<std::uint16_t> bright;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                dim.push_back(std::uint16_t(x < width / 2 ? 100 + (x * y) % 7 : 400 + y));
                bright.push_back(std::uint16_t(x < width / 2 ? 1000 + y : 3000 - (x * y) % 9));
            }
        }
        LibtiffWriter::Page first = DepthFixtures::page16(width, height, dim);
        LibtiffWriter::Page second = DepthFixtures::page16(width, height, bright);
        giveMicronPixels(&first);
        giveMicronPixels(&second);
        QVERIFY(
            LibtiffWriter::write(dir.filePath(QStringLiteral("stack.tif")), "w", {first, second}));
        const Outcome outcome = runIn(dir.path(),
                                      {QStringLiteral("--report=r.json"),
                                       QStringLiteral("stack.tif"), QStringLiteral("out.tif")});
        QVERIFY2(outcome.exitCode == 0, outcome.err.constData());
        const QList<QVariantMap> rows = readReport(dir.filePath(QStringLiteral("r.json")));
        // Two pages with three classes each; no --classes is given, so this relies on the default
        // of three.
        QCOMPARE(rows.size(), 6);
        for (const QVariantMap& row : rows) {
            // The lowest count of the first page and the highest of the second, in the rows of
            // both pages.
            QCOMPARE(row.value("range_low").toInt(), 100);
            QCOMPARE(row.value("range_high").toInt(), 3000);
        }

        // Takes one page out of the stack, to see that the tags also survive when the result is
        // not a stack.
        const QString single = dir.filePath(QStringLiteral("page2.tif"));
        QVERIFY(
            runIn(dir.path(), {QStringLiteral("--pages=2"), QStringLiteral("stack.tif"), single})
                .exitCode
            == 0);
        // The page numbers here count from 0, while --pages counts from 1: page 2 of the stack is
        // page 0 of page2.tif.
        for (const auto& [file, page] :
             {std::pair{QStringLiteral("out.tif"), 0}, std::pair{QStringLiteral("out.tif"), 1},
              std::pair{QStringLiteral("page2.tif"), 0}}) {
            const LibtiffWriter::Resolution tags = LibtiffWriter::readResolution(dir.filePath(file),
                                                                                 page);
            QVERIFY2(tags.found, qPrintable(file));
            QCOMPARE(tags.x, 2.0f);
            QCOMPARE(tags.y, 4.0f);
            QCOMPARE(tags.unit, 1);
            // The resolution tags alone give no unit, so the description has to be carried over
            // with them.
            QVERIFY(tags.description.contains("unit=micron\n"));
        }
    }

    // Four classes on a page of two phases leave two classes empty, and a
    // page of zeros leaves every class without a pixel to be estimated
    // from: none of them has a mean, a variance or raw values in the
    // report (no made-up counts below the range), in 8 bits as in 16.
    void classesWithoutPixelsHaveNoModel_data()
    {
        QTest::addColumn<bool>("sixteen");
        QTest::newRow("8-bit") << false;
        QTest::newRow("16-bit") << true;
    }

    void classesWithoutPixelsHaveNoModel()
    {
        QFETCH(bool, sixteen);
        QTemporaryDir dir;
        const int width = 40;
        const int height = 30;
        // The left half holds 1000 to 1039 and the right half 3000 to 3039: two narrow groups with
        // a wide gap, which leave nothing for the other two of four classes.
        std::vector<std::uint16_t> phases;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x)
                phases.push_back(
                    std::uint16_t((x < width / 2 ? 1000 : 3000) + (x * 7 + y * 3) % 40));
        }
        const std::vector<std::uint16_t> zeros(phases.size(), 0);
        QList<LibtiffWriter::Page> pages;
        // The list holds pointers so that the two sample vectors are not copied.
        for (const std::vector<std::uint16_t>* samples :
             std::initializer_list<const std::vector<std::uint16_t>*>{&phases, &zeros}) {
            if (sixteen) {
                pages << DepthFixtures::page16(width, height, *samples);
            } else {
                std::vector<std::uint8_t> bytes;
                // Dividing by 16 brings the counts into one byte and keeps the phases apart: the
                // halves become 62 to 64 and 187 to 189, and zeros stay zero.
                for (const std::uint16_t v : *samples)
                    bytes.push_back(std::uint8_t(v / 16));
                pages << DepthFixtures::page8(width, height, bytes);
            }
        }
        QVERIFY(LibtiffWriter::write(dir.filePath(QStringLiteral("two.tif")), "w", pages));
        const Outcome outcome = runHere(dir.path(),
                                        {QStringLiteral("--classes=4"), QStringLiteral("--quiet"),
                                         QStringLiteral("--report=r.csv"),
                                         QStringLiteral("two.tif"), QStringLiteral("out.tif")});
        QVERIFY2(outcome.exitCode == 0, outcome.err.constData());
        const QList<QVariantMap> rows = readReport(dir.filePath(QStringLiteral("r.csv")));
        // Four classes on each of two pages; a class without pixels still has its row.
        QCOMPARE(rows.size(), 8);
        int modelled = 0;
        for (const QVariantMap& row : rows) {
            const bool zeroPage = row.value("page").toInt() == 2;
            // On the page of zeros there is no nonzero pixel to take a fraction of, so the field
            // is empty there. On the first page it has to be filled, if only with 0.
            QCOMPARE(row.value("nonzero_fraction").toString().isEmpty(), zeroPage);
            const bool held = !zeroPage && row.value("nonzero_fraction").toDouble() > 0.0;
            // The two sides differ exactly when a class with pixels has a value and a class
            // without pixels has an empty field, so one check covers both cases.
            for (const char* key : {"mean", "variance", "raw_mean", "raw_sigma"})
                QVERIFY2(row.value(key).toString().isEmpty() != held,
                         qPrintable(QStringLiteral("%1: %2").arg(key, row.value(key).toString())));
            if (!held)
                continue;
            ++modelled;
            // 8-bit input has no range in the report, so the bounds are those of the nonzero 8-bit
            // values.
            const double low = sixteen ? row.value("range_low").toDouble() : 1.0;
            const double high = sixteen ? row.value("range_high").toDouble() : 255.0;
            QVERIFY(row.value("raw_mean").toDouble() >= low);
            QVERIFY(row.value("raw_mean").toDouble() <= high);
        }
        // Two classes of the first page and none of the second. Without this count the loop would
        // also pass if each class were reported as empty.
        QCOMPARE(modelled, 2);
    }
};

QTEST_GUILESS_MAIN(TestSegmentDepths)
#include "tst_segmentdepths.moc"
