#include "imageio/AtomicImageWriter.h"
#include "imageio/GrayImageConversion.h"
#include "imageio/ImageFileReader.h"
#include "imageio/PixelSize.h"
#include "imageio/TiffStackWriter.h"
#include "support/DepthFixtures.h"
#include "support/LibtiffWriter.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {

const QByteArray ImageJMicron = QByteArrayLiteral("ImageJ=1.54f\nunit=micron\nspacing=1\n");

} // namespace

class TestPixelSize final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void readFromTheTags_data()
    {
        QTest::addColumn<float>("x");
        QTest::addColumn<float>("y");
        QTest::addColumn<int>("unitCode");
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("unit");
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("height");
        QTest::newRow("inch") << 300.0f << 150.0f << 2 << ""
                              << "inch" << 1.0 / 300 << 1.0 / 150;
        QTest::newRow("centimetre") << 2.5f << 2.5f << 3 << ""
                                    << "cm" << 0.4 << 0.4;
        QTest::newRow("ImageJ micron")
            << 4.0f << 2.0f << 1 << QString::fromLatin1(ImageJMicron) << "µm" << 0.25 << 0.5;
        QTest::newRow("ImageJ escaped micro sign")
            << 4.0f << 4.0f << 1 << "ImageJ=1.54f\nunit=\\u00B5m\n"
            << "µm" << 0.25 << 0.25;
        QTest::newRow("ImageJ nanometre") << 0.5f << 0.5f << 3 << "ImageJ=1.54f\nunit=nm\n"
                                          << "nm" << 2.0 << 2.0;
        QTest::newRow("no unit") << 4.0f << 4.0f << 1 << ""
                                 << "" << 0.0 << 0.0;
        QTest::newRow("ImageJ pixels") << 1.0f << 1.0f << 1 << "ImageJ=1.54f\nunit=pixel\n"
                                       << "" << 0.0 << 0.0;
        QTest::newRow("not ImageJ's description") << 4.0f << 4.0f << 1 << "camera\nunit=micron\n"
                                                  << "" << 0.0 << 0.0;
        QTest::newRow("no resolution") << 0.0f << 0.0f << 2 << ""
                                       << "" << 0.0 << 0.0;
        QTest::newRow("negative resolution") << -3.0f << 3.0f << 3 << ""
                                             << "" << 0.0 << 0.0;
    }

    void readFromTheTags()
    {
        QFETCH(float, x);
        QFETCH(float, y);
        QFETCH(int, unitCode);
        QFETCH(QString, description);
        QFETCH(QString, unit);
        QFETCH(double, width);
        QFETCH(double, height);
        const PixelSize size = PixelSize::fromTiff(x, y, unitCode, description);
        QCOMPARE(size.isKnown(), !unit.isEmpty());
        QCOMPARE(size.unit(), unit);
        QCOMPARE(size.width(), width);
        QCOMPARE(size.height(), height);
        QCOMPARE(size.area(10), 10 * width * height);
    }

    // ImageJ's distance between the pages, in its unit; none where it is no
    // distance, and none without a pixel size.
    void pageSpacing_data()
    {
        QTest::addColumn<float>("resolution");
        QTest::addColumn<QString>("description");
        QTest::addColumn<double>("spacing");
        QTest::newRow("stated") << 4.0f << "ImageJ=1.54f\nunit=micron\nspacing=0.3\n" << 0.3;
        QTest::newRow("none") << 4.0f << "ImageJ=1.54f\nunit=micron\n" << 0.0;
        QTest::newRow("negative") << 4.0f << "ImageJ=1.54f\nunit=micron\nspacing=-2\n" << 0.0;
        QTest::newRow("no number") << 4.0f << "ImageJ=1.54f\nunit=micron\nspacing=far\n" << 0.0;
        QTest::newRow("no pixel size") << 0.0f << "ImageJ=1.54f\nunit=micron\nspacing=2\n" << 0.0;
    }

    void pageSpacing()
    {
        QFETCH(float, resolution);
        QFETCH(QString, description);
        QFETCH(double, spacing);
        QCOMPARE(PixelSize::fromTiff(resolution, resolution, 1, description).spacing(), spacing);
    }

    // A pixel size read from a file comes out of both writers as the same
    // tags, and reads back as the same size.
    void writersKeepTheTags_data()
    {
        QTest::addColumn<bool>("stack");
        QTest::addColumn<int>("unitCode");
        QTest::addColumn<QByteArray>("description");
        QTest::newRow("single page, ImageJ micron") << false << 1 << ImageJMicron;
        QTest::newRow("single page, centimetre") << false << 3 << QByteArray();
        QTest::newRow("stack, ImageJ micron") << true << 1 << ImageJMicron;
        QTest::newRow("stack, inch") << true << 2 << QByteArray();
    }

    void writersKeepTheTags()
    {
        QFETCH(bool, stack);
        QFETCH(int, unitCode);
        QFETCH(QByteArray, description);
        LibtiffWriter::Page page = DepthFixtures::page8(4, 3, std::vector<std::uint8_t>(12, 9));
        page.xResolution = 6.1538f;
        page.yResolution = 3.25f;
        page.resolutionUnit = quint16(unitCode);
        page.description = description;
        const QString input = m_dir.filePath(QStringLiteral("input.tif"));
        QVERIFY(LibtiffWriter::write(input, "w", {page}));
        ImageFileReader reader(input);
        QVERIFY(reader.inspect());
        const PixelSize size = reader.pixelSize(0);
        QVERIFY(size.isKnown());

        const QString output = m_dir.filePath(QStringLiteral("output.tif"));
        const QByteArray pixels(12, '\x40');
        if (stack) {
            TiffStackWriter writer(output, 24);
            writer.setPixelSize(size);
            QVERIFY(
                writer.addPage(reinterpret_cast<const unsigned char*>(pixels.constData()), 4, 3));
            QVERIFY(
                writer.addPage(reinterpret_cast<const unsigned char*>(pixels.constData()), 4, 3));
            QVERIFY(writer.commit());
        } else {
            NorvImage gray;
            QVERIFY(gray.initializeImageWithSourceData(
                        4, 3, reinterpret_cast<const unsigned char*>(pixels.constData()))
                    >= 0);
            QVERIFY(
                AtomicImageWriter::write(GrayImageConversion::toDisplayImage(gray), output, size)
                    .ok);
        }
        for (int p = 0; p < (stack ? 2 : 1); ++p) {
            const LibtiffWriter::Resolution tags = LibtiffWriter::readResolution(output, p);
            QVERIFY(tags.found);
            QCOMPARE(tags.x, 6.1538f);
            QCOMPARE(tags.y, 3.25f);
            QCOMPARE(tags.unit, unitCode);
            QCOMPARE(tags.description.contains("unit=micron\n"), !description.isEmpty());
        }
        ImageFileReader back(output);
        QVERIFY(back.inspect());
        QVERIFY(back.pixelSize(0) == size);
        QCOMPARE(back.read(0).pixelColor(1, 1).red(), 0x40);
    }

    // Without a pixel size Qt's own tags stay, and other formats get none.
    void nothingToKeep()
    {
        NorvImage gray;
        const unsigned char pixels[4] = {1, 2, 3, 4};
        QVERIFY(gray.initializeImageWithSourceData(2, 2, pixels) >= 0);
        const QImage image = GrayImageConversion::toDisplayImage(gray);
        const QString plain = m_dir.filePath(QStringLiteral("plain.tif"));
        QVERIFY(AtomicImageWriter::write(image, plain).ok);
        const QString png = m_dir.filePath(QStringLiteral("sized.png"));
        QVERIFY(AtomicImageWriter::write(image, png, PixelSize::fromTiff(4, 4, 3, QString())).ok);
        QCOMPARE(QImage(png).pixelColor(1, 1).red(), 4);
        const LibtiffWriter::Resolution tags = LibtiffWriter::readResolution(plain);
        QVERIFY(tags.found);
        QVERIFY(tags.description.isEmpty());
    }

private:
    QTemporaryDir m_dir;
};

QTEST_GUILESS_MAIN(TestPixelSize)
#include "tst_pixelsize.moc"
