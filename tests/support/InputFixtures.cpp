/*
 * Writes a folder of image files, some sound and some damaged, and supplies a Qt Test table that
 * says which must open, with which gray pixels, and which must be refused, with which reason.
 * Nearly all pictures derive from referenceValue(), so the expected pixels are computed and not
 * stored. LibtiffWriter and Qt encode the ordinary images, TiffBuilder those with an unusual
 * structure. writeAll() and addRows() are linked only by file names, so a file added to one needs
 * its entry in the other, and the folder must be filled before the rows are used.
 */
#include "support/InputFixtures.h"

#include "imageio/GrayImageConversion.h"
#include "support/LibtiffWriter.h"
#include "support/TestFiles.h"
#include "support/TiffBuilder.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QTest>

#include <tiffio.h>

#include <cstring>

namespace InputFixtures {

namespace {

// TIFF tiles have sides that are multiples of 16. Neither 40 nor 24 is one, so the tiled file has
// tiles that reach past the right and bottom edges.
constexpr int Width = 40;
constexpr int Height = 24;
// 16384 x 16384 gray pixels decode to 256 MB and cost 768 MB to open: far
// beyond budget(), from a file of a few kilobytes.
constexpr quint32 BombSide = 16384;
constexpr quint32 BombRowsPerStrip = 1024;

// The formula wraps at 256. At (39, 23) it would give 273 + 299 + 2 = 574, hence 62, but the last
// pixel is set to 255. Pixel (0, 0) gives 0, so the picture contains both ends of the gray range.
quint8 referenceValue(int x, int y)
{
    if (x == Width - 1 && y == Height - 1)
        return 255;
    return quint8((x * 7 + y * 13 + (x * y) % 5) & 0xff);
}

// Calls make with the gray value and the index of the sample within its pixel, and appends each
// result as raw bytes in the machine's order. The samples of a pixel lie next to each other.
template <typename Sample, typename Make> QByteArray samples(int perPixel, Make make)
{
    QByteArray out;
    for (int y = 0; y < Height; ++y) {
        for (int x = 0; x < Width; ++x) {
            for (int s = 0; s < perPixel; ++s) {
                const Sample value = make(referenceValue(x, y), s);
                out.append(reinterpret_cast<const char*>(&value), sizeof value);
            }
        }
    }
    return out;
}

QByteArray gray8()
{
    return samples<quint8>(1, [](quint8 v, int) { return v; });
}

// Packs the lowest bit of each value, the leftmost pixel in the highest bit. Row 0 starts 0, 7,
// 14, 21, 28, 35, 42, 49, whose low bits make the byte 0x55. Each row starts on a new byte.
QByteArray lowBits()
{
    QByteArray out;
    for (int y = 0; y < Height; ++y) {
        for (int x0 = 0; x0 < Width; x0 += 8) {
            quint8 byte = 0;
            for (int b = 0; b < 8 && x0 + b < Width; ++b)
                byte |= quint8((referenceValue(x0 + b, y) & 1) << (7 - b));
            out.append(char(byte));
        }
    }
    return out;
}

LibtiffWriter::Page grayPage(quint16 compression = COMPRESSION_NONE)
{
    LibtiffWriter::Page page;
    page.width = Width;
    page.height = Height;
    page.compression = compression;
    page.samples = gray8();
    return page;
}

LibtiffWriter::Page page(quint16 bits, quint16 perPixel, quint16 format, quint16 photometric,
                         const QByteArray& data)
{
    LibtiffWriter::Page page = grayPage();
    page.bitsPerSample = bits;
    page.samplesPerPixel = perPixel;
    page.sampleFormat = format;
    page.photometric = photometric;
    page.samples = data;
    return page;
}

// data goes in as the only strip and need not match the claimed size, which writeAll() uses for
// files that promise more than they hold.
TiffBuilder::Page builtPage(quint32 width, quint32 height, const QByteArray& data)
{
    TiffBuilder::Page page;
    page.width = width;
    page.height = height;
    page.strips = {data};
    return page;
}

// Strips of RowsPerStrip rows, so that there is data after the cut.
TiffBuilder::Page stripedReference()
{
    TiffBuilder::Page page = builtPage(Width, Height, QByteArray());
    page.rowsPerStrip = 4;
    page.strips.clear();
    const QByteArray gray = gray8();
    // The step must equal rowsPerStrip: 24 rows make six strips of 4 x 40 = 160 bytes.
    for (int y = 0; y < Height; y += 4)
        page.strips.append(gray.mid(qsizetype(y) * Width, qsizetype(4) * Width));
    return page;
}

TiffBuilder::Page bombPage()
{
    TiffBuilder::Page page = builtPage(BombSide, BombSide, QByteArray());
    page.compression = COMPRESSION_ADOBE_DEFLATE;
    page.rowsPerStrip = BombRowsPerStrip;
    // qCompress puts the length before the zlib stream that TIFF stores.
    page.strips = {qCompress(QByteArray(qsizetype(BombSide) * BombRowsPerStrip, '\0'), 9).mid(4)};
    // The 16384 / 1024 = 16 strips share the one compressed block, which keeps the file small.
    page.stripsShareData = true;
    return page;
}

QByteArray encoded(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, format).write(image);
    return bytes;
}

// A JPEG whose header breaks at a marker that does not exist: the reader
// takes the file, but cannot tell its size or format.
QByteArray jpegWithBrokenHeader(const QImage& image)
{
    const QByteArray jpeg = encoded(image, "jpeg");
    // The first two bytes, the start-of-image marker, stay in front, so the data still begins like
    // a JPEG.
    return jpeg.left(2) + QByteArray("\xff\x02", 2) + jpeg.mid(2);
}

QImage referenceImage()
{
    QImage image(Width, Height, QImage::Format_Grayscale8);
    const QByteArray gray = gray8();
    // QImage aligns its rows to four bytes, so one copy of the whole picture would go wrong for a
    // Width that is not a multiple of 4.
    for (int y = 0; y < Height; ++y)
        std::memcpy(image.scanLine(y), gray.constData() + y * Width, Width);
    return image;
}

// Decodes with Qt and converts with GrayImageConversion, so the expected pixels of a lossy format
// follow the decoder in use. Empty when the conversion gives no image.
QByteArray grayOf(const QByteArray& encodedImage)
{
    const QSharedPointer<NorvImage> gray = GrayImageConversion::fromLoadedImage(
        QImage::fromData(encodedImage));
    return gray ? QByteArray(reinterpret_cast<const char*>(gray->getImageBuffer()),
                             qsizetype(gray->getTotalPixels()))
                : QByteArray();
}

QByteArray garbledLzw(const QString& path)
{
    // Writes a sound file to path first, only to read its bytes back; the caller then overwrites
    // it with the garbled ones.
    if (!LibtiffWriter::write(path, "w", {grayPage(COMPRESSION_LZW)}))
        return QByteArray();
    QByteArray bytes = TestFiles::readAll(path);
    if (bytes.isEmpty())
        return QByteArray();
    // libtiff puts the strips right after the header.
    for (int i = 10; i < 60; ++i)
        bytes[i] = char((i * 73) & 0xff);
    return bytes;
}

const QString JpegName = QStringLiteral("jpeg renamed.tif");
const QString UnicodeName = QStringLiteral(
    "spaces and \u00fcn\u00efc\u00f6d\u00e9 \u65e5\u672c.tif");

// A well-formed TIFF file; its sample format may still be refused, as the rows for float32.tif and
// int16.tif expect. mode is libtiff's: w alone uses the machine's byte order, b forces big-endian,
// 8 writes BigTIFF.
struct Valid
{
    const char* name;
    QByteArray mode;
    LibtiffWriter::Page page;
};

} // namespace

QSize referenceSize()
{
    return QSize(Width, Height);
}

QByteArray referenceGray()
{
    return gray8();
}

ImageSizeBudget budget()
{
    // A fixed 256 MB, so that what counts as too large under this budget does not depend on the
    // machine's memory.
    return ImageSizeBudget(256ull << 20);
}

quint64 addressSpaceRoom()
{
    return budget().bytes() * ImageSizeBudget::UsableMemoryDivisor;
}

bool writeAll(const QString& folder)
{
    const QDir dir(folder);
    auto path = [&dir](const QString& name) { return dir.filePath(name); };

    LibtiffWriter::Page tiled = grayPage();
    tiled.tiled = true;
    LibtiffWriter::Page bilevel = page(1, 1, SAMPLEFORMAT_UINT, PHOTOMETRIC_MINISBLACK, lowBits());
    // The alpha sample is 255 - v / 2 and so lies between 128 and 255, while the row expects v
    // alone: a gray of 200 with alpha 155 must come out as 200.
    LibtiffWriter::Page grayAlpha =
        page(8, 2, SAMPLEFORMAT_UINT, PHOTOMETRIC_MINISBLACK,
             samples<quint8>(2, [](quint8 v, int s) { return quint8(s == 0 ? v : 255 - v / 2); }));
    grayAlpha.extraSample = EXTRASAMPLE_UNASSALPHA;
    // Multiplying by 257 repeats the byte, 0xAB to 0xABAB, so the high byte alone gives back the
    // 8-bit value that the rows expect.
    const QByteArray gray16 = samples<quint16>(1, [](quint8 v, int) { return quint16(v * 257); });
    const Valid valid[] = {
        {"little-endian.tif", "w", grayPage()},
        {"big-endian.tif", "wb", grayPage()},
        {"bigtiff.tif", "w8", grayPage()},
        {"lzw.tif", "w", grayPage(COMPRESSION_LZW)},
        {"deflate.tif", "w", grayPage(COMPRESSION_ADOBE_DEFLATE)},
        {"packbits.tif", "w", grayPage(COMPRESSION_PACKBITS)},
        {"tiled 16x16.tif", "w", tiled},
        {"palette.tif", "w", page(8, 1, SAMPLEFORMAT_UINT, PHOTOMETRIC_PALETTE, gray8())},
        {"bilevel.tif", "w", bilevel},
        {"rgb.tif", "w",
         page(8, 3, SAMPLEFORMAT_UINT, PHOTOMETRIC_RGB,
              samples<quint8>(3, [](quint8 v, int) { return v; }))},
        {"gray and alpha.tif", "w", grayAlpha},
        {"gray16.tif", "w", page(16, 1, SAMPLEFORMAT_UINT, PHOTOMETRIC_MINISBLACK, gray16)},
        {"gray16 big-endian.tif", "wb",
         page(16, 1, SAMPLEFORMAT_UINT, PHOTOMETRIC_MINISBLACK, gray16)},
        {"white-is-zero 8-bit.tif", "w",
         page(8, 1, SAMPLEFORMAT_UINT, PHOTOMETRIC_MINISWHITE, gray8())},
        {"float32.tif", "w",
         page(32, 1, SAMPLEFORMAT_IEEEFP, PHOTOMETRIC_MINISBLACK,
              samples<float>(1, [](quint8 v, int) { return v / 255.0f; }))},
        {"uint32.tif", "w",
         page(32, 1, SAMPLEFORMAT_UINT, PHOTOMETRIC_MINISBLACK,
              samples<quint32>(1, [](quint8 v, int) { return quint32(v) << 24; }))},
        {"int16.tif", "w",
         page(16, 1, SAMPLEFORMAT_INT, PHOTOMETRIC_MINISBLACK,
              samples<qint16>(1, [](quint8 v, int) { return qint16(v * 200 - 25000); }))},
        {"white-is-zero 16-bit.tif", "w",
         page(16, 1, SAMPLEFORMAT_UINT, PHOTOMETRIC_MINISWHITE, gray16)},
    };
    for (const Valid& file : valid) {
        if (!LibtiffWriter::write(path(QLatin1String(file.name)), file.mode, {file.page}))
            return false;
    }
    LibtiffWriter::Page second = grayPage();
    second.width = 7;
    second.height = 5;
    // 35 bytes are 7 x 5 pixels. The size differs from the first page's, so a reader that returned
    // the wrong page would not match the reference pixels in the row.
    second.samples = QByteArray(35, '\x33');
    LibtiffWriter::Page floatPage = page(32, 1, SAMPLEFORMAT_IEEEFP, PHOTOMETRIC_MINISBLACK,
                                         QByteArray(Width * Height * 4, '\0'));
    if (!LibtiffWriter::write(path("two pages.tif"), "w", {grayPage(), second})
        || !LibtiffWriter::write(path("float second page.tif"), "w", {grayPage(), floatPage})
        || !LibtiffWriter::write(path(UnicodeName), "w", {grayPage(COMPRESSION_LZW)}))
        return false;

    TiffBuilder truncated;
    truncated.addPage(stripedReference());
    const QByteArray whole = truncated.build();
    TiffBuilder brokenDirectory;
    brokenDirectory.addPage(stripedReference());
    // 1048576 lies far past the end of a file with 960 bytes of pixels.
    brokenDirectory.setFirstDirectoryOffset(1u << 20);
    TiffBuilder brokenLink;
    brokenLink.addPage(stripedReference());
    brokenLink.setLastLinkOffset(1u << 20);
    TiffBuilder claims;
    claims.addPage(builtPage(100000, 100000, QByteArray(16, '\x55')));
    TiffBuilder bomb;
    bomb.addPage(bombPage());
    TiffBuilder zeroWidth;
    zeroWidth.addPage(builtPage(0, Height, QByteArray(16, '\0')));
    TiffBuilder zeroHeight;
    zeroHeight.addPage(builtPage(Width, 0, QByteArray(16, '\0')));
    TiffBuilder noPages;
    // Offset 0 marks the end of the directory list, here before any page.
    noPages.setFirstDirectoryOffset(0);
    TiffBuilder loop;
    loop.addPage(stripedReference());
    loop.addPage(stripedReference());
    // Pages count from 0 here but from 1 in the expected message: the second page points back to
    // the first.
    loop.linkLastPageToPage(0);
    TiffBuilder hugeSecond;
    hugeSecond.addPage(stripedReference());
    hugeSecond.addPage(builtPage(100000, 100000, QByteArray(16, '\x55')));

    const QImage reference = referenceImage();
    // PNG, JPEG and text data under names ending in .tif mean that the content has to decide the
    // format. garbledLzw() writes to the same path before its result replaces that file.
    if (!TestFiles::write(path("empty.tif"), QByteArray())
        || !TestFiles::write(path("notes.tif"), "Measured on the 3rd of May.\nSample 4, stage 2.\n")
        || !TestFiles::write(path("png renamed.tif"), encoded(reference, "png"))
        || !TestFiles::write(path(JpegName), encoded(reference, "jpeg"))
        || !TestFiles::write(path("truncated strips.tif"), whole.left(whole.size() - 2 * Width - 7))
        || !TestFiles::write(path("broken directory offset.tif"), brokenDirectory.build())
        || !TestFiles::write(path("broken page link.tif"), brokenLink.build())
        || !TestFiles::write(path("claims 100000 x 100000.tif"), claims.build())
        || !TestFiles::write(path("deflate bomb.tif"), bomb.build())
        || !TestFiles::write(path("zero width.tif"), zeroWidth.build())
        || !TestFiles::write(path("zero height.tif"), zeroHeight.build())
        || !TestFiles::write(path("no pages.tif"), noPages.build())
        || !TestFiles::write(path("page list loop.tif"), loop.build())
        || !TestFiles::write(path("huge second page.tif"), hugeSecond.build())
        || !TestFiles::write(path("garbled lzw.tif"), garbledLzw(path("garbled lzw.tif")))
        || !TestFiles::write(path("broken jpeg header.jpg"), jpegWithBrokenHeader(reference)))
        return false;

    // No permission bit remains, not even the owner's. Root would read the file all the same,
    // hence the unprivileged flag of its row.
    if (!TestFiles::write(path("no permission.tif"), encoded(reference, "tiff"))
        || !QFile::setPermissions(path("no permission.tif"), QFileDevice::Permissions())
        || !dir.mkpath(QStringLiteral("folder.tif")))
        return false;
    // Lets other users list and enter the folder, since a process that gave up root's rights could
    // not reach files in a folder private to its owner.
    return QFile::setPermissions(folder,
                                 QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                     | QFileDevice::ExeOwner | QFileDevice::ReadGroup
                                     | QFileDevice::ExeGroup | QFileDevice::ReadOther
                                     | QFileDevice::ExeOther);
}

// An empty reason means that the file must open and give the pixels in gray. Several reasons stop
// before a part that varies, such as the allowed size, so they suit a search within the message
// and not a test for equality.
void addRows()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QByteArray>("gray");
    QTest::addColumn<bool>("unprivileged");

    auto opens = [](const QString& file, const QByteArray& gray = referenceGray()) {
        QTest::newRow(qPrintable(file)) << file << QString() << gray << false;
    };
    auto refused = [](const QString& file, const QString& reason, bool unprivileged = false) {
        QTest::newRow(qPrintable(file)) << file << reason << QByteArray() << unprivileged;
    };

    refused(QStringLiteral("empty.tif"), QStringLiteral("the file is empty"));
    refused(QStringLiteral("notes.tif"), QStringLiteral("not an image: the file holds text"));
    opens(QStringLiteral("png renamed.tif"));
    {
        // Lossy: the pixels are what Qt itself decodes from the same bytes.
        QByteArray jpeg;
        // Encodes the picture with the same calls as encoded() in writeAll(), so these bytes equal
        // those of the file.
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter(&buffer, "jpeg").write(referenceImage());
        opens(JpegName, grayOf(jpeg));
    }
    refused(QStringLiteral("truncated strips.tif"), QStringLiteral("truncated (the image data"));
    refused(QStringLiteral("broken directory offset.tif"), QStringLiteral("corrupt TIFF: "));
    refused(QStringLiteral("broken page link.tif"),
            QStringLiteral("corrupt TIFF: page 2 cannot be read"));
    refused(QStringLiteral("claims 100000 x 100000.tif"),
            QStringLiteral("too large (100000 x 100000 pixels; this machine allows at most "));
    refused(QStringLiteral("deflate bomb.tif"),
            QStringLiteral("too large (16384 x 16384 pixels; this machine allows at most "));
    // libtiff itself refuses a directory without pixels.
    refused(QStringLiteral("zero width.tif"), QStringLiteral("corrupt TIFF: "));
    refused(QStringLiteral("zero height.tif"), QStringLiteral("corrupt TIFF: "));
    refused(QStringLiteral("no pages.tif"), QStringLiteral("the TIFF file holds no image"));
    refused(QStringLiteral("page list loop.tif"),
            QStringLiteral("corrupt TIFF: the list of pages loops back on itself after page 2"));
    refused(QStringLiteral("huge second page.tif"),
            QStringLiteral("page 2: too large (100000 x 100000"));
    // A page that cannot be used refuses the whole file, though its first page is sound.
    refused(QStringLiteral("float second page.tif"),
            QStringLiteral("page 2: unsupported TIFF sample format: 32-bit floating point"));
    refused(QStringLiteral("float32.tif"),
            QStringLiteral("unsupported TIFF sample format: 32-bit floating point"));
    refused(QStringLiteral("uint32.tif"),
            QStringLiteral("unsupported TIFF sample format: 32-bit unsigned integer"));
    refused(QStringLiteral("int16.tif"),
            QStringLiteral("unsupported TIFF sample format: signed 16-bit integer"));
    refused(QStringLiteral("white-is-zero 16-bit.tif"),
            QStringLiteral("unsupported TIFF sample format: 16-bit white-is-zero gray"));
    refused(QStringLiteral("garbled lzw.tif"), QStringLiteral("cannot be decoded: "));
    // Found by the fuzzer: asked for its format, Qt's JPEG reader gave an
    // uninitialised value that was used as a table index.
    refused(QStringLiteral("broken jpeg header.jpg"), QStringLiteral("cannot be decoded: "));

    for (const char* name :
         {"little-endian.tif", "big-endian.tif", "bigtiff.tif", "lzw.tif", "deflate.tif",
          "packbits.tif", "tiled 16x16.tif", "palette.tif", "rgb.tif", "gray and alpha.tif",
          "gray16.tif", "gray16 big-endian.tif", "white-is-zero 8-bit.tif", "two pages.tif"})
        opens(QLatin1String(name));
    // A bilevel pixel is expected as 0 or 1, not stretched to 255: gray 7 becomes 1 and 14 becomes
    // 0, matching lowBits().
    QByteArray bits = referenceGray();
    for (char& byte : bits)
        byte = char(byte & 1);
    opens(QStringLiteral("bilevel.tif"), bits);

    refused(QStringLiteral("no permission.tif"),
            QStringLiteral("cannot be opened: Permission denied"), true);
    refused(QStringLiteral("folder.tif"), QStringLiteral("is a folder, not an image file"));
    opens(UnicodeName);
}

} // namespace InputFixtures
