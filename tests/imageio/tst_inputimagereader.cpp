/*
 * Checks how InputImageReader turns TIFF pages of several depths into 8-bit gray, by comparing its
 * bytes with a second calculation made here in double arithmetic. Samples come from a seeded
 * generator, go through DepthFixtures and LibtiffWriter into a file in the shared temporary
 * folder, and come back through readGray, while directBytes works out the expected bytes from the
 * same samples. The reader's mapping and its text are asked for only after a page has been read.
 * Further cases compare raw mode with Qt's own decoding and check that the pages of a stack share
 * one window.
 */
#include "imageio/GrayImageConversion.h"
#include "imageio/InputImageReader.h"
#include "support/DepthFixtures.h"
#include "support/LibtiffWriter.h"

#include <QImageReader>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

constexpr int Width = 16;
constexpr int Height = 9;

// Samples of bits bits with a few zeros (the mask), spread over the range.
std::vector<std::uint16_t> samplesOf(int bits, std::uint32_t seed)
{
    const std::uint32_t top = (1u << bits) - 1u;
    std::vector<std::uint16_t> samples;
    for (int i = 0; i < Width * Height; ++i) {
        // Unsigned arithmetic wraps, so a seed gives the same samples on every run. The low eight
        // bits are dropped because in a generator of this kind they repeat after short periods.
        seed = seed * 1664525u + 1013904223u;
        // Positions 3, 14, 25 and so on up to 135 are forced to 0, 13 of the 144; a draw may be 0
        // as well. The others lie in 0..top, which is 0..4095 at 12 bits.
        samples.push_back(i % 11 == 3 ? 0 : std::uint16_t((seed >> 8) % (top + 1)));
    }
    return samples;
}

RangeMapping::Mode modeOf(const QString& text)
{
    return RangeMapping::parseMode(text.toStdString()).mode;
}

// The window the mode chooses, from the samples themselves.
void directWindow(const QString& mode, std::vector<std::uint16_t> samples, double* low,
                  double* high)
{
    // A fixed window such as 100:3000 is taken from the text as it stands. percentile:5 holds a
    // colon too and has to be kept out of this branch.
    if (mode.contains(QLatin1Char(':')) && !mode.startsWith(QLatin1String("percentile"))) {
        *low = mode.section(QLatin1Char(':'), 0, 0).toDouble();
        *high = mode.section(QLatin1Char(':'), 1).toDouble();
        return;
    }
    // Zeros are the mask and have no part in the window. At least one other sample has to remain,
    // since the ranks below index the sorted rest.
    samples.erase(std::remove(samples.begin(), samples.end(), 0), samples.end());
    std::sort(samples.begin(), samples.end());
    const double p = mode.startsWith(QLatin1String("percentile"))
        ? mode.section(QLatin1Char(':'), 1).toDouble()
        : 0.0;
    // auto counts as percentile 0, so rank 0 picks the smallest and the largest sample. With 131
    // samples and percentile:5, 130 * 5 / 100 = 6.5 is floored to 6, and the window runs from
    // samples[6] to samples[124].
    const auto rank = std::size_t(std::floor(double(samples.size() - 1) * p / 100.0));
    *low = samples[rank];
    *high = samples[samples.size() - 1 - rank];
}

// What the rule gives each sample, in double arithmetic.
QByteArray directBytes(int bits, const QString& mode, const std::vector<std::uint16_t>& samples)
{
    QByteArray bytes;
    // 8-bit samples pass unchanged, whatever the mode.
    if (bits == 8) {
        for (const std::uint16_t v : samples)
            bytes.append(char(v));
        return bytes;
    }
    // Raw scales by the full 16-bit range, 65535 / 257 = 255, whatever depth the samples have: the
    // 12-bit maximum 4095 becomes 16.
    if (mode == QLatin1String("raw")) {
        for (const std::uint16_t v : samples)
            bytes.append(char(std::lround(v / 257.0)));
        return bytes;
    }
    double low = 0.0;
    double high = 0.0;
    directWindow(mode, samples, &low, &high);
    // 0 stays 0 and the window covers 1..255, so a sample outside the mask never turns into 0. In
    // the window 100:3000, 100 gives 1, 1550 gives 1 + 127 = 128, and anything above 3000 is
    // clamped to 255. A window of a single value gives 1, which avoids a division by zero.
    for (const std::uint16_t v : samples) {
        double gray = 0.0;
        if (v != 0)
            gray = high == low
                ? 1.0
                : std::clamp(1.0 + std::round((v - low) * 254.0 / (high - low)), 1.0, 255.0);
        bytes.append(char(int(gray)));
    }
    return bytes;
}

QByteArray bytesOf(const QSharedPointer<NorvImage>& image)
{
    // An empty array stands for a failed read; a real page here has 144 bytes.
    if (!image)
        return {};
    return QByteArray(reinterpret_cast<const char*>(image->getImageBuffer()),
                      qsizetype(image->getImagePixelWidth()) * image->getImagePixelHeight());
}

LibtiffWriter::Page pageOf(int bits, const std::vector<std::uint16_t>& samples)
{
    // 12-bit samples go into 16-bit words here, unlike in packedPage, so the file states 16 bits
    // for them.
    if (bits == 8)
        return DepthFixtures::page8(Width, Height,
                                    std::vector<std::uint8_t>(samples.begin(), samples.end()));
    return DepthFixtures::page16(Width, Height, samples);
}

// 16-bit colour, with alpha when alpha is true: each pixel's components
// from three (four) consecutive draws.
LibtiffWriter::Page colourPage(bool alpha, std::vector<std::uint16_t>* components)
{
    const int channels = alpha ? 4 : 3;
    std::vector<std::uint16_t> samples = samplesOf(16, 99);
    std::vector<std::uint16_t> more = samplesOf(16, 7);
    samples.insert(samples.end(), more.begin(), more.end());
    samples.insert(samples.end(), more.rbegin(), more.rend());
    samples.insert(samples.end(), samples.begin(), samples.begin() + Width * Height);
    samples.resize(std::size_t(Width) * std::size_t(Height) * std::size_t(channels));
    if (alpha) {
        // Full alpha makes each pixel opaque, so straight and premultiplied colour are the same
        // and the expected gray does not depend on how Qt stores alpha.
        for (std::size_t i = 3; i < samples.size(); i += 4)
            samples[i] = 0xffff;
    }
    *components = samples;
    LibtiffWriter::Page page = DepthFixtures::page16(Width, Height, samples);
    page.samplesPerPixel = quint16(channels);
    // In TIFF, photometric 2 is RGB and extra sample 2 is alpha that has not been multiplied into
    // the colours.
    page.photometric = 2;
    page.extraSample = alpha ? 2 : 0;
    return page;
}

} // namespace

class TestInputImageReader final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    // 8-bit data, 12-bit data in 16-bit samples and full 16-bit data under
    // every mode, against the rule computed from the samples directly.
    void mappedBytesFollowTheRule_data()
    {
        QTest::addColumn<int>("bits");
        QTest::addColumn<QString>("layout");
        QTest::addColumn<QString>("mode");
        const char* modes[] = {"auto", "percentile:5", "100:3000", "raw"};
        for (const int bits : {8, 12, 16})
            for (const char* mode : modes)
                QTest::addRow("%d bits, %s", bits, mode)
                    << bits << QStringLiteral("samples") << QString::fromLatin1(mode);
        // Samples packed in fewer than 16 bits, which Qt does not decode.
        for (const int bits : {10, 12, 14})
            for (const char* mode : modes)
                QTest::addRow("%d bits packed, %s", bits, mode)
                    << bits << QStringLiteral("packed") << QString::fromLatin1(mode);
        QTest::newRow("12 bits packed in tiles")
            << 12 << QStringLiteral("packed tiles") << QStringLiteral("auto");
    }

    void mappedBytesFollowTheRule()
    {
        QFETCH(int, bits);
        QFETCH(QString, layout);
        QFETCH(QString, mode);
        const std::vector<std::uint16_t> samples = samplesOf(bits, 12345);
        LibtiffWriter::Page page = pageOf(bits, samples);
        if (layout.startsWith(QLatin1String("packed"))) {
            page = DepthFixtures::packedPage(Width, Height, bits, samples);
            page.tiled = layout.endsWith(QLatin1String("tiles"));
        }
        const QString path = m_dir.filePath(QStringLiteral("depth.tif"));
        QVERIFY(LibtiffWriter::write(path, "w", {page}));
        InputImageReader reader(path, modeOf(mode));
        const QByteArray bytes = bytesOf(reader.readGray(0));
        // A failed read stops here with the reader's own reason instead of as a mismatch of bytes
        // below.
        QVERIFY2(!bytes.isEmpty(), qPrintable(reader.reason()));
        QCOMPARE(bytes, directBytes(bits, mode, samples));
        const RangeMapping::Kind kind = bits == 8 ? RangeMapping::Kind::Unmapped
            : mode == QLatin1String("raw")        ? RangeMapping::Kind::Raw
                                                  : RangeMapping::Kind::Window;
        QCOMPARE(reader.mapping().kind(), kind);
        // The status text names the depth the file states.
        const int stated = layout == QLatin1String("samples") ? 16 : bits;
        // The depth is the part before the first comma, as in "16-bit, range 412..3870 mapped to
        // 0..255". 8-bit input has no text at all.
        QCOMPARE(reader.mappingText().section(QLatin1Char(','), 0, 0),
                 bits == 8 ? QString() : QStringLiteral("%1-bit").arg(stated));
    }

    // Raw gives the bytes of the conversion before any range mode: qGray of
    // each pixel as Qt reads it.
    void rawGivesTheBytesOfQtsConversion_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("16-bit gray") << 0;
        QTest::newRow("16-bit colour") << 1;
        QTest::newRow("16-bit colour and alpha") << 2;
    }

    void rawGivesTheBytesOfQtsConversion()
    {
        QFETCH(int, kind);
        std::vector<std::uint16_t> components;
        const LibtiffWriter::Page page = kind == 0
            ? DepthFixtures::page16(Width, Height, samplesOf(16, 5))
            : colourPage(kind == 2, &components);
        const QString path = m_dir.filePath(QStringLiteral("raw.tif"));
        QVERIFY(LibtiffWriter::write(path, "w", {page}));
        const QImage image = QImageReader(path).read();
        QVERIFY(GrayImageConversion::isHighDepth(image));
        QByteArray expected;
        // pixel() gives 8-bit components, so here the reduction to 8 bits comes before the
        // weighing by qGray, the reverse of the order in the window case below.
        for (int y = 0; y < Height; ++y)
            for (int x = 0; x < Width; ++x)
                expected.append(char(qGray(image.pixel(x, y))));
        InputImageReader reader(path, modeOf(QStringLiteral("raw")));
        QCOMPARE(bytesOf(reader.readGray(0)), expected);
    }

    // Colour is made gray at 16 bits, (11 R + 16 G + 5 B) / 32, before the
    // window maps it.
    void colourIsGrayAtSixteenBitsBeforeTheWindow()
    {
        std::vector<std::uint16_t> components;
        const QString path = m_dir.filePath(QStringLiteral("colour.tif"));
        QVERIFY(LibtiffWriter::write(path, "w", {colourPage(false, &components)}));
        std::vector<std::uint16_t> gray;
        // The weights add up to 32, so the gray value fits 16 bits, and the sum, at most 32 *
        // 65535, fits 32. Components 1000, 2000 and 3000 give 58000 / 32 = 1812, with the fraction
        // cut off.
        for (std::size_t i = 0; i + 2 < components.size(); i += 3)
            gray.push_back(std::uint16_t(
                (11u * components[i] + 16u * components[i + 1] + 5u * components[i + 2]) / 32u));
        InputImageReader reader(path, modeOf(QStringLiteral("auto")));
        QCOMPARE(bytesOf(reader.readGray(0)), directBytes(16, QStringLiteral("auto"), gray));
    }

    // Pages of different ranges share the window of all of them, whichever
    // page is read first.
    void aStackSharesOneMapping()
    {
        std::vector<std::uint16_t> dim(std::size_t(Width * Height));
        std::vector<std::uint16_t> bright(dim.size());
        // The dim page covers 100..200, both ends reached within its 144 samples; the bright one
        // starts at 1000 and stays within 3000.
        for (std::size_t i = 0; i < dim.size(); ++i) {
            dim[i] = std::uint16_t(100 + i % 101);
            bright[i] = std::uint16_t(1000 + (i * 37) % 2001);
        }
        // Puts the top of the range into the page for certain; the formula gives 1185 at this
        // place.
        bright[5] = 3000;
        const QString path = m_dir.filePath(QStringLiteral("stack.tif"));
        QVERIFY(LibtiffWriter::write(path, "w",
                                     {DepthFixtures::page16(Width, Height, dim),
                                      DepthFixtures::page16(Width, Height, bright)}));
        InputImageReader reader(path, modeOf(QStringLiteral("auto")));
        // The second page is read first on purpose: a low end of 100 can then only come from a
        // page that has not been asked for yet.
        const QByteArray second = bytesOf(reader.readGray(1));
        QCOMPARE(int(reader.mapping().low()), 100);
        QCOMPARE(int(reader.mapping().high()), 3000);
        const QByteArray first = bytesOf(reader.readGray(0));
        QCOMPARE(int(reader.mapping().low()), 100);
        QCOMPARE(int(reader.mapping().high()), 3000);
        // In the shared window the dim page's maximum 200 becomes 1 + round(100 * 254 / 2900) =
        // 10. Mapped by its own range it would become 255.
        QCOMPARE(first, directBytes(16, QStringLiteral("100:3000"), dim));
        QCOMPARE(second, directBytes(16, QStringLiteral("100:3000"), bright));
    }

    void describesTheMapping_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("text");
        QTest::newRow("window") << 0 << "16-bit, range 412..3870 mapped to 0..255";
        QTest::newRow("raw") << 1 << "16-bit, raw values divided by 257";
        QTest::newRow("8-bit") << 2 << "";
    }

    void describesTheMapping()
    {
        QFETCH(int, kind);
        QFETCH(QString, text);
        const RangeMapping mapping = kind == 0 ? RangeMapping::window(412, 3870)
            : kind == 1                        ? RangeMapping::raw()
                                               : RangeMapping::unmapped();
        QCOMPARE(InputImageReader::describe(mapping, 16), text);
    }

private:
    // Shared by the cases, which write their files under fixed names, each row anew before
    // reading. The folder goes with the test object.
    QTemporaryDir m_dir;
};

QTEST_GUILESS_MAIN(TestInputImageReader)
#include "tst_inputimagereader.moc"
