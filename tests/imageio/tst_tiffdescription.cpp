/*
 * Writes small label stacks with a known PixelSize to a temporary TIFF and reads the file back by
 * two routes, IndependentReader and ImageFileReader, so that a mistake shared by the program's own
 * writer and reader still shows. The _data slots fill tables of pixel sizes and the metadata
 * expected for them; the test slots fetch one row, write it through LabelPages and compare. Plain
 * TIFF rows look at ImageJ's keys and the resolution tags, OME rows at the attributes in the
 * OME-XML.
 */
#include "imageio/ImageFileReader.h"
#include "imageio/TiffDescription.h"
#include "support/IndependentReader.h"
#include "support/LabelPages.h"

#include <QtTest>

// Lets a PixelSize travel through the QVariant-based test tables; addColumn and QFETCH need its
// metatype.
Q_DECLARE_METATYPE(PixelSize)

// The calibration a TIFF result carries (TiffDescription), read back by
// tifffile as Fiji and Bio-Formats read it, and by Varnix itself.
class TestTiffDescription final : public QObject
{
    Q_OBJECT

private slots:
    // Fiji reads a plain TIFF's calibration from ImageJ's description and
    // the resolution tags, on every page.
    void plainTiffCarriesImageJCalibration_data()
    {
        QTest::addColumn<PixelSize>("pixelSize");
        QTest::addColumn<int>("pages");
        QTest::addColumn<QVariantMap>("imageJ");
        QTest::addColumn<double>("xResolution");
        QTest::addColumn<int>("resolutionUnit");
        // The pixels are 0.5 µm wide, which the tag holds as 1 / 0.5 = 2 pixels per unit. TIFF's
        // unit code 1 means no absolute unit, since the tag knows inch (2) and centimetre (3) but
        // not micron; the name stands in the description instead.
        QTest::newRow("micron stack")
            << LabelPages::micronPixels() << 3
            << QVariantMap{{"ImageJ", "1.11a"}, {"unit", "micron"}, {"spacing", 0.3}} << 2.0 << 1;
        // The pixel size is the same as above and still has its 0.3 spacing, but a single page has
        // no next one, so the key must be missing.
        QTest::newRow("micron page: no spacing")
            << LabelPages::micronPixels() << 1
            << QVariantMap{{"ImageJ", "1.11a"}, {"unit", "micron"}} << 2.0 << 1;
        QTest::newRow("inch stack")
            << PixelSize::fromTiff(300.0f, 300.0f, 2, QString()) << 2
            << QVariantMap{{"ImageJ", "1.11a"}, {"unit", "inch"}} << 300.0 << 2;
    }

    void plainTiffCarriesImageJCalibration()
    {
        QFETCH(PixelSize, pixelSize);
        QFETCH(int, pages);
        QFETCH(QVariantMap, imageJ);
        QFETCH(double, xResolution);
        QFETCH(int, resolutionUnit);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("out.tif"));
        const QList<QSize> sizes(pages, QSize(16, 12));
        const LabelPages::Pages labels = LabelPages::make(sizes, 2, 3);
        QCOMPARE(LabelPages::write(LabelPages::request(path, LabelEncoding::Kind::Gray, 2, sizes,
                                                       pixelSize),
                                   labels),
                 QString());

        const IndependentReader::Image image = IndependentReader::read(path);
        INDEPENDENT_READ(image);
        QVERIFY(image.isImageJ);
        // The whole maps are compared: a key too many, such as a spacing on a single page, fails
        // like a missing one.
        QCOMPARE(image.imageJ, imageJ);
        for (int p = 0; p < pages; ++p) {
            QCOMPARE(image.pages[p].xResolution, xResolution);
            QCOMPARE(image.pages[p].resolutionUnit, resolutionUnit);
            QCOMPARE(image.pages[p].pixels, labels.gray[p]);
        }
        ImageFileReader back(path);
        QVERIFY(back.inspect());
        // Asking the last page shows that the unit holds beyond the first one. A single page must
        // give spacing 0.0.
        QCOMPARE(back.pixelSize(pages - 1).unit(), pixelSize.unit());
        QCOMPARE(back.pixelSize(pages - 1).spacing(), pages > 1 ? pixelSize.spacing() : 0.0);
    }

    // Bio-Formats reads an OME-TIFF's calibration from the OME-XML of its
    // first page; tifffile's OME reader sees the planes as Bio-Formats
    // would, and Varnix reads the same size back on every page.
    void omeTiffCarriesOmeXml_data()
    {
        QTest::addColumn<PixelSize>("pixelSize");
        QTest::addColumn<QList<QSize>>("sizes");
        QTest::addColumn<QList<QVariantMap>>("images");
        QTest::addColumn<QString>("axes");
        // What the micron rows have in common; ID and SizeZ are added row by row. The different
        // values for X and Y make a swap of the two show.
        const QVariantMap micron{{"PhysicalSizeX", "0.5"},
                                 {"PhysicalSizeXUnit", "µm"},
                                 {"PhysicalSizeY", "0.25"},
                                 {"PhysicalSizeYUnit", "µm"},
                                 {"DimensionOrder", "XYZCT"},
                                 {"Type", "uint8"},
                                 {"SizeC", "1"},
                                 {"SizeT", "1"},
                                 {"SizeX", "16"},
                                 {"SizeY", "12"}};
        QVariantMap stack = micron;
        stack.insert({{"ID", "Pixels:0"},
                      {"SizeZ", "3"},
                      {"PhysicalSizeZ", "0.3"},
                      {"PhysicalSizeZUnit", "µm"}});
        QTest::newRow("micron stack")
            << LabelPages::micronPixels() << QList<QSize>(3, QSize(16, 12))
            << QList<QVariantMap>{stack} << "ZYX";
        QVariantMap first = micron;
        first.insert({{"ID", "Pixels:0"}, {"SizeZ", "1"}});
        // Pages of one size form one image with SizeZ 3; pages of different sizes become an image
        // each, with SizeZ 1 and no PhysicalSizeZ. insert replaces existing keys, which turns 16 x
        // 12 into 8 x 5 here.
        QVariantMap second = micron;
        second.insert({{"ID", "Pixels:1"}, {"SizeZ", "1"}, {"SizeX", "8"}, {"SizeY", "5"}});
        QTest::newRow("pages of two sizes")
            << LabelPages::micronPixels() << QList<QSize>{QSize(16, 12), QSize(8, 5)}
            << QList<QVariantMap>{first, second} << "YX";
        const QVariantMap centimetre{{"ID", "Pixels:0"},       {"DimensionOrder", "XYZCT"},
                                     {"Type", "uint8"},        {"SizeC", "1"},
                                     {"SizeT", "1"},           {"SizeX", "16"},
                                     {"SizeY", "12"},          {"SizeZ", "1"},
                                     {"PhysicalSizeX", "0.3"}, {"PhysicalSizeXUnit", "cm"},
                                     {"PhysicalSizeY", "0.3"}, {"PhysicalSizeYUnit", "cm"}};
        // TIFF stores the inverse: 0.3 cm per pixel is about 3.3333 pixels per centimetre, as a
        // float. The expected text is a plain 0.3, so the rounding of that float must not show in
        // the XML.
        QTest::newRow("centimetre page")
            << PixelSize::fromTiff(float(1 / 0.3), float(1 / 0.3), 3, QString())
            << QList<QSize>{QSize(16, 12)} << QList<QVariantMap>{centimetre} << "YX";
        QVariantMap none = centimetre;
        for (const char* key :
             {"PhysicalSizeX", "PhysicalSizeXUnit", "PhysicalSizeY", "PhysicalSizeYUnit"})
            none.remove(key);
        QTest::newRow("no pixel size")
            << PixelSize() << QList<QSize>{QSize(16, 12)} << QList<QVariantMap>{none} << "YX";
        // The unit comes in through ImageJ's description. The size must be left out of the XML as
        // a whole, just as for no pixel size, since the numbers would mean nothing without their
        // unit.
        QTest::newRow("a unit OME has no name for")
            << PixelSize::fromTiff(2.0f, 2.0f, 1, QStringLiteral("ImageJ=1.54f\nunit=furlong\n"))
            << QList<QSize>{QSize(16, 12)} << QList<QVariantMap>{none} << "YX";
    }

    void omeTiffCarriesOmeXml()
    {
        QFETCH(PixelSize, pixelSize);
        QFETCH(QList<QSize>, sizes);
        QFETCH(QList<QVariantMap>, images);
        QFETCH(QString, axes);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("out.ome.tif"));
        const LabelPages::Pages labels = LabelPages::make(sizes, 3, 5);
        QCOMPARE(LabelPages::write(LabelPages::request(path, LabelEncoding::Kind::Index, 3, sizes,
                                                       pixelSize),
                                   labels),
                 QString());

        const IndependentReader::Image image = IndependentReader::read(path);
        INDEPENDENT_READ(image);
        QVERIFY(image.isOme);
        QVERIFY(!image.isImageJ);
        QCOMPARE(image.omeImages, images);
        QCOMPARE(image.seriesAxes, axes);
        for (int p = 0; p < sizes.size(); ++p) {
            QCOMPARE(image.pages[p].pixels, labels.classes[p]);
            // The XML belongs on the first page alone: page 0 must have a description and later
            // pages must have none.
            QCOMPARE(image.pages[p].description.isEmpty(), p > 0);
        }
        ImageFileReader back(path);
        QVERIFY(back.inspect());
        // Derived from the expected XML, not from pixelSize: in the furlong row the input names a
        // unit, yet the file must state none, so empty texts have to come back.
        const bool stated = images.first().contains("PhysicalSizeX");
        for (int p = 0; p < sizes.size(); ++p) {
            QCOMPARE(back.pixelSize(p).unit(), stated ? pixelSize.unit() : QString());
            QCOMPARE(back.pixelSize(p).widthText(), stated ? pixelSize.widthText() : QString());
        }
    }

    // A result of an input without a pixel size states none: no
    // resolution tags (not Qt's 96 dots per inch), no description.
    void noPixelSizeStatesNone()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("out.tif"));
        const LabelPages::Pages labels = LabelPages::make({QSize(9, 9)}, 2, 1);
        QCOMPARE(LabelPages::write(LabelPages::request(path, LabelEncoding::Kind::Palette, 2, {}),
                                   labels),
                 QString());
        const IndependentReader::Image image = IndependentReader::read(path);
        INDEPENDENT_READ(image);
        // Guards the indexing below: a failed QCOMPARE returns from the slot before pages[0] is
        // touched.
        QCOMPARE(image.pages.size(), 1);
        QCOMPARE(image.pages[0].xResolution, 0.0);
        QCOMPARE(image.pages[0].yResolution, 0.0);
        QCOMPARE(image.pages[0].resolutionUnit, 0);
        QCOMPARE(image.pages[0].description, QString());
        QVERIFY(!image.isImageJ);
    }
};

QTEST_GUILESS_MAIN(TestTiffDescription)
#include "tst_tiffdescription.moc"
