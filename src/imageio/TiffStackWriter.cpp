#include "imageio/TiffStackWriter.h"

#include "imageio/AtomicImageWriter.h"
#include "imageio/TiffDeviceClient.h"
#include "imageio/TiffDirectoryReader.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

#include <tiffio.h>

#include <cstdarg>
#include <cstdio>

namespace {

// Classic TIFF addresses 4 GiB; the directories and strip tables of the
// pages need far less than this margin.
constexpr quint64 ClassicTiffPixelLimit = (quint64(1) << 32) - (quint64(64) << 20);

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

TiffStackWriter::TiffStackWriter(const QString& fileName, quint64 totalPixels)
    : m_FileName(fileName),
      m_BigTiff(totalPixels > ClassicTiffPixelLimit)
{
}

TiffStackWriter::~TiffStackWriter()
{
    if (m_Tiff)
        TIFFClose(m_Tiff);
}

bool TiffStackWriter::open()
{
    // Beside the target: the stack needs its room on the target's file
    // system anyway. The leading dot keeps a half-written stack out of
    // "*.tif".
    const QFileInfo target(m_FileName);
    m_Temporary = std::make_unique<QTemporaryFile>(
        target.dir().filePath(QStringLiteral(".%1.XXXXXX").arg(target.fileName())));
    // Unbuffered, a short write reaches libtiff as such; buffered, the
    // error would surface later, and later calls could clear it.
    if (!static_cast<QFile*>(m_Temporary.get())->open(QIODevice::ReadWrite | QIODevice::Unbuffered))
        return fail(m_Temporary->errorString());
    TiffDirectoryReader::silenceLibtiff();
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetErrorHandlerExtR(options, collectError, &m_Errors);
    TIFFOpenOptionsSetWarningHandlerExtR(options, dropWarning, nullptr);
    m_Tiff = TiffDeviceClient::open(m_Temporary.get(), TiffDeviceClient::Access::Writing, "stack",
                                    m_BigTiff ? "w8" : "w", options);
    TIFFOpenOptionsFree(options);
    return m_Tiff || fail(libtiffReason(QStringLiteral("the TIFF file cannot be started")));
}

bool TiffStackWriter::addPage(const unsigned char* pixels, int width, int height)
{
    if (m_Failed)
        return false;
    if (!m_Tiff && !open())
        return false;
    TIFFSetField(m_Tiff, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
    TIFFSetField(m_Tiff, TIFFTAG_IMAGEWIDTH, quint32(width));
    TIFFSetField(m_Tiff, TIFFTAG_IMAGELENGTH, quint32(height));
    TIFFSetField(m_Tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(m_Tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(m_Tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(m_Tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(m_Tiff, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    TIFFSetField(m_Tiff, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(m_Tiff, 0));
    m_PixelSize.writeTiffTags(m_Tiff);
    for (int y = 0; y < height; ++y) {
        // libtiff takes a non-const row but does not change it when it
        // writes uncompressed.
        auto* row = const_cast<unsigned char*>(pixels + qsizetype(y) * width);
        if (TIFFWriteScanline(m_Tiff, row, quint32(y), 0) < 0)
            return fail(
                libtiffReason(QStringLiteral("page %1 cannot be written").arg(m_Pages + 1)));
    }
    if (!TIFFWriteDirectory(m_Tiff))
        return fail(libtiffReason(QStringLiteral("page %1 cannot be written").arg(m_Pages + 1)));
    ++m_Pages;
    return true;
}

bool TiffStackWriter::commit()
{
    if (m_Failed)
        return false;
    if (m_Pages == 0)
        return fail(QStringLiteral("the stack has no page"));
    const bool flushed = TIFFFlush(m_Tiff) == 1;
    TIFFClose(m_Tiff);
    m_Tiff = nullptr;
    if (!flushed || m_Temporary->error() != QFileDevice::NoError || !m_Temporary->flush())
        return fail(m_Temporary->error() != QFileDevice::NoError
                        ? m_Temporary->errorString()
                        : libtiffReason(QStringLiteral("the stack cannot be written")));
    if (!m_Temporary->seek(0))
        return fail(m_Temporary->errorString());
    const AtomicImageWriter::Result written = AtomicImageWriter::copy(*m_Temporary, m_FileName);
    m_Temporary.reset();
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
    if (m_Temporary && m_Temporary->error() != QFileDevice::NoError)
        return m_Temporary->errorString();
    return m_Errors.isEmpty() ? fallback : m_Errors.join(QStringLiteral("; "));
}
