/*
 * Checks how a pixel size (width, height, unit and page spacing) is derived from TIFF resolution
 * tags, ImageJ descriptions and OME-XML, and whether it survives being written and read again.
 * Each _data() function fills the table from which Qt Test runs the function of the same name,
 * once per row. Parsing tests call PixelSize or TiffDescription on plain values. File tests write
 * fixtures with LibtiffWriter into one shared temporary directory, then go through ImageFileReader
 * and the two writers. Throughout, an unknown size shows as an empty unit with width and height 0,
 * and an unknown spacing as 0.
 */
#include "imageio/AtomicImageWriter.h"
#include "imageio/GrayImageConversion.h"
#include "imageio/ImageFileReader.h"
#include "imageio/PixelSize.h"
#include "imageio/TiffDescription.h"
#include "imageio/TiffStackWriter.h"
#include "support/DepthFixtures.h"
#include "support/LibtiffWriter.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {

// Its spacing=1 is where the spacing of 1.0 expected in aStackStatesImageJsUnitOnItsFirstPage()
// comes from; changing it here changes that result.
const QByteArray ImageJMicron = QByteArrayLiteral("ImageJ=1.54f\nunit=micron\nspacing=1\n");

} // namespace

class TestPixelSize final : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this before the other tests and skips them if it fails, so they can use m_dir
    // without checking it again.
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    // The tags count pixels per unit, so the expected size is the reciprocal: 2.5 pixels per
    // centimetre give 0.4 cm. Unit codes are those of TIFF: 1 for no absolute unit, 2 for inch, 3
    // for centimetre.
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
        // Code 1 names no unit, so it has to come from the description: 4 and 2 pixels per micron
        // give 0.25 by 0.5 µm. The differing axes would show up a swap.
        QTest::newRow("ImageJ micron")
            << 4.0f << 2.0f << 1 << QString::fromLatin1(ImageJMicron) << "µm" << 0.25 << 0.5;
        QTest::newRow("ImageJ escaped micro sign")
            << 4.0f << 4.0f << 1 << "ImageJ=1.54f\nunit=\\u00B5m\n"
            << "µm" << 0.25 << 0.25;
        // The tag says centimetre, but ImageJ's own unit takes precedence: 0.5 pixels per nm give
        // 2 nm.
        QTest::newRow("ImageJ nanometre") << 0.5f << 0.5f << 3 << "ImageJ=1.54f\nunit=nm\n"
                                          << "nm" << 2.0 << 2.0;
        QTest::newRow("no unit") << 4.0f << 4.0f << 1 << ""
                                 << "" << 0.0 << 0.0;
        QTest::newRow("ImageJ pixels") << 1.0f << 1.0f << 1 << "ImageJ=1.54f\nunit=pixel\n"
                                       << "" << 0.0 << 0.0;
        // The unit line alone is not enough; it counts only in a description that is ImageJ's.
        QTest::newRow("not ImageJ's description") << 4.0f << 4.0f << 1 << "camera\nunit=micron\n"
                                                  << "" << 0.0 << 0.0;
        // A valid unit code does not help here: a resolution of 0 has no finite reciprocal, so the
        // whole size is unknown.
        QTest::newRow("no resolution") << 0.0f << 0.0f << 2 << ""
                                       << "" << 0.0 << 0.0;
        // One bad axis discards both: y alone would be a valid 3 per centimetre, yet the height is
        // expected to be 0 as well.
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
        // QCOMPARE on doubles allows a relative error, which shrinks to nothing at 0, so the rows
        // without a size demand exactly 0.
        QCOMPARE(size.isKnown(), !unit.isEmpty());
        QCOMPARE(size.unit(), unit);
        QCOMPARE(size.width(), width);
        QCOMPARE(size.height(), height);
        // Area of ten pixels in square units: 10 * 0.25 * 0.5 = 1.25 for the ImageJ micron row,
        // and 0 where the size is unknown.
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
        // The spacing of 2 is valid in itself; it is dropped because a resolution of 0 leaves no
        // pixel size for it to go with.
        QTest::newRow("no pixel size") << 0.0f << "ImageJ=1.54f\nunit=micron\nspacing=2\n" << 0.0;
    }

    void pageSpacing()
    {
        QFETCH(float, resolution);
        QFETCH(QString, description);
        QFETCH(double, spacing);
        // Unit code 1 is fixed so that the unit can come from the description alone.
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
        // Neither a round number nor equal to the y value: the size holds about 0.1625 for it, and
        // the writers must invert that back to the same float on the right axis.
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
            // Handed over once for the whole file; the loop below expects the tags on both pages.
            writer.setPixelSize(size);
            QVERIFY(
                writer.addPage(reinterpret_cast<const unsigned char*>(pixels.constData()), 4, 3));
            QVERIFY(
                writer.addPage(reinterpret_cast<const unsigned char*>(pixels.constData()), 4, 3));
            QVERIFY(writer.commit());
        } else {
            NorvImage gray;
            // A negative result means failure; 0 and above count as success.
            QVERIFY(gray.initializeImageWithSourceData(
                        4, 3, reinterpret_cast<const unsigned char*>(pixels.constData()))
                    >= 0);
            QVERIFY(
                AtomicImageWriter::write(GrayImageConversion::toDisplayImage(gray), output, size)
                    .ok);
        }
        for (int p = 0; p < (stack ? 2 : 1); ++p) {
            // The tags are read by the test helper and not by ImageFileReader, so an error made
            // alike in writing and reading cannot cancel itself out.
            const LibtiffWriter::Resolution tags = LibtiffWriter::readResolution(output, p);
            QVERIFY(tags.found);
            QCOMPARE(tags.x, 6.1538f);
            QCOMPARE(tags.y, 3.25f);
            QCOMPARE(tags.unit, unitCode);
            // Works both ways: the unit line must be there when the input had a description, and
            // absent when it had none. Other text the writer puts in the description is not
            // checked.
            QCOMPARE(tags.description.contains("unit=micron\n"), !description.isEmpty());
        }
        // The stack must give back the size unchanged, while the single page is compared with
        // ofPages({0}), which keeps width and unit but has a spacing of 0.
        ImageFileReader back(output);
        QVERIFY(back.inspect());
        // A single page states no spacing between pages.
        QVERIFY(back.pixelSize(0) == (stack ? size : size.ofPages({0})));
        QCOMPARE(back.read(0).pixelColor(1, 1).red(), 0x40);
    }

    // ImageJ writes its description on the first page of a stack alone:
    // its unit and spacing hold for every page that has none of its own,
    // while a page that does, or a first description that is not ImageJ's,
    // is read as it is.
    void aStackStatesImageJsUnitOnItsFirstPage_data()
    {
        QTest::addColumn<QByteArray>("first");
        QTest::addColumn<QByteArray>("third");
        QTest::addColumn<QStringList>("units");
        QTest::newRow("as Fiji writes it")
            << ImageJMicron << QByteArray() << QStringList{"µm", "µm", "µm"};
        // The third page's description replaces the first page's as a whole: it takes nm as its
        // unit and, stating no spacing of its own, gets none from page one.
        QTest::newRow("a page with its own")
            << ImageJMicron << QByteArrayLiteral("ImageJ=1.54f\nunit=nm\n")
            << QStringList{"µm", "µm", "nm"};
        QTest::newRow("not ImageJ's") << QByteArrayLiteral("camera\nunit=micron\n") << QByteArray()
                                      << QStringList{"", "", ""};
    }

    void aStackStatesImageJsUnitOnItsFirstPage()
    {
        QFETCH(QByteArray, first);
        QFETCH(QByteArray, third);
        QFETCH(QStringList, units);
        QList<LibtiffWriter::Page> pages;
        for (int p = 0; p < 3; ++p) {
            LibtiffWriter::Page page = DepthFixtures::page8(4, 3, std::vector<std::uint8_t>(12, 9));
            page.xResolution = 4.0f;
            page.yResolution = 2.0f;
            page.resolutionUnit = 1;
            // The middle page never has a description, so its unit shows whether the first page's
            // is passed on.
            page.description = p == 0 ? first : p == 2 ? third : QByteArray();
            pages << page;
        }
        const QString input = m_dir.filePath(QStringLiteral("stack.tif"));
        QVERIFY(LibtiffWriter::write(input, "w", pages));
        ImageFileReader reader(input);
        QVERIFY(reader.inspect());
        for (int p = 0; p < 3; ++p) {
            QCOMPARE(reader.pixelSize(p).unit(), units[p]);
            // All pages have 4 pixels per unit, so the width is 0.25 in whichever unit the page
            // ends up with, µm or nm.
            QCOMPARE(reader.pixelSize(p).width(), units[p].isEmpty() ? 0.0 : 0.25);
            QCOMPARE(reader.pixelSize(p).spacing(), units[p] == QStringLiteral("µm") ? 1.0 : 0.0);
        }
    }

    // Without a pixel size a TIFF states none, not Qt's 96 dots per inch,
    // gray or colour; other formats get none.
    void nothingToKeep_data()
    {
        QTest::addColumn<bool>("colour");
        QTest::newRow("gray") << false;
        QTest::newRow("colour") << true;
    }

    void nothingToKeep()
    {
        QFETCH(bool, colour);
        NorvImage gray;
        // Four distinct values in rows of two, so pixel (1, 1) is the last one, 4; the checks
        // below use it to see that the image itself is intact.
        const unsigned char pixels[4] = {1, 2, 3, 4};
        QVERIFY(gray.initializeImageWithSourceData(2, 2, pixels) >= 0);
        QImage image = GrayImageConversion::toDisplayImage(gray);
        // Gray becomes equal red, green and blue, so the red channel still reads 4 in the colour
        // row.
        if (colour)
            image = image.convertToFormat(QImage::Format_RGB32);
        const QString plain = m_dir.filePath(QStringLiteral("plain.tif"));
        QVERIFY(AtomicImageWriter::write(image, plain).ok);
        const QString png = m_dir.filePath(QStringLiteral("sized.png"));
        // A known size, 0.25 cm, given for a format that takes none must not make the write fail.
        QVERIFY(AtomicImageWriter::write(image, png, PixelSize::fromTiff(4, 4, 3, QString())).ok);
        QCOMPARE(QImage(png).pixelColor(1, 1).red(), 4);
        const LibtiffWriter::Resolution tags = LibtiffWriter::readResolution(plain);
        QVERIFY(tags.found);
        // A resolution of 0 is read back by PixelSize::fromTiff() as no size.
        QCOMPARE(tags.x, 0.0f);
        QCOMPARE(tags.y, 0.0f);
        QVERIFY(tags.description.isEmpty());
        QCOMPARE(QImage(plain).pixelColor(1, 1).red(), 4);
    }

    // ImageJ's spacing of the pages of a stack goes with its unit; a
    // result states it scaled by the step between the pages it holds, and
    // none for pages that do not follow one another at one step.
    void spacingOfTheResultsPages_data()
    {
        QTest::addColumn<QString>("description");
        QTest::addColumn<QList<int>>("pages");
        QTest::addColumn<double>("spacing");
        const QString micron = QStringLiteral("ImageJ=1.54f\nunit=micron\nspacing=0.25\n");
        QTest::newRow("every page") << micron << QList<int>{0, 1, 2} << 0.25;
        // Pages 1, 3 and 5 lie two apart, so the spacing is 2 * 0.25 = 0.5.
        QTest::newRow("every other page") << micron << QList<int>{1, 3, 5} << 0.5;
        QTest::newRow("one page") << micron << QList<int>{2} << 0.0;
        // The step is even but negative, and a distance cannot be.
        QTest::newRow("backwards") << micron << QList<int>{2, 1, 0} << 0.0;
        // Steps of 1 and then 2 have no single spacing that would be true of both.
        QTest::newRow("uneven steps") << micron << QList<int>{0, 1, 3} << 0.0;
        QTest::newRow("no spacing")
            << QStringLiteral("ImageJ=1.54f\nunit=micron\n") << QList<int>{0, 1} << 0.0;
        QTest::newRow("a spacing that is no distance")
            << QStringLiteral("ImageJ=1.54f\nunit=micron\nspacing=-1\n") << QList<int>{0, 1} << 0.0;
    }

    void spacingOfTheResultsPages()
    {
        QFETCH(QString, description);
        QFETCH(QList<int>, pages);
        QFETCH(double, spacing);
        const PixelSize size = PixelSize::fromTiff(4.0f, 4.0f, 1, description);
        QVERIFY(size.isKnown());
        QCOMPARE(size.ofPages(pages).spacing(), spacing);
        // Choosing pages affects the spacing alone; the width stays 1 / 4 = 0.25 even in rows
        // where the spacing is lost.
        QCOMPARE(size.ofPages(pages).width(), 0.25);
    }

    // What OME-XML states, as Varnix reads an OME-TIFF's pixel size.
    void readFromOmeXml_data()
    {
        QTest::addColumn<QString>("attributes");
        QTest::addColumn<QString>("unit");
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("spacing");
        QTest::newRow("micrometres by default")
            << "PhysicalSizeX=\"0.5\" PhysicalSizeY=\"0.5\" PhysicalSizeZ=\"2\""
            << "µm" << 0.5 << 2.0;
        QTest::newRow("nanometres")
            << "PhysicalSizeX=\"4\" PhysicalSizeXUnit=\"nm\" PhysicalSizeY=\"4\" "
               "PhysicalSizeYUnit=\"nm\""
            << "nm" << 4.0 << 0.0;
        // OME's "in" has to come out as "inch", the same spelling fromTiff() gives, so that both
        // sources yield one unit name.
        QTest::newRow("inches") << "PhysicalSizeX=\"0.5\" PhysicalSizeXUnit=\"in\" "
                                   "PhysicalSizeY=\"0.5\" PhysicalSizeYUnit=\"in\""
                                << "inch" << 0.5 << 0.0;
        // The 2 mm are not converted to 2000 µm: a spacing in a unit other than the width's is
        // dropped, and the width and height are kept.
        QTest::newRow("spacing in another unit")
            << "PhysicalSizeX=\"0.5\" PhysicalSizeY=\"0.5\" PhysicalSizeZ=\"2\" "
               "PhysicalSizeZUnit=\"mm\""
            << "µm" << 0.5 << 0.0;
        QTest::newRow("pixels are no length")
            << "PhysicalSizeX=\"1\" PhysicalSizeXUnit=\"Pixel\" PhysicalSizeY=\"1\" "
               "PhysicalSizeYUnit=\"Pixel\""
            << "" << 0.0 << 0.0;
        // X has no unit attribute and so defaults to micrometres, while Y is in nanometres; a size
        // has one unit for both axes, so none is reported.
        QTest::newRow("two units")
            << "PhysicalSizeX=\"1\" PhysicalSizeY=\"1\" PhysicalSizeYUnit=\"nm\""
            << "" << 0.0 << 0.0;
        QTest::newRow("no size") << ""
                                 << "" << 0.0 << 0.0;
    }

    void readFromOmeXml()
    {
        QFETCH(QString, attributes);
        QFETCH(QString, unit);
        QFETCH(double, width);
        QFETCH(double, spacing);
        // The row's attributes replace %1 inside the Pixels element; an empty string leaves an
        // element that states no size.
        const QString xml = QStringLiteral(
                                "<?xml version=\"1.0\" encoding=\"UTF-8\"?><OME "
                                "xmlns=\"http://www.openmicroscopy.org/Schemas/OME/2016-06\">"
                                "<Image ID=\"Image:0\"><Pixels ID=\"Pixels:0\" %1 SizeX=\"2\"/>"
                                "</Image></OME>")
                                .arg(attributes);
        QVERIFY(TiffDescription::isOmeXml(xml));
        const PixelSize size = TiffDescription::pixelSizeOf(xml);
        QCOMPARE(size.unit(), unit);
        // Compared as floats, which allows a wider relative error than the comparison of doubles
        // used for the spacing.
        QCOMPARE(float(size.width()), float(width));
        QCOMPARE(size.spacing(), spacing);
        // As written back: the sizes as given, in the unit OME names.
        if (size.isKnown())
            QCOMPARE(size.widthText(), QString::number(width));
    }

private:
    // Shared by all tests and deleted with its contents when the test object goes. File names are
    // fixed, so each row of a test writes over the files of the row before.
    QTemporaryDir m_dir;
};

QTEST_GUILESS_MAIN(TestPixelSize)
#include "tst_pixelsize.moc"
