/*
 * Writes label pages through LabelFileSet and reads the files back with IndependentReader, so that
 * the writer is not checked by its own code. LabelPages makes the pages from a seed, both as gray
 * values and as class numbers, and they serve as input and as expected content. Several cases also
 * list the folder afterwards, because a left-over temporary or a file of a failed set counts as an
 * error. The cases that turn off AtomicFileWriter's local file system features change a setting
 * that outlives them, and turn it on again before their checks.
 */
#include "imageio/LabelFileSet.h"
#include "report/ClassColours.h"
#include "support/IndependentReader.h"
#include "support/LabelPages.h"
#include "support/LimitedFolder.h"
#include "support/TestFiles.h"

#include <QtTest>

#include <cerrno>
#include <cstring>

namespace {

// Only a view of the page's bytes: the array has to outlive the pointer and stay unchanged.
const unsigned char* bytesOf(const QByteArray& page)
{
    return reinterpret_cast<const unsigned char*>(page.constData());
}

// Hidden files are listed too, so a temporary with a leading dot cannot go unnoticed. QDir sorts
// by name by default, which the comparisons with fixed lists rely on.
QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
}

// The palette expected in a file, always 256 entries: opaque class colours first, then a gray
// ramp. With 3 classes, entry 3 is (3, 3, 3) and entry 255 is white.
QList<QRgb> paletteOf(int classes)
{
    QList<QRgb> colours;
    for (int i = 0; i < 256; ++i)
        colours << (i < classes ? QRgb(0xff000000u | ClassColours::rgbOf(i)) : qRgb(i, i, i));
    return colours;
}

// A row as on a local file system, with unnamed temporaries and a rename
// that refuses an existing name, and one as on NFS, with neither.
void addFileSystemRows()
{
    // The flag goes to AtomicFileWriter::useLocalFileSystemFeatures, so the NFS row needs no NFS
    // mount.
    QTest::addColumn<bool>("local");
    QTest::newRow("local") << true;
    QTest::newRow("NFS") << false;
}

} // namespace

// The label files of a segmentation, read back by other tools' readers
// (tifffile, Pillow): what each encoding stores, the masks, and what a
// failure leaves.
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
        QTest::newRow("gray PGM") << "out.pgm" << gray << 3 << 1;
        QTest::newRow("gray PNG") << "out.png" << gray << 2 << 1;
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
        // 37 is no multiple of 4, so row padding such as QImage's, which makes 40 bytes of each
        // row, would show as shifted pixels.
        const QList<QSize> sizes(pages, QSize(37, 21));
        const LabelPages::Pages labels = LabelPages::make(sizes, classes, 7);
        const auto labelKind = LabelEncoding::Kind(kind);
        // LabelPages::write returns the error text, empty on success.
        QCOMPARE(LabelPages::write(LabelPages::request(path, labelKind, classes, sizes), labels),
                 QString());

        const IndependentReader::Image image = IndependentReader::read(path);
        INDEPENDENT_READ(image);
        QCOMPARE(image.pages.size(), pages);
        const bool palette = labelKind == LabelEncoding::Kind::Palette;
        for (int p = 0; p < pages; ++p) {
            const IndependentReader::Page& page = image.pages[p];
            QCOMPARE(page.size, sizes[p]);
            // Gray labels hold the gray values; index and palette labels both hold the class
            // numbers, and differ only in the colours checked next.
            QCOMPARE(page.pixels,
                     labelKind == LabelEncoding::Kind::Gray ? labels.gray[p] : labels.classes[p]);
            QCOMPARE(page.colours, palette ? paletteOf(classes) : QList<QRgb>());
            if (image.mode.isEmpty())
                QCOMPARE(page.photometric, palette ? 3 : 1);
        }
        // Where the reader gives a mode, it is Pillow's: P for palette images, L for 8-bit gray.
        // Where it gives none, the loop above has checked the TIFF photometric value instead, 3
        // for palette and 1 for gray with 0 as black.
        if (!image.mode.isEmpty())
            QCOMPARE(image.mode, palette ? QStringLiteral("P") : QStringLiteral("L"));
        // The result has to be alone in the folder: no temporary stays, and no mask appears
        // without being asked for.
        QCOMPARE(entries(dir.path()), QStringList{name});
    }

    // One mask per class beside the result, 255 on the class's pixels,
    // every page of a stack, the result's format and calibration.
    void masksBesideTheResult()
    {
        QTemporaryDir dir;
        const QList<QSize> sizes{QSize(30, 20), QSize(30, 20)};
        const LabelPages::Pages labels = LabelPages::make(sizes, 3, 11);
        LabelFileSet::Request request =
            LabelPages::request(dir.filePath(QStringLiteral("out.ome.tif")),
                                LabelEncoding::Kind::Palette, 3, sizes, LabelPages::micronPixels());
        request.masks = true;
        QCOMPARE(LabelPages::write(request, labels), QString());
        // The hyphen sorts before the dot, so the masks come before the result in the list.
        QCOMPARE(entries(dir.path()),
                 (QStringList{"out-class0.ome.tif", "out-class1.ome.tif", "out-class2.ome.tif",
                              "out.ome.tif"}));
        for (int c = 0; c < 3; ++c) {
            const IndependentReader::Image mask = IndependentReader::read(
                dir.filePath(QStringLiteral("out-class%1.ome.tif").arg(c)));
            INDEPENDENT_READ(mask);
            QCOMPARE(mask.pages.size(), 2);
            QVERIFY(mask.isOme);
            // The calibration comes from micronPixels in the request; each mask has to carry it as
            // the result does.
            QCOMPARE(mask.omeImages.value(0).value("PhysicalSizeX").toString(), "0.5");
            for (int p = 0; p < 2; ++p) {
                // The expected mask is made from the class numbers, not from the palette file. For
                // class 1, the classes 0, 1, 1, 2 become 0, 255, 255, 0.
                QByteArray expected = labels.classes[p];
                for (char& value : expected)
                    value = value == char(c) ? char(255) : char(0);
                QCOMPARE(mask.pages[p].pixels, expected);
                // Masks are plain gray even though the result beside them has a palette.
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
        // The double suffix is kept whole and in its own case, and the number goes before it. The
        // dot in the folder name must not be taken for the start of a suffix.
        QTest::newRow("OME-TIFF") << "a.b/x.OME.TIFF" << 12 << "a.b/x-class12.OME.TIFF";
        QTest::newRow("PNG") << "x.png" << 2 << "x-class2.png";
        // Without a suffix the number goes at the end of the name, although the folder has a dot.
        QTest::newRow("no suffix") << "dir.v2/out" << 1 << "dir.v2/out-class1";
    }

    void maskNames()
    {
        QFETCH(QString, result);
        QFETCH(int, classIndex);
        QFETCH(QString, mask);
        QCOMPARE(LabelFileSet::maskName(result, classIndex), mask);
    }

    // Class numbers and masks are only what they say when every gray value
    // is a class's; gray labels are stored as they come.
    void grayValuesOfNoClassAreRefused_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("masks");
        QTest::addColumn<bool>("written");
        // Index labels need a class for each pixel even without masks, and masks need one even
        // when the labels stay gray. Only the last row needs no class lookup.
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
        LabelFileSet::Request request = LabelPages::request(dir.filePath(QStringLiteral("out.tif")),
                                                            LabelEncoding::Kind(kind), 3, {});
        request.masks = masks;
        // With 3 classes the gray values are 0, 127 and 255, so 100 belongs to none. It comes
        // third, after two valid pixels.
        const unsigned char page[4] = {0, 127, 100, 255};
        const LabelFileSet::Result result = LabelFileSet::write(request, page, 2, 2);
        QCOMPARE(result.ok, written);
        if (!written) {
            QCOMPARE(result.errorText,
                     QStringLiteral("the segmented image holds the gray value 100, which none of "
                                    "its 3 classes is written as"));
            // The refusal leaves no file at all, neither a result nor a mask.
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
        // An empty text means that the request can be written. Palette and several pages each rule
        // out some formats, but TIFF takes both together.
        QTest::newRow("palette OME stack") << "out.ome.tiff" << palette << 3 << "";
        QTest::newRow("index PPM") << "out.ppm" << int(LabelEncoding::Kind::Index) << 1 << "";
    }

    void problemsKnownBeforeAnyPage()
    {
        QFETCH(QString, name);
        QFETCH(int, kind);
        QFETCH(int, pages);
        QFETCH(QString, problem);
        // Only the request is looked at. The names have no folder and no pixels are passed; the
        // page count comes from the number of sizes.
        QCOMPARE(LabelFileSet::problem(LabelPages::request(name, LabelEncoding::Kind(kind), 3,
                                                           QList<QSize>(pages, {4, 4}))),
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
        // Takes the name of the second mask in advance, so that the placing stops between the
        // first mask and the rest.
        QVERIFY(TestFiles::write(dir.filePath(QStringLiteral("out-class1.tif")), "precious"));
        LabelFileSet::Request request = LabelPages::request(dir.filePath(QStringLiteral("out.tif")),
                                                            LabelEncoding::Kind::Gray, 3, {});
        request.masks = true;
        // With Keep a taken name is an error; the file there is not replaced.
        request.existing = AtomicFileWriter::Existing::Keep;
        const LabelPages::Pages labels = LabelPages::make({QSize(8, 8)}, 3, 2);
        AtomicFileWriter::useLocalFileSystemFeatures(local);
        const LabelFileSet::Result result = LabelFileSet::write(request, bytesOf(labels.gray[0]), 8,
                                                                8);
        // Switched back before the first check, because a failed QVERIFY or QCOMPARE returns at
        // once and would leave the setting off for the cases that follow.
        AtomicFileWriter::useLocalFileSystemFeatures(true);
        QVERIFY(!result.ok);
        QVERIFY(result.exists);
        QCOMPARE(result.failedFile, dir.filePath(QStringLiteral("out-class1.tif")));
        // The mask of class 0 was placed before the taken name was met and is not removed again.
        // The caller learns of it from this list; the mask of class 2 and the result never appear.
        QCOMPARE(result.placed, QStringList{dir.filePath(QStringLiteral("out-class0.tif"))});
        QCOMPARE(entries(dir.path()), (QStringList{"out-class0.tif", "out-class1.tif"}));
        // The file that held the name still has its old content.
        QCOMPARE(TestFiles::readAll(dir.filePath(QStringLiteral("out-class1.tif"))),
                 QByteArray("precious"));
    }

    // Every file of the set is readied before the first is placed: a disk
    // that fills in the middle of the set leaves none of it, and nothing
    // half-written; a second set into the same folder replaces the first.
    // A TIFF stack streamed through libtiff, and a format that Qt encodes
    // straight into the file.
    void fullDiskPlacesNone_data()
    {
        QTest::addColumn<bool>("local");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("pages");
        QTest::newRow("TIFF stack, local") << true << "out.tif" << 2;
        QTest::newRow("TIFF stack, NFS") << false << "out.tif" << 2;
        QTest::newRow("PGM, local") << true << "out.pgm" << 1;
        QTest::newRow("PGM, NFS") << false << "out.pgm" << 1;
    }

    void fullDiskPlacesNone()
    {
        QFETCH(bool, local);
        QFETCH(QString, name);
        QFETCH(int, pages);
        // Both shapes hold the same amount: two pages of 256 x 256 or one of 256 x 512, 131072
        // pixels at one byte each.
        const QList<QSize> sizes(pages, QSize(256, 512 / pages));
        const qint64 fileSize = 2 * 256 * 256;
        // Room for two and a half files. The result with two masks needs three and must fail,
        // while a single file fits even when its replacement is written beside it, with half a
        // file to spare for headers and the file system's own needs.
        LimitedFolder folder(fileSize * 5 / 2);
        if (!folder.isMounted())
            QSKIP("no file system of limited size can be mounted here");
        const LabelPages::Pages labels = LabelPages::make(sizes, 2, 9);
        LabelFileSet::Request request = LabelPages::request(folder.filePath(name),
                                                            LabelEncoding::Kind::Index, 2, sizes);
        request.masks = true;
        AtomicFileWriter::useLocalFileSystemFeatures(local);
        const QString failed = LabelPages::write(request, labels);
        // The same folder is used again without masks. A full-size file left by the failed set
        // would take the room that the second of these writes needs, so both succeeding shows that
        // the space was given back.
        request.masks = false;
        const QString once = LabelPages::write(request, labels);
        const QString twice = LabelPages::write(request, LabelPages::make(sizes, 2, 10));
        AtomicFileWriter::useLocalFileSystemFeatures(true);
        // The error has to end with the system's own text for a full disk, so a failure for
        // another reason does not pass.
        QVERIFY(failed.endsWith(QString::fromLocal8Bit(std::strerror(ENOSPC))));
        QCOMPARE(once, QString());
        QCOMPARE(twice, QString());
        QCOMPARE(folder.entries(), QStringList{name});
        const IndependentReader::Image image = IndependentReader::read(folder.filePath(name));
        INDEPENDENT_READ(image);
        QCOMPARE(image.pages.size(), pages);
        // make gives the same pages for the same seed. Seed 10 is that of the second write, so
        // these pixels show that it replaced the first, made with seed 9.
        QCOMPARE(image.pages.last().pixels, LabelPages::make(sizes, 2, 10).classes.last());
    }
};

// The test class is declared in this .cpp file, so the output of moc has to be included after it.
// The guiless main starts no GUI application, so the test runs without a display.
QTEST_GUILESS_MAIN(TestLabelFileSet)
#include "tst_labelfileset.moc"
