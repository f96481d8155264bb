#include "imageio/ImageFileReader.h"
#include "imageio/LabelFileSet.h"
#include "kernel/GrayMapping.h"
#include "report/ClassColours.h"
#include "support/IndependentReader.h"
#include "support/LimitedFolder.h"
#include "support/TestFiles.h"

#include <QtTest>

#include <cerrno>
#include <cstring>

Q_DECLARE_METATYPE(PixelSize)

namespace {

// The pages of a result: each pixel the gray value of a class, and the
// class itself.
struct Labels
{
    QList<QSize> sizes;
    QList<QByteArray> gray;
    QList<QByteArray> classes;
};

Labels labelPages(const QList<QSize>& sizes, int classes, quint32 seed)
{
    Labels labels{sizes, {}, {}};
    for (const QSize& size : sizes) {
        QByteArray gray(qsizetype(size.width()) * size.height(), '\0');
        QByteArray index(gray.size(), '\0');
        for (qsizetype i = 0; i < gray.size(); ++i) {
            seed = seed * 1664525u + 1013904223u;
            const int label = int((seed >> 16) % quint32(classes));
            index[i] = char(label);
            gray[i] = char(SegmentationKernel::grayOfClass(label, classes));
        }
        labels.gray << gray;
        labels.classes << index;
    }
    return labels;
}

const unsigned char* bytesOf(const QByteArray& page)
{
    return reinterpret_cast<const unsigned char*>(page.constData());
}

LabelFileSet::Request requestFor(const QString& fileName, LabelEncoding::Kind labels, int classes,
                                 const QList<QSize>& pages, const PixelSize& pixelSize = {})
{
    LabelFileSet::Request request;
    request.fileName = fileName;
    request.labels = labels;
    request.classes = classes;
    request.pages = pages;
    request.pixelSize = pixelSize;
    return request;
}

// Writes every page of labels through a set of request; empty on success,
// else what failed.
QString writeSet(const LabelFileSet::Request& request, const Labels& labels)
{
    LabelFileSet files(request);
    for (int p = 0; p < labels.gray.size(); ++p) {
        const QSize size = labels.sizes[p];
        if (!files.addPage(bytesOf(labels.gray[p]), size.width(), size.height()))
            break;
    }
    if (files.result().errorText.isEmpty())
        files.commit();
    return files.result().ok
        ? QString()
        : files.result().failedFile + QStringLiteral(": ") + files.result().errorText;
}

QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
}

QList<QRgb> paletteOf(int classes)
{
    QList<QRgb> colours;
    for (int i = 0; i < 256; ++i)
        colours << (i < classes ? QRgb(0xff000000u | ClassColours::rgbOf(i)) : qRgb(i, i, i));
    return colours;
}

// 0.5 x 0.25 micrometre pixels, 0.3 micrometres apart, as ImageJ states
// them.
PixelSize micronPixels()
{
    return PixelSize::fromTiff(2.0f, 4.0f, 1,
                               QStringLiteral("ImageJ=1.54f\nunit=micron\n"
                                              "spacing=0.3\n"));
}

// A row as on a local file system, with unnamed temporaries and a rename
// that refuses an existing name, and one as on NFS, with neither.
void addFileSystemRows()
{
    QTest::addColumn<bool>("local");
    QTest::newRow("local") << true;
    QTest::newRow("NFS") << false;
}

} // namespace

// The label files of a segmentation, read back by other tools' readers
// (tifffile, Pillow): what each encoding stores, the masks, the
// calibration of plain TIFF and OME-TIFF, and what a failure leaves.
class TestLabelFileSet final : public QObject
{
    Q_OBJECT

private slots:
    void encodingsReadBack_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("classes");
        QTest::addColumn<int>("pages");
        const int gray = int(LabelEncoding::Kind::Gray);
        const int index = int(LabelEncoding::Kind::Index);
        const int palette = int(LabelEncoding::Kind::Palette);
        QTest::newRow("gray TIFF") << "out.tif" << gray << 3 << 1;
        QTest::newRow("index TIFF") << "out.tif" << index << 3 << 1;
        QTest::newRow("palette TIFF") << "out.tiff" << palette << 5 << 1;
        QTest::newRow("index stack") << "out.tif" << index << 4 << 3;
        QTest::newRow("palette OME stack, colours repeating")
            << "out.ome.tif" << palette << 11 << 2;
        QTest::newRow("index PNG") << "out.png" << index << 4 << 1;
        QTest::newRow("palette PNG") << "out.png" << palette << 3 << 1;
        QTest::newRow("index PGM") << "out.pgm" << index << 6 << 1;
        QTest::newRow("one class") << "out.tif" << palette << 1 << 1;
    }

    void encodingsReadBack()
    {
        QFETCH(QString, name);
        QFETCH(int, kind);
        QFETCH(int, classes);
        QFETCH(int, pages);
        QTemporaryDir dir;
        const QString path = dir.filePath(name);
        const QList<QSize> sizes(pages, QSize(37, 21));
        const Labels labels = labelPages(sizes, classes, 7);
        const auto labelKind = LabelEncoding::Kind(kind);
        QCOMPARE(writeSet(requestFor(path, labelKind, classes, sizes), labels), QString());

        const IndependentReader::Image image = IndependentReader::read(path);
        INDEPENDENT_READ(image);
        QCOMPARE(image.pages.size(), pages);
        const bool palette = labelKind == LabelEncoding::Kind::Palette;
        for (int p = 0; p < pages; ++p) {
            const IndependentReader::Page& page = image.pages[p];
            QCOMPARE(page.size, sizes[p]);
            QCOMPARE(page.pixels,
                     labelKind == LabelEncoding::Kind::Gray ? labels.gray[p] : labels.classes[p]);
            QCOMPARE(page.colours, palette ? paletteOf(classes) : QList<QRgb>());
            if (image.mode.isEmpty())
                QCOMPARE(page.photometric, palette ? 3 : 1);
        }
        if (!image.mode.isEmpty())
            QCOMPARE(image.mode, palette ? QStringLiteral("P") : QStringLiteral("L"));
        QCOMPARE(entries(dir.path()), QStringList{name});
    }

    // One mask per class beside the result, 255 on the class's pixels,
    // every page of a stack, the result's format and calibration.
    void masksBesideTheResult()
    {
        QTemporaryDir dir;
        const QList<QSize> sizes{QSize(30, 20), QSize(30, 20)};
        const Labels labels = labelPages(sizes, 3, 11);
        LabelFileSet::Request request = requestFor(dir.filePath(QStringLiteral("out.ome.tif")),
                                                   LabelEncoding::Kind::Palette, 3, sizes,
                                                   micronPixels());
        request.masks = true;
        QCOMPARE(writeSet(request, labels), QString());
        QCOMPARE(entries(dir.path()),
                 (QStringList{"out-class0.ome.tif", "out-class1.ome.tif", "out-class2.ome.tif",
                              "out.ome.tif"}));
        for (int c = 0; c < 3; ++c) {
            const IndependentReader::Image mask = IndependentReader::read(
                dir.filePath(QStringLiteral("out-class%1.ome.tif").arg(c)));
            INDEPENDENT_READ(mask);
            QCOMPARE(mask.pages.size(), 2);
            QVERIFY(mask.isOme);
            QCOMPARE(mask.omeImages.value(0).value("PhysicalSizeX").toString(), "0.5");
            for (int p = 0; p < 2; ++p) {
                QByteArray expected = labels.classes[p];
                for (char& value : expected)
                    value = value == char(c) ? char(255) : char(0);
                QCOMPARE(mask.pages[p].pixels, expected);
                QCOMPARE(mask.pages[p].photometric, 1);
            }
        }
    }

    void maskNames_data()
    {
        QTest::addColumn<QString>("result");
        QTest::addColumn<int>("classIndex");
        QTest::addColumn<QString>("mask");
        QTest::newRow("TIFF") << "out/cells-segmented.tif" << 0 << "out/cells-segmented-class0.tif";
        QTest::newRow("OME-TIFF") << "a.b/x.OME.TIFF" << 12 << "a.b/x-class12.OME.TIFF";
        QTest::newRow("PNG") << "x.png" << 2 << "x-class2.png";
        QTest::newRow("no suffix") << "dir.v2/out" << 1 << "dir.v2/out-class1";
    }

    void maskNames()
    {
        QFETCH(QString, result);
        QFETCH(int, classIndex);
        QFETCH(QString, mask);
        QCOMPARE(LabelFileSet::maskName(result, classIndex), mask);
    }

    // Fiji reads a plain TIFF's calibration from ImageJ's description and
    // the resolution tags, on every page.
    void plainTiffCarriesImageJCalibration_data()
    {
        QTest::addColumn<PixelSize>("pixelSize");
        QTest::addColumn<int>("pages");
        QTest::addColumn<QVariantMap>("imageJ");
        QTest::addColumn<double>("xResolution");
        QTest::addColumn<int>("resolutionUnit");
        QTest::newRow("micron stack")
            << micronPixels() << 3
            << QVariantMap{{"ImageJ", "1.11a"}, {"unit", "micron"}, {"spacing", 0.3}} << 2.0 << 1;
        QTest::newRow("micron page: no spacing")
            << micronPixels() << 1 << QVariantMap{{"ImageJ", "1.11a"}, {"unit", "micron"}} << 2.0
            << 1;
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
        const Labels labels = labelPages(sizes, 2, 3);
        QCOMPARE(writeSet(requestFor(path, LabelEncoding::Kind::Gray, 2, sizes, pixelSize), labels),
                 QString());

        const IndependentReader::Image image = IndependentReader::read(path);
        INDEPENDENT_READ(image);
        QVERIFY(image.isImageJ);
        QCOMPARE(image.imageJ, imageJ);
        for (int p = 0; p < pages; ++p) {
            QCOMPARE(image.pages[p].xResolution, xResolution);
            QCOMPARE(image.pages[p].resolutionUnit, resolutionUnit);
            QCOMPARE(image.pages[p].pixels, labels.gray[p]);
        }
        ImageFileReader back(path);
        QVERIFY(back.inspect());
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
        QTest::newRow("micron stack") << micronPixels() << QList<QSize>(3, QSize(16, 12))
                                      << QList<QVariantMap>{stack} << "ZYX";
        QVariantMap first = micron;
        first.insert({{"ID", "Pixels:0"}, {"SizeZ", "1"}});
        QVariantMap second = micron;
        second.insert({{"ID", "Pixels:1"}, {"SizeZ", "1"}, {"SizeX", "8"}, {"SizeY", "5"}});
        QTest::newRow("pages of two sizes")
            << micronPixels() << QList<QSize>{QSize(16, 12), QSize(8, 5)}
            << QList<QVariantMap>{first, second} << "YX";
        const QVariantMap centimetre{{"ID", "Pixels:0"},       {"DimensionOrder", "XYZCT"},
                                     {"Type", "uint8"},        {"SizeC", "1"},
                                     {"SizeT", "1"},           {"SizeX", "16"},
                                     {"SizeY", "12"},          {"SizeZ", "1"},
                                     {"PhysicalSizeX", "0.3"}, {"PhysicalSizeXUnit", "cm"},
                                     {"PhysicalSizeY", "0.3"}, {"PhysicalSizeYUnit", "cm"}};
        QTest::newRow("centimetre page")
            << PixelSize::fromTiff(float(1 / 0.3), float(1 / 0.3), 3, QString())
            << QList<QSize>{QSize(16, 12)} << QList<QVariantMap>{centimetre} << "YX";
        QVariantMap none = centimetre;
        for (const char* key :
             {"PhysicalSizeX", "PhysicalSizeXUnit", "PhysicalSizeY", "PhysicalSizeYUnit"})
            none.remove(key);
        QTest::newRow("no pixel size")
            << PixelSize() << QList<QSize>{QSize(16, 12)} << QList<QVariantMap>{none} << "YX";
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
        const Labels labels = labelPages(sizes, 3, 5);
        QCOMPARE(writeSet(requestFor(path, LabelEncoding::Kind::Index, 3, sizes, pixelSize),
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
            QCOMPARE(image.pages[p].description.isEmpty(), p > 0);
        }
        ImageFileReader back(path);
        QVERIFY(back.inspect());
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
        const Labels labels = labelPages({QSize(9, 9)}, 2, 1);
        QCOMPARE(writeSet(requestFor(path, LabelEncoding::Kind::Palette, 2, {}), labels),
                 QString());
        const IndependentReader::Image image = IndependentReader::read(path);
        INDEPENDENT_READ(image);
        QCOMPARE(image.pages.size(), 1);
        QCOMPARE(image.pages[0].xResolution, 0.0);
        QCOMPARE(image.pages[0].yResolution, 0.0);
        QCOMPARE(image.pages[0].resolutionUnit, 0);
        QCOMPARE(image.pages[0].description, QString());
        QVERIFY(!image.isImageJ);
    }

    // Class numbers and masks are only what they say when every gray value
    // is a class's; gray labels are stored as they come.
    void grayValuesOfNoClassAreRefused_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("masks");
        QTest::addColumn<bool>("written");
        QTest::newRow("index") << int(LabelEncoding::Kind::Index) << false << false;
        QTest::newRow("gray with masks") << int(LabelEncoding::Kind::Gray) << true << false;
        QTest::newRow("gray") << int(LabelEncoding::Kind::Gray) << false << true;
    }

    void grayValuesOfNoClassAreRefused()
    {
        QFETCH(int, kind);
        QFETCH(bool, masks);
        QFETCH(bool, written);
        QTemporaryDir dir;
        LabelFileSet::Request request = requestFor(dir.filePath(QStringLiteral("out.tif")),
                                                   LabelEncoding::Kind(kind), 3, {});
        request.masks = masks;
        const unsigned char page[4] = {0, 127, 100, 255};
        const LabelFileSet::Result result = LabelFileSet::write(request, page, 2, 2);
        QCOMPARE(result.ok, written);
        if (!written) {
            QCOMPARE(result.errorText,
                     QStringLiteral("the segmented image holds the gray value 100, which none of "
                                    "its 3 classes is written as"));
            QCOMPARE(entries(dir.path()), QStringList());
        }
    }

    void problemsKnownBeforeAnyPage_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("pages");
        QTest::addColumn<QString>("problem");
        const int palette = int(LabelEncoding::Kind::Palette);
        QTest::newRow("palette PGM")
            << "out.pgm" << palette << 1
            << "palette labels are written only as TIFF (.tif, .tiff) or PNG (.png)";
        QTest::newRow("palette BMP")
            << "out.bmp" << palette << 1
            << "palette labels are written only as TIFF (.tif, .tiff) or PNG (.png)";
        QTest::newRow("stack as PNG")
            << "out.png" << int(LabelEncoding::Kind::Index) << 2
            << "a result of 2 pages is written only as TIFF (.tif, .tiff)";
        QTest::newRow("unknown format") << "out.xyz" << int(LabelEncoding::Kind::Gray) << 1
                                        << "unsupported image format \"xyz\"";
        QTest::newRow("no suffix") << "out" << int(LabelEncoding::Kind::Gray) << 1
                                   << "the file name has no image format suffix";
        QTest::newRow("palette OME stack") << "out.ome.tiff" << palette << 3 << "";
        QTest::newRow("index PPM") << "out.ppm" << int(LabelEncoding::Kind::Index) << 1 << "";
    }

    void problemsKnownBeforeAnyPage()
    {
        QFETCH(QString, name);
        QFETCH(int, kind);
        QFETCH(int, pages);
        QFETCH(QString, problem);
        QCOMPARE(LabelFileSet::problem(
                     requestFor(name, LabelEncoding::Kind(kind), 3, QList<QSize>(pages, {4, 4}))),
                 problem);
    }

    // The masks are placed before the result, so a result in its place
    // means its masks are; a name taken meanwhile stops the placing, and
    // the files placed before it are named. Where temporaries are unnamed,
    // and named as on NFS.
    void takenNameStopsThePlacing_data() { addFileSystemRows(); }

    void takenNameStopsThePlacing()
    {
        QFETCH(bool, local);
        QTemporaryDir dir;
        QVERIFY(TestFiles::write(dir.filePath(QStringLiteral("out-class1.tif")), "precious"));
        LabelFileSet::Request request = requestFor(dir.filePath(QStringLiteral("out.tif")),
                                                   LabelEncoding::Kind::Gray, 3, {});
        request.masks = true;
        request.existing = AtomicFileWriter::Existing::Keep;
        const Labels labels = labelPages({QSize(8, 8)}, 3, 2);
        AtomicFileWriter::useLocalFileSystemFeatures(local);
        const LabelFileSet::Result result = LabelFileSet::write(request, bytesOf(labels.gray[0]), 8,
                                                                8);
        AtomicFileWriter::useLocalFileSystemFeatures(true);
        QVERIFY(!result.ok);
        QVERIFY(result.exists);
        QCOMPARE(result.failedFile, dir.filePath(QStringLiteral("out-class1.tif")));
        QCOMPARE(result.placed, QStringList{dir.filePath(QStringLiteral("out-class0.tif"))});
        QCOMPARE(entries(dir.path()), (QStringList{"out-class0.tif", "out-class1.tif"}));
        QCOMPARE(TestFiles::readAll(dir.filePath(QStringLiteral("out-class1.tif"))),
                 QByteArray("precious"));
    }

    // Every file of the set is readied before the first is placed: a disk
    // that fills in the middle of the set leaves none of it, and nothing
    // half-written; a second set into the same folder replaces the first.
    void fullDiskPlacesNone_data() { addFileSystemRows(); }

    void fullDiskPlacesNone()
    {
        QFETCH(bool, local);
        const QList<QSize> sizes(2, QSize(256, 256));
        const qint64 fileSize = 2 * 256 * 256;
        LimitedFolder folder(fileSize * 5 / 2);
        if (!folder.isMounted())
            QSKIP("no file system of limited size can be mounted here");
        const Labels labels = labelPages(sizes, 2, 9);
        LabelFileSet::Request request = requestFor(folder.filePath(QStringLiteral("out.tif")),
                                                   LabelEncoding::Kind::Index, 2, sizes);
        request.masks = true;
        AtomicFileWriter::useLocalFileSystemFeatures(local);
        const QString failed = writeSet(request, labels);
        request.masks = false;
        const QString once = writeSet(request, labels);
        const QString twice = writeSet(request, labelPages(sizes, 2, 10));
        AtomicFileWriter::useLocalFileSystemFeatures(true);
        QVERIFY(failed.endsWith(QString::fromLocal8Bit(std::strerror(ENOSPC))));
        QCOMPARE(once, QString());
        QCOMPARE(twice, QString());
        QCOMPARE(folder.entries(), QStringList{QStringLiteral("out.tif")});
        const IndependentReader::Image image = IndependentReader::read(
            folder.filePath(QStringLiteral("out.tif")));
        INDEPENDENT_READ(image);
        QCOMPARE(image.pages.value(1).pixels, labelPages(sizes, 2, 10).classes[1]);
    }
};

QTEST_GUILESS_MAIN(TestLabelFileSet)
#include "tst_labelfileset.moc"
