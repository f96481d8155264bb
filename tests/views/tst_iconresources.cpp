#include <QFile>
#include <QImage>
#include <QResource>
#include <QtTest>

#include <cstdint>

// The zoom tool icons are compiled into varnix_views. This executable links
// the library only and never calls Q_INIT_RESOURCE: the paths must resolve
// through the registration that runs before main.
class TestIconResources final : public QObject
{
    Q_OBJECT

private:
    static std::uint32_t bigEndian32(const QByteArray& bytes, int at)
    {
        return (std::uint32_t(std::uint8_t(bytes[at])) << 24)
            | (std::uint32_t(std::uint8_t(bytes[at + 1])) << 16)
            | (std::uint32_t(std::uint8_t(bytes[at + 2])) << 8)
            | std::uint32_t(std::uint8_t(bytes[at + 3]));
    }

private slots:
    void pngFormat_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("zoom in") << QStringLiteral(":/zoomIn.png");
        QTest::newRow("zoom out") << QStringLiteral(":/zoomOut.png");
        QTest::newRow("fit to window") << QStringLiteral(":/fitToWindow.png");
    }

    // 32 x 32, 8 bits per channel RGBA, not interlaced, stored as is.
    void pngFormat()
    {
        QFETCH(QString, path);
        QFile file(path);
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(path));
        const QByteArray bytes = file.readAll();
        QVERIFY(bytes.size() > 33);
        QCOMPARE(bytes.left(8), QByteArray("\x89PNG\r\n\x1a\n", 8));
        QCOMPARE(bytes.mid(12, 4), QByteArray("IHDR"));
        QCOMPARE(bigEndian32(bytes, 16), 32u);
        QCOMPARE(bigEndian32(bytes, 20), 32u);
        QCOMPARE(int(bytes[24]), 8); // bit depth
        QCOMPARE(int(bytes[25]), 6); // colour type RGBA
        QCOMPARE(int(bytes[28]), 0); // no interlace

        QCOMPARE(QResource(path).compressionAlgorithm(), QResource::NoCompression);

        const QImage image(path);
        QCOMPARE(image.size(), QSize(32, 32));
        QVERIFY(image.hasAlphaChannel());
    }

    void threeDistinctPictures()
    {
        const QImage in(QStringLiteral(":/zoomIn.png"));
        const QImage out(QStringLiteral(":/zoomOut.png"));
        const QImage fit(QStringLiteral(":/fitToWindow.png"));
        QVERIFY(in != out);
        QVERIFY(in != fit);
        QVERIFY(out != fit);
    }
};

QTEST_GUILESS_MAIN(TestIconResources)
#include "tst_iconresources.moc"
