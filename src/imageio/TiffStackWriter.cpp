#include "imageio/TiffStackWriter.h"

#include "imageio/AtomicImageWriter.h"
#include "imageio/LocalFileName.h"
#include "imageio/TiffDeviceClient.h"
#include "imageio/TiffDirectoryReader.h"

#include <QFile>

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

TiffStackWriter::TiffStackWriter(const QString& fileName, quint64 totalPixels,
                                 AtomicFileWriter::Existing existing)
    : m_FileName(fileName),
      m_BigTiff(totalPixels > ClassicTiffPixelLimit),
      m_Existing(existing)
{
}

TiffStackWriter::~TiffStackWriter()
{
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
    if (!flushed || m_Device->error() != QFileDevice::NoError)
        return fail(libtiffReason(QStringLiteral("the stack cannot be written")));
    m_Device.reset();
    const AtomicImageWriter::Result written = AtomicImageWriter::resultOf(m_File->commit(),
                                                                          *m_File);
    m_File.reset();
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
