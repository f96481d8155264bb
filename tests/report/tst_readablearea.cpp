#include "report/ReadableArea.h"

#include <QtTest>

class TestReadableArea final : public QObject
{
    Q_OBJECT

private slots:
    // One unit per page, chosen from the page's own area, so that the
    // classes of a page compare at a glance.
    void unitFromThePage_data()
    {
        QTest::addColumn<double>("pixelSide");
        QTest::addColumn<QString>("unit");
        QTest::addColumn<qint64>("pagePixels");
        QTest::addColumn<qint64>("pixels");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("readableUnit");

        const QString squareMicrometres = QString::fromUtf8("µm²");
        // 1 µm pixels stated in centimetres: 6829 pixels were "6.829e-05 cm²".
        QTest::newRow("micrometre pixels in cm")
            << 1e-4 << QStringLiteral("cm") << qint64(512 * 512) << qint64(6829) << 6829.0
            << squareMicrometres;
        QTest::newRow("quarter micrometre pixels")
            << 0.25 << QString::fromUtf8("µm") << qint64(512 * 512) << qint64(1000) << 62.5
            << squareMicrometres;
        // A page of 4.2 µm².
        QTest::newRow("nanometre pixels") << 2.0 << QStringLiteral("nm") << qint64(1024 * 1024)
                                          << qint64(250000) << 1.0 << squareMicrometres;
        // A page of 0.26 µm²: the classes in nm².
        QTest::newRow("page under a square micrometre")
            << 1.0 << QStringLiteral("nm") << qint64(512 * 512) << qint64(1000) << 1000.0
            << QString::fromUtf8("nm²");
        // 10 x 10 mm.
        QTest::newRow("a page of one square centimetre")
            << 0.01 << QStringLiteral("mm") << qint64(1000 * 1000) << qint64(250000) << 0.25
            << QString::fromUtf8("cm²");
        QTest::newRow("just under a square centimetre")
            << 0.01 << QStringLiteral("mm") << qint64(999 * 1000) << qint64(250000) << 25.0
            << QString::fromUtf8("mm²");
        // Qt's TIFF writer: 96 dots per inch, 800 x 600 is 21.2 x 15.9 cm.
        QTest::newRow("inches become metric")
            << 1.0 / 96.0 << QStringLiteral("inch") << qint64(800 * 600) << qint64(96 * 96)
            << 6.4516 << QString::fromUtf8("cm²");
        QTest::newRow("metres") << 2.0 << QStringLiteral("m") << qint64(100 * 100) << qint64(25)
                                << 100.0 << QString::fromUtf8("m²");
        // A unit that is no known length keeps its square.
        QTest::newRow("unknown unit") << 3.0 << QStringLiteral("furlong") << qint64(100)
                                      << qint64(2) << 18.0 << QString::fromUtf8("furlong²");
        QTest::newRow("no pixel size")
            << 0.0 << QString() << qint64(100) << qint64(2) << 0.0 << QString();
    }

    void unitFromThePage()
    {
        QFETCH(double, pixelSide);
        QFETCH(QString, unit);
        QFETCH(qint64, pagePixels);
        QFETCH(qint64, pixels);
        QFETCH(double, value);
        QFETCH(QString, readableUnit);

        const PixelCalibration calibration{pixelSide, pixelSide, unit.toStdString()};
        const ReadableArea area = ReadableArea::of(std::uint64_t(pixels), std::uint64_t(pagePixels),
                                                   calibration);
        QCOMPARE(QString::fromStdString(area.unit), readableUnit);
        QVERIFY2(qAbs(area.value - value) <= 1e-9 * qMax(1.0, value),
                 qPrintable(QString::number(area.value, 'g', 17)));
    }

    // Whole numbers of the unit stay whole: one rounding, by an exact power
    // of ten.
    void exactPowersOfTen()
    {
        const PixelCalibration calibration{0.25, 0.5, "\xc2\xb5m"};
        const ReadableArea area = ReadableArea::of(3, 3, calibration);
        QCOMPARE(QString::fromStdString(area.unit), QString::fromUtf8("nm²"));
        QCOMPARE(area.value, 375000.0);
    }
};

QTEST_APPLESS_MAIN(TestReadableArea)
#include "tst_readablearea.moc"
