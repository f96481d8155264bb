/*
 * Checks how NorvImage handles its pixel buffer: who frees it, when its size changes and what
 * calls return without one. The manage flag decides ownership, so a test that passes false either
 * releases the buffer with delete[] itself or lends a stack array that must not be freed. Size and
 * buffer are separate state: one can be set without the other. The last test compares the printed
 * properties as exact text.
 */
#include "image/NorvImage.h"

#include <QtTest>

#include <sstream>

class TestNorvImage final : public QObject
{
    Q_OBJECT

private slots:
    void defaultImageHasNoBuffer()
    {
        NorvImage image;
        QCOMPARE(image.getImagePixelWidth(), -1);
        QCOMPARE(image.getImagePixelHeight(), -1);
        // The unset size is -1 by -1 and the product of these is 1, so a pixel count of 1 does not
        // show that there is a buffer.
        QCOMPARE(image.getTotalPixels(), std::int64_t(1));
        QVERIFY(!image.getImageBuffer());
        QVERIFY(!image.getManageMemory());
        QCOMPARE(image.fillImageBuffer(7), -1);
    }

    void allocateStoresSizeAndFlag()
    {
        NorvImage image;
        unsigned char* buffer = image.allocateImageBuffer(3, 2, true);
        QVERIFY(buffer);
        QCOMPARE(image.getImageBuffer(), buffer);
        QCOMPARE(image.getImagePixelWidth(), 3);
        QCOMPARE(image.getImagePixelHeight(), 2);
        QCOMPARE(image.getTotalPixels(), std::int64_t(6));
        QVERIFY(image.getManageMemory());
        QCOMPARE(image.fillImageBuffer(9), 1);
        for (int i = 0; i < 6; ++i)
            QCOMPARE(int(*image.getPointer(i)), 9);
    }

    void unownedBufferOutlivesTheImage()
    {
        unsigned char* buffer = nullptr;
        {
            NorvImage image;
            buffer = image.allocateImageBuffer(4, 4, false);
            image.fillImageBuffer(5);
        }
        // Still ours to read and release.
        QCOMPARE(int(buffer[15]), 5);
        delete[] buffer;
    }

    // Handing the image the buffer it already owns must not free it first, or the image would be
    // left with a dangling pointer and the last check would read freed memory.
    void setImageBufferKeepsTheSamePointer()
    {
        NorvImage image;
        unsigned char* buffer = image.allocateImageBuffer(2, 2, true);
        image.fillImageBuffer(3);
        image.setImageBuffer(buffer, true);
        QCOMPARE(image.getImageBuffer(), buffer);
        QCOMPARE(int(buffer[3]), 3);
    }

    void setImageBufferLeavesTheSizeAlone()
    {
        unsigned char outside[4] = {1, 2, 3, 4};
        NorvImage image;
        image.allocateImageBuffer(5, 7, true);
        // The size still says 5 x 7, which is 35 pixels, while the array holds 4, so nothing here
        // may fill or walk the image by its size.
        image.setImageBuffer(outside, false);
        QCOMPARE(image.getImageBuffer(), outside);
        QCOMPARE(image.getImagePixelWidth(), 5);
        QCOMPARE(image.getImagePixelHeight(), 7);
        QVERIFY(!image.getManageMemory());
    }

    // With the flag false the call drops the pointer and leaves the array as it was; a delete[] on
    // stack memory would be undefined behaviour. Filling afterwards reports -1, as for a new
    // image.
    void deallocateOfUnownedBufferOnlyClearsThePointer()
    {
        unsigned char outside[4] = {1, 2, 3, 4};
        NorvImage image;
        image.setImageBuffer(outside, false);
        image.deallocateImageBuffer();
        QVERIFY(!image.getImageBuffer());
        QCOMPARE(int(outside[2]), 3);
        QCOMPARE(image.fillImageBuffer(0), -1);
    }

    void initializeCopiesTheSource()
    {
        const unsigned char source[6] = {10, 20, 30, 40, 50, 60};
        NorvImage image;
        QCOMPARE(image.initializeImageWithSourceData(3, 2, source), 1);
        QVERIFY(image.getImageBuffer() != source);
        QVERIFY(image.getManageMemory());
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(image.getImageBuffer()), 6),
                 QByteArray(reinterpret_cast<const char*>(source), 6));
    }

    // The new image owns its buffer although the other one does not, so only the other's has to be
    // deleted by hand. setImagePixelSize takes over the size and allocates nothing.
    void sameSizeAndPixelSizeFollowTheOther()
    {
        QSharedPointer<NorvImage> other(new NorvImage);
        other->allocateImageBuffer(6, 5, false);
        NorvImage image;
        QVERIFY(image.allocateSameSizeImage(other));
        QCOMPARE(image.getImagePixelWidth(), 6);
        QCOMPARE(image.getImagePixelHeight(), 5);
        QVERIFY(image.getManageMemory());

        NorvImage sized;
        sized.setImagePixelSize(other);
        QCOMPARE(sized.getImagePixelWidth(), 6);
        QVERIFY(!sized.getImageBuffer());
        delete[] other->getImageBuffer();
    }

    void mosaicFollowsTheSourceFlag_data()
    {
        QTest::addColumn<bool>("sourceOwns");
        QTest::newRow("owned source") << true;
        QTest::newRow("unowned source") << false;
    }

    // The mosaic gets a buffer of its own but takes the ownership flag from the source. For an
    // unowned source both buffers are therefore deleted here; in the owned case the same deletes
    // would free them twice.
    void mosaicFollowsTheSourceFlag()
    {
        QFETCH(bool, sourceOwns);
        QSharedPointer<NorvImage> source(new NorvImage);
        source->allocateImageBuffer(4, 3, sourceOwns);

        const QSharedPointer<NorvImage> mosaic = NorvImage::NewFromSourceMosaic(source, true);
        QVERIFY(mosaic);
        QCOMPARE(mosaic->getImagePixelWidth(), 4);
        QCOMPARE(mosaic->getImagePixelHeight(), 3);
        QVERIFY(mosaic->getImageBuffer());
        QVERIFY(mosaic->getImageBuffer() != source->getImageBuffer());
        QCOMPARE(mosaic->getManageMemory(), sourceOwns);
        if (!sourceOwns) {
            delete[] mosaic->getImageBuffer();
            delete[] source->getImageBuffer();
        }
    }

    // With false as the second argument not even the size is carried over: a 4 x 3 source gives a
    // width of -1.
    void mosaicWithoutBufferIsADefaultImage()
    {
        QSharedPointer<NorvImage> source(new NorvImage);
        source->allocateImageBuffer(4, 3, true);
        const QSharedPointer<NorvImage> mosaic = NorvImage::NewFromSourceMosaic(source, false);
        QVERIFY(mosaic);
        QCOMPARE(mosaic->getImagePixelWidth(), -1);
        QVERIFY(!mosaic->getImageBuffer());
    }

    void printSelf_data()
    {
        QTest::addColumn<bool>("withBuffer");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("owned 3 x 2, first pixel 65")
            << true
            << QByteArray("NorvImage Properties\n"
                          "  ImagePixelSize:         3 x 2\n"
                          "  ManageMemory:           1\n"
                          "  ImageBuffer:            A\n");
        QTest::newRow("no buffer") << false
                                   << QByteArray("NorvImage Properties\n"
                                                 "  ImagePixelSize:         -1 x -1\n"
                                                 "  ManageMemory:           0\n"
                                                 "  ImageBuffer:            \n");
    }

    void printSelf()
    {
        QFETCH(bool, withBuffer);
        QFETCH(QByteArray, expected);
        NorvImage image;
        if (withBuffer) {
            image.allocateImageBuffer(3, 2, true);
            // The buffer becomes 65 followed by five zeros, so read as text it is the single
            // letter A that the expected output shows. Without the fill, unset bytes could get
            // into the output.
            image.fillImageBuffer(0);
            *image.getPointer(0) = 65;
        }
        std::ostringstream out;
        image.printSelf(out);
        QCOMPARE(QByteArray::fromStdString(out.str()), expected);
        QCOMPARE(QByteArray(image.getNameOfClass()), QByteArray("NorvImage"));
    }
};

QTEST_APPLESS_MAIN(TestNorvImage)
#include "tst_norvimage.moc"
