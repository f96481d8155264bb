/*
 * Checks the picture that NorvImageGraphicsDelegate puts into its scene from a cached image and an
 * overlay image. Each test gives a fresh Pane its images, the composite switch and a mode, calls
 * updateGraphicsScene() and then reads the single pixmap back through shownImage(). Flat colours
 * with known results cover the switch, a missing overlay and a smaller one. The test of all modes
 * instead compares with composedByQt(), which lets QPainter combine the same two images.
 */
#include "views/support/DelegatePane.h"

#include <QtTest>

namespace {

using namespace DelegateFixtures;

// Left half opaque red, right half fully transparent.
QImage halfRedImage()
{
    QImage image(4, 2, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 2; ++x)
            image.setPixel(x, y, qRgba(255, 0, 0, 255));
    }
    return image;
}

// Colour and alpha vary across both images so that every composition mode
// gives its own result.
QImage rampImage(int seed)
{
    QImage image(16, 16, QImage::Format_ARGB32);
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            // For seed 1 the pixel at x 2, y 3 gets alpha 32 + 21 + 40 = 93. The blue term below
            // falls no lower than 255 - 135 - 75 = 45 before the seed is added, so its remainder
            // is never negative.
            const int alpha = (x * 16 + y * 7 + seed * 40) % 256;
            image.setPixel(x, y,
                           qRgba((x * 17 + seed * 60) % 256, (y * 15 + seed * 30) % 256,
                                 (255 - x * 9 - y * 5 + seed * 90) % 256, alpha));
        }
    }
    return image;
}

// The overlay is the destination and the base is painted onto it as the source, so SourceOver puts
// the base on top. The conversion also gives the painter its own image, leaving the caller's
// overlay unchanged.
QImage composedByQt(const QImage& overlay, const QImage& base, QPainter::CompositionMode mode)
{
    QImage expected = overlay.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&expected);
    painter.setCompositionMode(mode);
    painter.drawImage(0, 0, base);
    return expected;
}

} // namespace

// The delegate's composite of the segmented image over the original, in
// each of its composition modes.
class TestDelegateCompositing final : public QObject
{
    Q_OBJECT

private slots:
    void compositing_data()
    {
        QTest::addColumn<bool>("composite");
        QTest::addColumn<QSize>("overlaySize");
        QTest::addColumn<QByteArray>("modeSlot");
        // The colours expected in columns 0 and 1, and in columns 2 and 3.
        QTest::addColumn<QRgb>("left");
        QTest::addColumn<QRgb>("right");

        const QRgb red = qRgba(255, 0, 0, 255), blue = qRgba(0, 0, 255, 255);
        const QRgb magenta = qRgba(255, 0, 255, 255), clear = qRgba(0, 0, 0, 0);
        // A default QSize is invalid, which compositing() takes as the sign to set no overlay.
        const QSize full(4, 2), none;
        QTest::newRow("source over shows the segmented image where opaque")
            << true << full << QByteArray("setSourceOverMode") << red << blue;
        QTest::newRow("destination shows the original")
            << true << full << QByteArray("setDestinationMode") << blue << blue;
        // With no slot called, red and blue exclude to magenta on the left, while the transparent
        // right half leaves the overlay's blue.
        QTest::newRow("exclusion by default") << true << full << QByteArray() << magenta << blue;
        QTest::newRow("compositing off shows the base image alone")
            << false << full << QByteArray("setDestinationMode") << red << clear;
        QTest::newRow("no overlay image shows the base image alone")
            << true << none << QByteArray("setDestinationMode") << red << clear;
        // The overlay covers only columns 0 and 1, so Destination has nothing to show in the other
        // two.
        QTest::newRow("canvas is transparent beyond a smaller overlay")
            << true << QSize(2, 2) << QByteArray("setDestinationMode") << blue << clear;
    }

    void compositing()
    {
        QFETCH(bool, composite);
        QFETCH(QSize, overlaySize);
        QFETCH(QByteArray, modeSlot);
        QFETCH(QRgb, left);
        QFETCH(QRgb, right);

        Pane pane;
        pane.delegate.setCachedImage(halfRedImage());
        if (overlaySize.isValid()) {
            QImage overlay(overlaySize, QImage::Format_RGB32);
            overlay.fill(qRgb(0, 0, 255));
            pane.delegate.setOverlayImage(overlay);
        }
        pane.delegate.setCompositeImages(composite);
        // invokeMethod() returns false for an unknown slot name, so a misspelt row fails here.
        if (!modeSlot.isEmpty())
            QVERIFY(QMetaObject::invokeMethod(&pane.delegate, modeSlot.constData()));
        pane.delegate.updateGraphicsScene(true);

        const QImage shown = pane.shownImage();
        // The size is checked before any pixel is read. It also catches a scene without exactly
        // one pixmap, for which shownImage() is a null image.
        QCOMPARE(shown.size(), QSize(4, 2));
        for (int y = 0; y < 2; ++y) {
            QCOMPARE(shown.pixel(0, y), left);
            QCOMPARE(shown.pixel(1, y), left);
            QCOMPARE(shown.pixel(2, y), right);
            QCOMPARE(shown.pixel(3, y), right);
        }
    }

    void opaqueSegmentedImageCoversTheOriginalInSourceOver()
    {
        QImage segmented(3, 3, QImage::Format_Indexed8);
        QList<QRgb> ramp;
        for (int i = 0; i < 256; ++i)
            ramp.append(qRgb(i, i, i));
        segmented.setColorTable(ramp);
        // For an indexed image fill() takes an index, and the ramp turns index 200 into gray 200.
        // The overlay is gray 10, so any of it showing through would change the result.
        segmented.fill(200);

        Pane pane;
        pane.delegate.setCachedImage(segmented);
        pane.delegate.setOverlayImage(grayImage(QSize(3, 3), 10));
        pane.delegate.setCompositeImages(true);
        pane.delegate.setSourceOverMode();
        pane.delegate.updateGraphicsScene();
        const QImage shown = pane.shownImage();
        for (int y = 0; y < 3; ++y) {
            for (int x = 0; x < 3; ++x)
                QCOMPARE(shown.pixel(x, y), qRgb(200, 200, 200));
        }
    }

    void modeSlotsStoreTheirModes_data()
    {
        QTest::addColumn<QByteArray>("slot");
        QTest::addColumn<int>("mode");
        for (const ModeSlot& entry : modeSlots)
            QTest::newRow(entry.slot) << QByteArray(entry.slot) << int(entry.mode);
    }

    // Each mode is recognised by its rendering: the fixture gives 24
    // different results for the 24 modes.
    void modeSlotsStoreTheirModes()
    {
        QFETCH(QByteArray, slot);
        QFETCH(int, mode);

        const QImage overlay = rampImage(1), base = rampImage(2);
        const QImage expected = composedByQt(overlay, base, QPainter::CompositionMode(mode));
        // First proves that the two ramps tell this mode from every other; otherwise a slot that
        // set the wrong mode could still pass.
        for (const ModeSlot& other : modeSlots) {
            if (other.mode != mode)
                QVERIFY(composedByQt(overlay, base, other.mode) != expected);
        }

        Pane pane;
        pane.delegate.setCachedImage(base);
        pane.delegate.setOverlayImage(overlay);
        pane.delegate.setCompositeImages(true);
        QVERIFY(QMetaObject::invokeMethod(&pane.delegate, slot.constData()));
        // Images and mode alone put no single pixmap on show; the picture comes with the update
        // that follows.
        QCOMPARE(pane.shownSize(), QSize());
        pane.delegate.updateGraphicsScene();
        // QImage compares formats as well as pixels, so the shown image is brought to the format
        // of the expected one.
        QCOMPARE(pane.shownImage().convertToFormat(QImage::Format_ARGB32_Premultiplied), expected);
    }
};

// The view and the pixmaps need the application object that this macro creates. The moc include
// has to follow because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(TestDelegateCompositing)
#include "tst_delegatecompositing.moc"
