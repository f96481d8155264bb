/*
 * Checks the conversions between QImage and NorvImage in both directions. The fast converter is
 * held against the pixel-by-pixel one over many formats, while the tests of loaded images compare
 * with fixed gray values: indices for images with a colour table, weighted gray for colour, and 16
 * bits scaled down to 8. Missing input and failed allocation must both end in a null result. The
 * allocation case runs in a forked child, so that its memory limit dies with it.
 */
#include "imageio/GrayImageConversion.h"
#include "support/ForkedChild.h"

#include <QtTest>

#include <sys/resource.h>

namespace {

// Copies the packed buffer, one byte per pixel. It dereferences the pointer, so callers verify
// that the image exists first.
QByteArray bytesOf(const QSharedPointer<NorvImage>& image)
{
    return QByteArray(reinterpret_cast<const char*>(image->getImageBuffer()),
                      qsizetype(image->getTotalPixels()));
}

// Every channel and alpha varied, so each format keeps something to convert.
QImage colourfulImage(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32);
    quint32 state = 12345;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            state = state * 1103515245u + 12345u;
            // The three upper bytes of the state become red, green and blue. Alpha follows the
            // position: at x = 2, y = 3 it is 74 + 33 = 107. The fixed start value repeats the
            // same picture on each run.
            image.setPixel(x, y,
                           qRgba(int(state >> 24), int(state >> 16) & 0xff, int(state >> 8) & 0xff,
                                 (x * 37 + y * 11) % 256));
        }
    }
    return image;
}

QImage onePixel(QRgb colour)
{
    QImage image(1, 1, QImage::Format_ARGB32);
    image.setPixel(0, 0, colour);
    return image;
}

} // namespace

class TestGrayImageConversion final : public QObject
{
    Q_OBJECT

private slots:
    void grayRampIsOpaqueGrays()
    {
        const QList<QRgb> ramp = GrayImageConversion::grayRamp();
        // One entry for each value of a byte, so any 8-bit pixel is a valid index.
        QCOMPARE(ramp.size(), 256);
        for (int i = 0; i < 256; ++i)
            QCOMPARE(ramp[i], qRgba(i, i, i, 255));
    }

    void scanLinePathsMatchPixelByPixel_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<bool>("withRamp");
        const QList<QImage::Format> formats = {QImage::Format_Indexed8,
                                               QImage::Format_Grayscale8,
                                               QImage::Format_Grayscale16,
                                               QImage::Format_RGB32,
                                               QImage::Format_ARGB32,
                                               QImage::Format_RGB888,
                                               QImage::Format_Mono,
                                               QImage::Format_MonoLSB,
                                               QImage::Format_RGB16,
                                               QImage::Format_BGR888,
                                               QImage::Format_RGBA8888,
                                               QImage::Format_RGBA64,
                                               QImage::Format_ARGB32_Premultiplied};
        // 13 formats, each with and without the ramp, give 26 rows. The format travels as an int
        // and is cast back in the test.
        for (QImage::Format format : formats) {
            for (bool withRamp : {false, true})
                QTest::addRow("format %d%s", int(format), withRamp ? " with ramp" : "")
                    << int(format) << withRamp;
        }
    }

    void scanLinePathsMatchPixelByPixel()
    {
        QFETCH(int, format);
        QFETCH(bool, withRamp);
        // With a width of 37, lines carry padding: 8-bit lines take 40 bytes, and 1-bit lines fill
        // four bytes and five bits of a fifth before theirs. A scan-line path that ran on past the
        // width would differ from the reference.
        QImage image = colourfulImage(37, 23).convertToFormat(QImage::Format(format));
        // Applied before either conversion, so both see the same colour table.
        if (withRamp)
            GrayImageConversion::applyGrayRamp(image);
        const QSharedPointer<NorvImage> fast = GrayImageConversion::toNorvImage(image);
        const QSharedPointer<NorvImage> general = GrayImageConversion::toNorvImagePixelByPixel(
            image);
        QVERIFY(fast);
        QVERIFY(general);
        QCOMPARE(fast->getImagePixelWidth(), 37);
        QCOMPARE(fast->getImagePixelHeight(), 23);
        QVERIFY(fast->getManageMemory());
        QCOMPARE(bytesOf(fast), bytesOf(general));
    }

    void paletteImageGivesRawIndices()
    {
        QImage image(16, 16, QImage::Format_Indexed8);
        QList<QRgb> palette;
        // Colours unrelated to their index: entry 0 is (255, 0, 40). A conversion that looked up
        // the palette would give other values than the index.
        for (int i = 0; i < 256; ++i)
            palette << qRgb(255 - i, (i * 7) % 256, 40);
        image.setColorTable(palette);
        // Indices run backwards, so pixel 0 holds 255 and pixel 17, at x = 1 and y = 1, holds 238.
        for (int i = 0; i < 256; ++i)
            image.setPixel(i % 16, i / 16, uint(255 - i));

        const QSharedPointer<NorvImage> gray = GrayImageConversion::fromLoadedImage(image);
        QVERIFY(gray);
        for (int i = 0; i < 256; ++i)
            QCOMPARE(int(gray->getImageBuffer()[i]), 255 - i);
    }

    void trueColourPixels_data()
    {
        QTest::addColumn<QRgb>("colour");
        QTest::addColumn<int>("gray");
        // The values are those of Qt's qGray, (11 * red + 16 * green + 5 * blue) / 32 rounded
        // down: 255 * 11 / 32 = 87.66 gives 87, green 127.5 gives 127 and blue 39.8 gives 39.
        QTest::newRow("red") << qRgb(255, 0, 0) << 87;
        QTest::newRow("green") << qRgb(0, 255, 0) << 127;
        QTest::newRow("blue") << qRgb(0, 0, 255) << 39;
        QTest::newRow("white") << qRgb(255, 255, 255) << 255;
        QTest::newRow("black") << qRgb(0, 0, 0) << 0;
        // Alpha must not count. Premultiplying would turn this pixel black and the next one
        // mid-gray.
        QTest::newRow("transparent red") << qRgba(255, 0, 0, 0) << 87;
        QTest::newRow("half transparent white") << qRgba(255, 255, 255, 128) << 255;
    }

    void trueColourPixels()
    {
        QFETCH(QRgb, colour);
        QFETCH(int, gray);
        const QSharedPointer<NorvImage> image = GrayImageConversion::fromLoadedImage(
            onePixel(colour));
        QVERIFY(image);
        QCOMPARE(int(image->getImageBuffer()[0]), gray);
    }

    void oneBitImageGivesZeroAndOne()
    {
        QImage image(10, 3, QImage::Format_Mono);
        // Index 0 is white and index 1 black, the reverse of their numeric order, and the result
        // must still be the raw bit, neither inverted nor stretched to 255.
        image.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
        for (int x = 0; x < 10; ++x)
            for (int y = 0; y < 3; ++y)
                image.setPixel(x, y, uint((x + y) % 2));
        const QSharedPointer<NorvImage> gray = GrayImageConversion::fromLoadedImage(image);
        QVERIFY(gray);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 10; ++x)
                QCOMPARE(int(gray->getImageBuffer()[y * 10 + x]), (x + y) % 2);
    }

    void sixteenBitGray_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("gray");
        QTest::newRow("black") << 0 << 0;
        QTest::newRow("white") << 0xffff << 255;
        // One gray step spans 65535 / 255 = 257 values: 0x8080 is 128 * 257, and 0x7f7f in the
        // next row is 127 * 257.
        QTest::newRow("middle") << 0x8080 << 128;
        QTest::newRow("just below one step") << 0x7f7f << 127;
    }

    void sixteenBitGray()
    {
        QFETCH(int, value);
        QFETCH(int, gray);
        QImage image(2, 1, QImage::Format_Grayscale16);
        // The samples are written straight into the line because setPixel takes a colour with only
        // 8 bits per channel.
        auto* line = reinterpret_cast<quint16*>(image.scanLine(0));
        line[0] = quint16(value);
        line[1] = quint16(value);
        const QSharedPointer<NorvImage> converted = GrayImageConversion::fromLoadedImage(image);
        QVERIFY(converted);
        QCOMPARE(int(converted->getImageBuffer()[1]), gray);
    }

    void displayImageRoundTrip()
    {
        NorvImage labels;
        unsigned char* buffer = labels.allocateImageBuffer(17, 9, true);
        // 97 is odd, so the first 256 products are distinct modulo 256. All 153 pixels therefore
        // differ, and any one out of place shows.
        for (int i = 0; i < 17 * 9; ++i)
            buffer[i] = static_cast<unsigned char>((i * 97) % 256);

        const QImage display = GrayImageConversion::toDisplayImage(labels);
        QCOMPARE(display.format(), QImage::Format_Indexed8);
        QCOMPARE(display.size(), QSize(17, 9));
        QCOMPARE(display.colorTable(), GrayImageConversion::grayRamp());
        // Pixel (3, 2) is buffer index 37, with the value 37 * 97 = 3589, modulo 256 = 5. It also
        // shows that the padded lines of the display image, 20 bytes for 17 pixels, are filled
        // line by line.
        QCOMPARE(int(display.pixelIndex(3, 2)), int(buffer[2 * 17 + 3]));

        const QSharedPointer<NorvImage> back = GrayImageConversion::fromLoadedImage(display);
        QVERIFY(back);
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(back->getImageBuffer()), 17 * 9),
                 QByteArray(reinterpret_cast<const char*>(buffer), 17 * 9));
    }

    void missingImagesGiveNullResults()
    {
        // The first two return a null pointer, the last a null QImage for a NorvImage without a
        // buffer.
        QVERIFY(!GrayImageConversion::toNorvImage(QImage()));
        QVERIFY(!GrayImageConversion::fromLoadedImage(QImage()));
        QVERIFY(GrayImageConversion::toDisplayImage(NorvImage()).isNull());
    }

    // Larger than any reserve that the allocator may already hold, so the
    // buffer needs new address space, which the child's limit refuses.
    void allocationFailureGivesNull()
    {
        if (!ForkedChild::canRunOutOfMemory())
            QSKIP(ForkedChild::CannotRunOutOfMemory);
        const int code = ForkedChild::run([] {
            // The source takes 100 million bytes and is made before the limit is set, so only the
            // conversion's own buffer can fail.
            QImage image(10000, 10000, QImage::Format_Grayscale8);
            if (image.isNull())
                return 2;
            image.fill(7);
            // Leaves 16 MiB above what the child already uses, far less than the buffer of about
            // 95 MiB that the result needs.
            if (!ForkedChild::limit(RLIMIT_AS, ForkedChild::addressSpaceSize() + (16ull << 20)))
                return 3;
            // 0 is the expected null result and 4 an unexpected image; 2 and 3 mean that the setup
            // failed.
            return GrayImageConversion::toNorvImage(image).isNull() ? 0 : 4;
        });
        QCOMPARE(code, 0);
    }
};

QTEST_GUILESS_MAIN(TestGrayImageConversion)
#include "tst_grayimageconversion.moc"
