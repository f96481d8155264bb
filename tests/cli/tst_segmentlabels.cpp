/*
 * Checks how the tool stores its classes and what it writes with them, using its plain gray result
 * as the reference. Expected class numbers and masks are computed from the gray pages by classesOf
 * and maskOf, then compared with the pixels that an independent reader finds in the output. The
 * tests thus establish that the encodings agree with one another, not that the segmentation itself
 * is right. Names are checked by listing the output folder, so a surplus file fails a test as a
 * missing one does.
 */
#include "batch/BatchPlan.h"
#include "cli/support/BatchFixtures.h"
#include "imageio/LabelFileSet.h"
#include "kernel/GrayMapping.h"
#include "support/DepthFixtures.h"
#include "support/IndependentReader.h"
#include "support/LibtiffWriter.h"
#include "support/TestFiles.h"

#include <QtTest>

using namespace BatchFixtures;
using SegmentTool::Outcome;

namespace {

// The fixtures' runs have three classes.
const int Classes = 3;

// The class numbers of a gray result's page.
QByteArray classesOf(QByteArray gray)
{
    // The page came by value, so the caller's gray pixels stay as they are. The cast matters where
    // char is signed: gray 255 would otherwise reach classOfGray as -1.
    for (char& value : gray)
        value = char(SegmentationKernel::classOfGray(static_cast<unsigned char>(value), Classes));
    return gray;
}

// White (255) where the pixel belongs to classIndex and black (0) elsewhere. A pixel of class 1 is
// thus white in the mask for 1 and black in those for 0 and 2, and no pixel is white in two masks.
QByteArray maskOf(QByteArray gray, int classIndex)
{
    for (char& value : gray)
        value = SegmentationKernel::classOfGray(static_cast<unsigned char>(value), Classes)
                == classIndex
            ? char(255)
            : char(0);
    return gray;
}

// Drops everything but the pixels, so that pages can be compared as one list, in order and number
// too.
QList<QByteArray> pixelsOf(const IndependentReader::Image& image)
{
    QList<QByteArray> pages;
    for (const IndependentReader::Page& page : image.pages)
        pages << page.pixels;
    return pages;
}

// Three pages of 20 x 16 pixels in three bands, 0.5 x 0.25 micrometre
// pixels 0.3 micrometres apart as ImageJ states them, or no pixel size.
bool makeCalibratedStack(const QString& path, bool calibrated)
{
    QList<LibtiffWriter::Page> pages;
    for (int p = 0; p < 3; ++p) {
        std::vector<std::uint8_t> samples;
        // Integer division makes the bands: 3 * x / 20 is 0 for x up to 6, 1 for 7 to 13 and 2
        // from 14 on, which gives base values of 40, 120 and 200. The remainder adds 0 to 10, so
        // the largest sample is 210 and fits a byte. As p is part of the sum, the pages differ,
        // and a page taken in the wrong order would show.
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 20; ++x)
                samples.push_back(std::uint8_t(40 + 80 * (3 * x / 20) + (x * 7 + y * 3 + p) % 11));
        }
        LibtiffWriter::Page page = DepthFixtures::page8(20, 16, samples);
        if (calibrated) {
            // TIFF states resolution as pixels per unit: 2 and 4 pixels per micrometre are pixels
            // of 0.5 x 0.25. Resolution unit 1 means no absolute unit, so the micrometre comes
            // from the description alone.
            page.xResolution = 2.0f;
            page.yResolution = 4.0f;
            page.resolutionUnit = 1;
            page.description = QByteArrayLiteral("ImageJ=1.54f\nunit=micron\nspacing=0.3\n");
        }
        pages << page;
    }
    return LibtiffWriter::write(path, "w", pages);
}

// Sorted by name, as entryList does by default, so expected lists have to be sorted too. Hidden
// files count, which brings leftovers to light.
QStringList filesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
}

} // namespace

// --labels and --masks: what each result stores, the masks beside it, the
// names of a batch, and the calibration the next tool reads, each read back
// by other tools' readers (tifffile, Pillow).
class TestSegmentLabels final : public QObject
{
    Q_OBJECT

private slots:
    // Every page of a stack (of pages of two sizes), in each encoding, is
    // the gray result's page in other numbers.
    void labelsOfAStack_data()
    {
        // The photometric values are TIFF's own: 1 is gray with black as zero, 3 is a colour
        // palette.
        QTest::addColumn<QString>("labels");
        QTest::addColumn<QString>("output");
        QTest::addColumn<int>("photometric");
        QTest::newRow("gray") << "gray"
                              << "out.tif" << 1;
        QTest::newRow("index") << "index"
                               << "out.tif" << 1;
        QTest::newRow("palette") << "palette"
                                 << "out.tif" << 3;
        QTest::newRow("palette OME-TIFF") << "palette"
                                          << "out.ome.tif" << 3;
    }

    void labelsOfAStack()
    {
        QFETCH(QString, labels);
        QFETCH(QString, output);
        QFETCH(int, photometric);
        QTemporaryDir dir;
        QVERIFY(makeFixture(dir.path(), QStringLiteral("stack.tif")));
        // The gray run comes first, as the pages expected from every encoding are derived from it.
        const QList<QByteArray> gray = singleRun(dir.path(), QStringLiteral("stack.tif"));
        QCOMPARE(gray.size(), 3);
        const Outcome outcome = runIn(dir.path(),
                                      {QStringLiteral("--quiet"),
                                       QStringLiteral("--labels=") + labels,
                                       QStringLiteral("stack.tif"), output});
        QVERIFY2(outcome.exitCode == 0, outcome.err.constData());

        const IndependentReader::Image image = IndependentReader::read(dir.filePath(output));
        INDEPENDENT_READ(image);
        QList<QByteArray> expected = gray;
        // Index and palette store the same class numbers; what tells them apart is the photometric
        // value checked below.
        if (labels != QLatin1String("gray")) {
            for (QByteArray& page : expected)
                page = classesOf(page);
        }
        QCOMPARE(pixelsOf(image), expected);
        for (const IndependentReader::Page& page : image.pages)
            QCOMPARE(page.photometric, photometric);
        QCOMPARE(image.isOme, output.endsWith(QLatin1String(".ome.tif")));
        // This stack gets one OME image for each of its three pages, unlike the stack in
        // calibratedResults, whose pages share one image as its Z planes.
        QCOMPARE(image.omeImages.size(), image.isOme ? 3 : 0);
    }

    // One mask per class beside each result, listed with it; a mask that
    // is there fails its input without --overwrite, as a result does, and
    // --overwrite replaces them all.
    void masksBesideEachResult()
    {
        QTemporaryDir dir;
        // One input has a single page and the other has several, so the masks are checked page by
        // page for both.
        const QStringList inputs{QStringLiteral("a.png"), QStringLiteral("stack.tif")};
        for (const QString& input : inputs)
            QVERIFY(makeFixture(dir.path(), input));
        const Outcome first = runBatch(dir.path(), inputs, {QStringLiteral("--masks")});
        QVERIFY2(first.exitCode == 0, first.err.constData());
        // The first run goes without --quiet, as this line on the masks is part of what is tested.
        QVERIFY2(first.errText().contains(
                     QStringLiteral("a.png -> out/a-segmented.png and 3 masks (1 page, ")),
                 first.err.constData());
        QStringList expected;
        // Collects the names that must be in the folder, one result and three masks for each
        // input, while comparing every mask with the one computed from the gray result.
        for (const QString& input : inputs) {
            const QString result = BatchPlan::outputFor(input, QStringLiteral("out"));
            const QList<QByteArray> gray = SegmentTool::grayPages(dir.filePath(result));
            QVERIFY(!gray.isEmpty());
            expected << QFileInfo(result).fileName();
            for (int c = 0; c < Classes; ++c) {
                const QString mask = LabelFileSet::maskName(result, c);
                expected << QFileInfo(mask).fileName();
                const IndependentReader::Image image = IndependentReader::read(dir.filePath(mask));
                INDEPENDENT_READ(image);
                QList<QByteArray> masks;
                for (const QByteArray& page : gray)
                    masks << maskOf(page, c);
                QCOMPARE(pixelsOf(image), masks);
            }
        }
        expected.sort();
        QCOMPARE(filesIn(dir.filePath(QStringLiteral("out"))), expected);

        // With the result gone and its masks still there, a mask is the sole obstacle for a.png.
        QVERIFY(QFile::remove(dir.filePath(QStringLiteral("out/a-segmented.png"))));
        const Outcome again = runBatch(dir.path(), inputs,
                                       {QStringLiteral("--masks"), QStringLiteral("--quiet")});
        QCOMPARE(again.exitCode, 1);
        // The stack's result is still there as well and fails its own input, so just the first
        // line is compared. It names the mask for class 0 as the file in the way.
        QCOMPARE(again.errLinesBesidesWarnings().value(0),
                 QStringLiteral("varnix-segment: out/a-segmented-class0.png: ")
                     + BatchPlan::existsReason(QStringLiteral("a.png"),
                                               QStringLiteral("--overwrite")));
        // The result's own name was free, yet it must not be written when one of its masks cannot
        // be: an input's files come together or not at all.
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("out/a-segmented.png"))));

        // This run finds a mix of missing and existing files, and must end with the same set of
        // names as the first.
        const Outcome replaced = runBatch(dir.path(), inputs,
                                          {QStringLiteral("--masks"), QStringLiteral("--overwrite"),
                                           QStringLiteral("--quiet")});
        QVERIFY2(replaced.exitCode == 0, replaced.err.constData());
        QCOMPARE(filesIn(dir.filePath(QStringLiteral("out"))), expected);
    }

    // A batch names each result in a format that holds its labels, an
    // OME-TIFF's as an OME-TIFF.
    void batchNamesHoldTheLabels_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("labels");
        QTest::addColumn<QString>("output");
        QTest::newRow("PGM, index") << "a.pgm"
                                    << "index"
                                    << "out/a-segmented.pgm";
        // The same input changes its format with the encoding: PGM can hold class numbers as gray
        // values but has no palette, so the palette result becomes a TIFF.
        QTest::newRow("PGM, palette") << "a.pgm"
                                      << "palette"
                                      << "out/a-segmented.tif";
        QTest::newRow("BMP, palette") << "a.bmp"
                                      << "palette"
                                      << "out/a-segmented.tif";
        QTest::newRow("PNG, palette") << "a.png"
                                      << "palette"
                                      << "out/a-segmented.png";
        // JPEG is lossy and would alter class numbers, so the result goes to a TIFF.
        QTest::newRow("JPEG, index") << "a.jpg"
                                     << "index"
                                     << "out/a-segmented.tif";
        // The double extension is kept whole, with "-segmented" in front of .ome.tif and not
        // between its two parts.
        QTest::newRow("OME-TIFF") << "c.ome.tif"
                                  << "gray"
                                  << "out/c-segmented.ome.tif";
        QTest::newRow("OME-TIFF, upper case") << "C.OME.TIFF"
                                              << "palette"
                                              << "out/C-segmented.OME.TIFF";
    }

    void batchNamesHoldTheLabels()
    {
        QFETCH(QString, input);
        QFETCH(QString, labels);
        QFETCH(QString, output);
        LabelEncoding::Kind kind = LabelEncoding::Kind::Gray;
        QVERIFY(LabelEncoding::parse(labels, &kind));
        // The name is checked twice: here as the plan computes it, and below as the file that the
        // tool really writes.
        QCOMPARE(BatchPlan::outputFor(input, QStringLiteral("out"), kind), output);
        QTemporaryDir dir;
        QVERIFY(makeFixture(dir.path(), input));
        const Outcome outcome = runBatch(
            dir.path(), {input}, {QStringLiteral("--quiet"), QStringLiteral("--labels=") + labels});
        QVERIFY2(outcome.exitCode == 0, outcome.err.constData());
        // Comparing the full listing also shows that no second file was written in the input's
        // format.
        QCOMPARE(filesIn(dir.filePath(QStringLiteral("out"))),
                 QStringList{QFileInfo(output).fileName()});
    }

    // The input's pixel size goes into every TIFF result: ImageJ's unit and
    // spacing in a plain TIFF, OME-XML in an OME-TIFF; the spacing scaled to
    // the pages taken when they follow one another at one step, and none
    // otherwise. An input without one gives a result without one. The
    // pixels are those of the plain gray result.
    void calibratedResults_data()
    {
        QTest::addColumn<bool>("calibrated");
        QTest::addColumn<QString>("pages");
        QTest::addColumn<QString>("output");
        // A QVariant, so that an invalid one can stand for a result that states no spacing, which
        // a number could not express.
        QTest::addColumn<QVariant>("spacing");
        QTest::newRow("every page") << true << "1-3"
                                    << "out.tif" << QVariant(0.3);
        // Pages 1 and 3 are two steps apart, so the spacing of 0.3 doubles to 0.6.
        QTest::newRow("every other page") << true << "1,3"
                                          << "out.tif" << QVariant(0.6);
        QTest::newRow("backwards") << true << "3,1"
                                   << "out.tif" << QVariant();
        // A single page has no neighbour to be spaced from.
        QTest::newRow("one page") << true << "2"
                                  << "out.tif" << QVariant();
        QTest::newRow("OME, every other page") << true << "1,3"
                                               << "out.ome.tif" << QVariant(0.6);
        QTest::newRow("OME, one page") << true << "3"
                                       << "out.ome.tif" << QVariant();
        QTest::newRow("no pixel size") << false << "1-3"
                                       << "out.tif" << QVariant();
        QTest::newRow("OME, no pixel size") << false << "1-3"
                                            << "out.ome.tif" << QVariant();
    }

    void calibratedResults()
    {
        QFETCH(bool, calibrated);
        QFETCH(QString, pages);
        QFETCH(QString, output);
        QFETCH(QVariant, spacing);
        QTemporaryDir dir;
        QVERIFY(makeCalibratedStack(dir.filePath(QStringLiteral("stack.tif")), calibrated));
        const QStringList common{QStringLiteral("--quiet"), QStringLiteral("--pages=") + pages,
                                 QStringLiteral("stack.tif")};
        // The same pages are written once as a plain gray result, to serve as the reference for
        // the pixels.
        QCOMPARE(runIn(dir.path(), common + QStringList{QStringLiteral("gray.tif")}).exitCode, 0);
        const Outcome outcome = runIn(dir.path(), common + QStringList{output});
        QVERIFY2(outcome.exitCode == 0, outcome.err.constData());

        const IndependentReader::Image image = IndependentReader::read(dir.filePath(output));
        INDEPENDENT_READ(image);
        QCOMPARE(pixelsOf(image), SegmentTool::grayPages(dir.filePath(QStringLiteral("gray.tif"))));
        for (const IndependentReader::Page& page : image.pages) {
            // The resolution is expected in plain and OME results alike, in the input's own pixels
            // per micrometre. Without calibration the reader must give 0.
            QCOMPARE(page.xResolution, calibrated ? 2.0 : 0.0);
            QCOMPARE(page.yResolution, calibrated ? 4.0 : 0.0);
        }
        if (image.isOme) {
            const QVariantMap pixels = image.omeImages.value(0);
            // The pages taken form the Z planes of a single image: two for "1,3", one for "3".
            QCOMPARE(pixels.value("SizeZ").toInt(), int(image.pages.size()));
            // OME states the size of a pixel where TIFF states pixels per unit, so 2 becomes 0.5
            // and 4 becomes 0.25. ImageJ's "micron" turns into the symbol µm.
            QCOMPARE(pixels.value("PhysicalSizeX").toString(),
                     calibrated ? QStringLiteral("0.5") : QString());
            QCOMPARE(pixels.value("PhysicalSizeXUnit").toString(),
                     calibrated ? QStringLiteral("µm") : QString());
            QCOMPARE(pixels.value("PhysicalSizeY").toString(),
                     calibrated ? QStringLiteral("0.25") : QString());
            // An absent attribute reads as an invalid QVariant, so a result that stated an empty
            // or zero spacing would fail here. When there is one, it is compared as text, such as
            // "0.6".
            QCOMPARE(pixels.value("PhysicalSizeZ"),
                     spacing.isValid() ? QVariant(spacing.toString()) : QVariant());
        } else {
            // An uncalibrated result must not carry an ImageJ description at all, and so unit and
            // spacing are absent too.
            QCOMPARE(image.isImageJ, calibrated);
            QCOMPARE(image.imageJ.value("unit"),
                     calibrated ? QVariant(QStringLiteral("micron")) : QVariant());
            QCOMPARE(image.imageJ.value("spacing"), spacing);
        }
    }
};

// No test needs a window, so a QCoreApplication is enough.
QTEST_GUILESS_MAIN(TestSegmentLabels)
#include "tst_segmentlabels.moc"
