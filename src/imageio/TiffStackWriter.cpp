/*
 * Streams pages of 8-bit pixels through libtiff into a temporary file. The first addPage() builds
 * the chain of temporary, device and TIFF handle; each page then sets its tags, writes its rows
 * and closes its directory. prepare() takes handle and device down again, and commit() calls it
 * before the temporary becomes the target. Failing steps go through fail(), whose flag makes later
 * addPage() and prepare() calls return at once, so the first reason is the one reported.
 */
#include "imageio/TiffStackWriter.h"

#include "imageio/AtomicImageWriter.h"
#include "imageio/LocalFileName.h"
#include "imageio/TiffDescription.h"
#include "imageio/TiffDeviceClient.h"
#include "imageio/TiffDirectoryReader.h"

#include <QFile>

#include <tiffio.h>

#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstdio>
#include <vector>

namespace {

// Classic TIFF addresses 4 GiB; the directories and strip tables of the
// pages need far less than this margin.
constexpr quint64 ClassicTiffPixelLimit = (quint64(1) << 32) - (quint64(64) << 20);
// A colour map of 8-bit pages has an entry for every byte.
constexpr int ColourMapSize = 256;

// errors is the writer's m_Errors, whose address stays valid while the handle is open: the writer
// cannot be copied, and its destructor closes the handle before the members go.
int collectError(TIFF*, void* errors, const char*, const char* format, va_list arguments)
{
    char text[512];
    std::vsnprintf(text, sizeof text, format, arguments);
    static_cast<QStringList*>(errors)->append(QString::fromLocal8Bit(text).trimmed());
    return 1;
}

int dropWarning(TIFF*, void*, const char*, const char*, va_list)
{
    return 1;
}

} // namespace

// Pages are written uncompressed at one byte per pixel, so the pixel count stands for the bytes of
// image data. The limit is 4,294,967,296 - 67,108,864 = 4,227,858,432: 1008 pages of 2048 x 2048
// just reach it and stay classic, a 1009th makes the file BigTIFF.
TiffStackWriter::TiffStackWriter(const QString& fileName, quint64 totalPixels,
                                 AtomicFileWriter::Existing existing)
    : m_FileName(fileName),
      m_BigTiff(totalPixels > ClassicTiffPixelLimit),
      m_Existing(existing)
{
}

TiffStackWriter::~TiffStackWriter()
{
    // Closing can still write through the device, and the device works on the temporary's
    // descriptor, so the three go in this order. After prepare() the handle is null already.
    if (m_Tiff)
        TIFFClose(m_Tiff);
    m_Device.reset();
    m_File.reset();
}

bool TiffStackWriter::open()
{
    // The pages go straight into the one temporary that becomes the file,
    // so the stack needs its own size on the target's file system and no
    // more.
    m_File = std::make_unique<AtomicFileWriter>(LocalFileName::path(m_FileName), m_Existing);
    if (!m_File->open())
        return fail(QString::fromLocal8Bit(m_File->errorText().c_str()));
    m_Device = std::make_unique<QFile>();
    // Unbuffered, a short write reaches libtiff as such; buffered, the
    // error would surface later, and later calls could clear it.
    if (!m_Device->open(m_File->descriptor(), QIODevice::ReadWrite | QIODevice::Unbuffered,
                        QFileDevice::DontCloseHandle))
        return fail(m_Device->errorString());
    TiffDirectoryReader::silenceLibtiff();
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetErrorHandlerExtR(options, collectError, &m_Errors);
    TIFFOpenOptionsSetWarningHandlerExtR(options, dropWarning, nullptr);
    m_Tiff = TiffDeviceClient::open(m_Device.get(), TiffDeviceClient::Access::Writing, "stack",
                                    m_BigTiff ? "w8" : "w", options);
    TIFFOpenOptionsFree(options);
    return m_Tiff || fail(libtiffReason(QStringLiteral("the TIFF file cannot be started")));
}

void TiffStackWriter::setPageTags(int width, int height)
{
    TIFFSetField(m_Tiff, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
    TIFFSetField(m_Tiff, TIFFTAG_IMAGEWIDTH, quint32(width));
    TIFFSetField(m_Tiff, TIFFTAG_IMAGELENGTH, quint32(height));
    TIFFSetField(m_Tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(m_Tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(m_Tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(m_Tiff, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    // The default strip size is worked out from the bytes in a row, so width, sample depth,
    // samples per pixel and planar configuration have to be set before it.
    TIFFSetField(m_Tiff, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(m_Tiff, 0));
    if (m_ColourMap.size() == ColourMapSize) {
        std::array<uint16_t, ColourMapSize> red;
        std::array<uint16_t, ColourMapSize> green;
        std::array<uint16_t, ColourMapSize> blue;
        for (int i = 0; i < ColourMapSize; ++i) {
            // 16 bits per component; 257 times the 8-bit value spans them.
            red[std::size_t(i)] = uint16_t(qRed(m_ColourMap[i]) * 257);
            green[std::size_t(i)] = uint16_t(qGreen(m_ColourMap[i]) * 257);
            blue[std::size_t(i)] = uint16_t(qBlue(m_ColourMap[i]) * 257);
        }
        TIFFSetField(m_Tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_PALETTE);
        // libtiff takes the number of entries from the bits per sample set above, 2^8 = 256 in
        // each table, and copies them, so the local arrays may go.
        TIFFSetField(m_Tiff, TIFFTAG_COLORMAP, red.data(), green.data(), blue.data());
    } else {
        TIFFSetField(m_Tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    }
    m_PixelSize.writeTiffTags(m_Tiff);
    // With no declared sizes the list is one invalid size, which the loop replaces with this
    // page's own.
    QList<QSize> pages = m_PageSizes.isEmpty() ? QList<QSize>{QSize()} : m_PageSizes;
    for (QSize& size : pages) {
        if (!size.isValid())
            size = QSize(width, height);
    }
    const QByteArray description = TiffDescription::of(m_FileName, pages, m_PixelSize, m_Pages);
    if (!description.isEmpty())
        TIFFSetField(m_Tiff, TIFFTAG_IMAGEDESCRIPTION, description.constData());
}

bool TiffStackWriter::addPage(const unsigned char* pixels, int width, int height,
                              const unsigned char* table)
{
    if (m_Failed)
        return false;
    // Past the end of the declared sizes this gives 0 x 0, which QSize counts as valid, so the
    // comparison fails: with two sizes declared, a third page of 640 x 480 is refused. Without a
    // list the size is invalid and nothing is checked.
    const QSize declared = m_PageSizes.isEmpty() ? QSize()
                                                 : m_PageSizes.value(m_Pages, QSize(0, 0));
    if (declared.isValid() && declared != QSize(width, height))
        return fail(
            QStringLiteral("page %1 is not the page of the file's description").arg(m_Pages + 1));
    if (!m_Tiff && !open())
        return false;
    setPageTags(width, height);
    std::vector<unsigned char> mapped(table ? std::size_t(width) : 0);
    for (int y = 0; y < height; ++y) {
        // The offset is computed in qsizetype because it can exceed an int: row 50,000 of a page
        // 50,000 wide starts at 2,500,000,000.
        const unsigned char* source = pixels + qsizetype(y) * width;
        if (table)
            std::transform(source, source + width, mapped.begin(),
                           [table](unsigned char byte) { return table[byte]; });
        // libtiff takes a non-const row but does not change it when it
        // writes uncompressed.
        auto* row = table ? mapped.data() : const_cast<unsigned char*>(source);
        if (TIFFWriteScanline(m_Tiff, row, quint32(y), 0) < 0)
            return fail(
                libtiffReason(QStringLiteral("page %1 cannot be written").arg(m_Pages + 1)));
    }
    if (!TIFFWriteDirectory(m_Tiff))
        return fail(libtiffReason(QStringLiteral("page %1 cannot be written").arg(m_Pages + 1)));
    // Counted only once its directory is written, so until here m_Pages is the zero-based index of
    // the current page and the messages add 1.
    ++m_Pages;
    return true;
}

bool TiffStackWriter::prepare()
{
    if (m_Failed)
        return false;
    if (m_Prepared)
        return true;
    if (m_Pages == 0)
        return fail(QStringLiteral("the stack has no page"));
    // Pages were added, but there is no handle and nothing is prepared: this is the state commit()
    // leaves.
    if (!m_Tiff)
        return fail(QStringLiteral("the stack is written already"));
    if (m_Pages < m_PageSizes.size())
        return fail(QStringLiteral("the stack has %1 of its %2 pages")
                        .arg(m_Pages)
                        .arg(m_PageSizes.size()));
    // TIFFClose returns nothing, so the flush result is kept first. The device's error is read
    // after the close, to cover what closing writes, and before the device goes, as
    // libtiffReason() prefers its text.
    const bool flushed = TIFFFlush(m_Tiff) == 1;
    TIFFClose(m_Tiff);
    m_Tiff = nullptr;
    if (!flushed || m_Device->error() != QFileDevice::NoError)
        return fail(libtiffReason(QStringLiteral("the stack cannot be written")));
    m_Device.reset();
    if (!m_File->prepare())
        return fail(QString::fromLocal8Bit(m_File->errorText().c_str()));
    m_Prepared = true;
    return true;
}

bool TiffStackWriter::commit()
{
    if (!prepare())
        return false;
    const AtomicImageWriter::Result written = AtomicImageWriter::resultOf(m_File->commit(),
                                                                          *m_File);
    m_File.reset();
    m_Prepared = false;
    m_Exists = written.exists;
    return written.ok || fail(written.errorText);
}

bool TiffStackWriter::fail(const QString& reason)
{
    m_Failed = true;
    m_Error = reason;
    return false;
}

QString TiffStackWriter::libtiffReason(const QString& fallback)
{
    // A failed write of the file says more than libtiff's account of it.
    if (m_Device && m_Device->error() != QFileDevice::NoError)
        return m_Device->errorString();
    return m_Errors.isEmpty() ? fallback : m_Errors.join(QStringLiteral("; "));
}
