#include "imageio/InputImageReader.h"
#include "imageio/OpenedImage.h"
#include "support/DepthFixtures.h"
#include "support/LibtiffWriter.h"
#include "support/TestImages.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

using TestImages::bytesOf;

constexpr int Width = 12;
constexpr int Height = 7;

// Samples 1 .. top spread over the page, with one zero (the mask).
std::vector<std::uint16_t> samplesUpTo(std::uint16_t top)
{
    std::vector<std::uint16_t> samples;
    for (int i = 0; i < Width * Height; ++i)
        samples.push_back(i == 5 ? 0 : std::uint16_t(1 + (i * 37) % top));
    return samples;
}

std::vector<std::uint8_t> narrowed(const std::vector<std::uint16_t>& samples)
{
    return std::vector<std::uint8_t>(samples.begin(), samples.end());
}

// The bytes the auto range gives: the least non-zero sample of all pages
// becomes 1, the greatest 255.
QByteArray autoMapped(const std::vector<std::uint16_t>& samples,
                      const std::vector<std::uint16_t>& otherPage, QString* mapping)
{
    std::uint16_t low = 65535;
    std::uint16_t high = 0;
    for (const auto* page : {&samples, &otherPage}) {
        for (const std::uint16_t v : *page) {
            if (v != 0) {
                low = std::min(low, v);
                high = std::max(high, v);
            }
        }
    }
    *mapping = QStringLiteral("16-bit, range %1..%2 mapped to 0..255").arg(low).arg(high);
    // The fixtures hold at least two distinct non-zero samples.
    const int w = std::max(high - low, 1);
    QByteArray bytes;
    for (const std::uint16_t v : samples)
        bytes.append(char(v == 0 ? 0 : 1 + (508 * (v - low) + w) / (2 * w)));
    return bytes;
}

} // namespace

// The one way the window opens a file, which the fuzzer takes too.
class TestOpenedImage final : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;

    QString path(const QString& name) const { return m_dir.filePath(name); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        LibtiffWriter::Page eight = DepthFixtures::page8(Width, Height, narrowed(samplesUpTo(200)));
        eight.xResolution = 4.0f;
        eight.yResolution = 4.0f;
        eight.resolutionUnit = 3;
        QVERIFY(LibtiffWriter::write(path("eight.tif"), "w", {eight}));
        QVERIFY(LibtiffWriter::write(path("sixteen.tif"), "w",
                                     {DepthFixtures::page16(Width, Height, samplesUpTo(4000))}));
        LibtiffWriter::Page palette = eight;
        palette.photometric = 3;
        QVERIFY(LibtiffWriter::write(path("palette.tif"), "w", {palette}));
        QFile notes(path("notes.txt"));
        QVERIFY(notes.open(QIODevice::WriteOnly));
        notes.write("not an image");
    }

    void input_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("gray");
        QTest::addColumn<QString>("mapping");
        QTest::addColumn<bool>("raw");
        QTest::addColumn<QString>("unit");

        const std::vector<std::uint16_t> eight = samplesUpTo(200);
        QTest::newRow("8-bit gray")
            << "eight.tif"
            << QByteArray(reinterpret_cast<const char*>(narrowed(eight).data()), Width * Height)
            << "" << false << "cm";
        QString mapping;
        const QByteArray mapped = autoMapped(samplesUpTo(4000), {}, &mapping);
        QTest::newRow("16-bit gray") << "sixteen.tif" << mapped << mapping << true << "";
        // A palette page segments as its indices, whatever its colours.
        QTest::newRow("8-bit palette")
            << "palette.tif"
            << QByteArray(reinterpret_cast<const char*>(narrowed(eight).data()), Width * Height)
            << "" << false << "cm";
    }

    // The gray bytes, the image shown, its gray copy and what is said of
    // the file, from a path and from a device alike.
    void input()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, gray);
        QFETCH(QString, mapping);
        QFETCH(bool, raw);
        QFETCH(QString, unit);

        QFile device(path(file));
        QVERIFY(device.open(QIODevice::ReadOnly));
        for (const OpenedImage& opened :
             {OpenedImage::openInput(path(file), RangeMapping::Mode()),
              OpenedImage::openInput(&device, file, RangeMapping::Mode())}) {
            QVERIFY2(opened.isOpen(), qPrintable(opened.reason()));
            QVERIFY(opened.reason().isEmpty());
            QCOMPARE(bytesOf(opened.gray()), gray);
            QCOMPARE(opened.shown().size(), QSize(Width, Height));
            // The segmented image seeded from what is shown holds the same
            // bytes as the image segmented, in a buffer of its own.
            const QSharedPointer<NorvImage> copy = opened.grayCopy();
            QCOMPARE(bytesOf(copy), gray);
            QVERIFY(copy->getImageBuffer() != opened.gray()->getImageBuffer());
            QCOMPARE(opened.mappingText(), mapping);
            QCOMPARE(opened.rawGray().isNull(), !raw);
            QCOMPARE(opened.pixelSize().unit(), unit);
            QCOMPARE(opened.range().kind() == RangeMapping::Kind::Unmapped, mapping.isEmpty());
        }
    }

    // A later page of a stack through the reader the command line uses.
    void laterPageOfAReader()
    {
        const QString stack = path("stack.tif");
        const std::vector<std::uint16_t> first = samplesUpTo(1000);
        const std::vector<std::uint16_t> second = samplesUpTo(3000);
        QVERIFY(LibtiffWriter::write(stack, "w",
                                     {DepthFixtures::page16(Width, Height, first),
                                      DepthFixtures::page16(Width, Height, second)}));
        InputImageReader reader(stack, RangeMapping::Mode());
        const OpenedImage opened = OpenedImage::readInput(reader, 1);
        QVERIFY(opened.isOpen());
        // One mapping for the whole stack.
        QString mapping;
        QCOMPARE(bytesOf(opened.gray()), autoMapped(second, first, &mapping));
        QCOMPARE(opened.mappingText(), mapping);
    }

    // A file of pages of one size opens as a stack: every page, one after
    // another, as the command line's reader gives each (one mapping for
    // all), each page shown from its own bytes. Pages of several sizes open
    // the first page, with a note that says so.
    void stacks_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("segmented");
        QTest::addColumn<int>("pages");
        QTest::addColumn<QString>("note");
        QVERIFY(
            LibtiffWriter::write(path("stack8.tif"), "w",
                                 {DepthFixtures::page8(Width, Height, narrowed(samplesUpTo(90))),
                                  DepthFixtures::page8(Width, Height, narrowed(samplesUpTo(200))),
                                  DepthFixtures::page8(Width, Height, narrowed(samplesUpTo(30)))}));
        QVERIFY(LibtiffWriter::write(path("stack16.tif"), "w",
                                     {DepthFixtures::page16(Width, Height, samplesUpTo(900)),
                                      DepthFixtures::page16(Width, Height, samplesUpTo(4000))}));
        QVERIFY(
            LibtiffWriter::write(path("mixed.tif"), "w",
                                 {DepthFixtures::page8(Width, Height, narrowed(samplesUpTo(90))),
                                  DepthFixtures::page8(Height, Width, narrowed(samplesUpTo(90)))}));
        QTest::newRow("8-bit input") << "stack8.tif" << false << 3 << "";
        QTest::newRow("16-bit input") << "stack16.tif" << false << 2 << "";
        QTest::newRow("segmented") << "stack8.tif" << true << 3 << "";
        QTest::newRow("pages of two sizes")
            << "mixed.tif" << false << 1
            << "its 2 pages differ in size; only the first page is open";
    }

    void stacks()
    {
        QFETCH(QString, file);
        QFETCH(bool, segmented);
        QFETCH(int, pages);
        QFETCH(QString, note);
        const OpenedImage opened = segmented
            ? OpenedImage::openSegmented(path(file))
            : OpenedImage::openInput(path(file), RangeMapping::Mode());
        QVERIFY2(opened.isOpen(), qPrintable(opened.reason()));
        QCOMPARE(opened.pageCount(), pages);
        QCOMPARE(opened.pageSize(), QSize(Width, Height));
        QCOMPARE(opened.note(), note);
        InputImageReader reader(path(file), RangeMapping::Mode());
        QByteArray expected;
        for (int page = 0; page < pages; ++page)
            expected += bytesOf(reader.readGray(page));
        QCOMPARE(bytesOf(opened.gray()), expected);
        if (!segmented)
            QCOMPARE(opened.mappingText(), reader.mappingText());
        for (int page = 0; page < pages; ++page) {
            const QImage shown = opened.shownPage(page);
            QByteArray bytes;
            for (int y = 0; y < Height; ++y)
                bytes.append(reinterpret_cast<const char*>(shown.constScanLine(y)), Width);
            QCOMPARE(bytes, expected.mid(page * Width * Height, Width * Height));
        }
        // A stack holds its pages once: no raw samples beside them.
        if (pages > 1)
            QVERIFY(opened.rawGray().isNull());
    }

    // Pages that each fit the budget, too many of them to hold at once.
    void stackBeyondTheBudget()
    {
        const quint64 pageBytes = ImageSizeBudget::openingBytesPerPixel(8) * Width * Height;
        const ImageSizeBudget budget(pageBytes + 1);
        QVERIFY(OpenedImage::openInput(path("eight.tif"), RangeMapping::Mode(), budget).isOpen());
        const OpenedImage opened = OpenedImage::openInput(path("stack8.tif"), RangeMapping::Mode(),
                                                          budget);
        QVERIFY(!opened.isOpen());
        QVERIFY2(opened.reason().startsWith(
                     QStringLiteral("too large to open as a stack (12 x 7 pixels x 3 pages need ")),
                 qPrintable(opened.reason()));
    }

    void failure_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("segmented");
        QTest::addColumn<QString>("reason");
        QTest::newRow("input, no image")
            << "notes.txt" << false << "not an image: the file holds text";
        QTest::newRow("input, missing")
            << "missing.tif" << false << "cannot be opened: No such file or directory";
        QTest::newRow("segmented, no image")
            << "notes.txt" << true << "not an image: the file holds text";
    }

    void failure()
    {
        QFETCH(QString, file);
        QFETCH(bool, segmented);
        QFETCH(QString, reason);
        const OpenedImage opened = segmented
            ? OpenedImage::openSegmented(path(file))
            : OpenedImage::openInput(path(file), RangeMapping::Mode());
        QVERIFY(!opened.isOpen());
        QCOMPARE(opened.reason(), reason);
        QVERIFY(opened.gray().isNull());
        QVERIFY(opened.grayCopy().isNull());
    }

    // A segmented image is taken as the file shows it: a palette page gives
    // the gray of its colours, not its indices, and nothing is mapped.
    void segmentedImageAsShown()
    {
        const OpenedImage opened = OpenedImage::openSegmented(path("palette.tif"));
        QVERIFY(opened.isOpen());
        const QImage shown = opened.shown();
        QByteArray expected;
        for (int y = 0; y < Height; ++y)
            for (int x = 0; x < Width; ++x)
                expected.append(char(qGray(shown.pixel(x, y))));
        QCOMPARE(bytesOf(opened.gray()), expected);
        QVERIFY(
            bytesOf(opened.gray())
            != bytesOf(OpenedImage::openInput(path("palette.tif"), RangeMapping::Mode()).gray()));
        QVERIFY(opened.mappingText().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestOpenedImage)
#include "tst_openedimage.moc"
