#include "imageio/TiffDirectoryReader.h"

#include "imageio/TiffDescription.h"
#include "imageio/TiffDeviceClient.h"

#include <QIODevice>

#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <limits>
#include <mutex>
#include <string>

namespace {

// libtiff's largest single allocation while it reads directories: far more
// than the strip tables of any real image, far less than a hostile count
// could ask for.
constexpr tmsize_t MaxDirectoryAllocation = tmsize_t(256) << 20;

// The name libtiff knows the file by; it puts it before some messages.
const char* const HandleName = "image";

QString formatted(const char* format, va_list arguments)
{
    char text[512];
    // Longer messages are cut to 511 bytes and still end in a zero byte.
    std::vsnprintf(text, sizeof text, format, arguments);
    QString message = QString::fromLocal8Bit(text).trimmed();
    const QString prefix = QLatin1String(HandleName) + QStringLiteral(": ");
    if (message.startsWith(prefix))
        message.remove(0, prefix.size());
    return message;
}

int collect(TIFF*, void* messages, const char*, const char* format, va_list arguments)
{
    // The pointer is the list that read() registered, m_Errors or m_Warnings. A message repeated
    // for many entries is kept once, so the joined reason stays short.
    auto* list = static_cast<QStringList*>(messages);
    const QString text = formatted(format, arguments);
    if (!list->contains(text))
        list->append(text);
    // Handled: libtiff calls no process-wide handler for it.
    return 1;
}

// One slot per thread, so files decoded in parallel do not mix up their errors.
thread_local std::string lastError;

void keepLastError(const char*, const char* format, va_list arguments)
{
    // A later error replaces an earlier one; only the latest is available to takeLastError().
    lastError = formatted(format, arguments).toStdString();
}

void dropWarning(const char*, const char*, va_list)
{
}

// Finds the furthest byte that a strip claims to reach, whatever order the strips are stored in.
// Strips at 100 and 5000 of 50 bytes each give 5050.
quint64 dataEnd(TIFF* tiff)
{
    quint64 end = 0;
    const uint32_t striles = TIFFNumberOfStrips(tiff);
    for (uint32_t i = 0; i < striles; ++i) {
        int error = 0;
        const quint64 count = TIFFGetStrileByteCountWithErr(tiff, i, &error);
        const quint64 offset = TIFFGetStrileOffsetWithErr(tiff, i, &error);
        // An empty strip holds nothing that could be missing.
        if (count == 0)
            continue;
        // The sum is held at the maximum instead of wrapping: an offset 10 below 2^64 with a count
        // of 20 would otherwise come out as 10 and look like data near the start of the file.
        const quint64 last = offset > std::numeric_limits<quint64>::max() - count
            ? std::numeric_limits<quint64>::max()
            : offset + count;
        end = std::max(end, last);
    }
    return end;
}

// The page libtiff is at, and its image description. A page without a
// description of its own is sized by stackDescription.
TiffDirectoryReader::Page currentPage(TIFF* tiff, QString* text, const QString& stackDescription)
{
    TiffDirectoryReader::Page page;
    uint32_t width = 0;
    uint32_t height = 0;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
    page.width = width;
    page.height = height;
    uint16_t value = 0;
    if (TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &value))
        page.bitsPerSample = value;
    if (TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &value))
        page.samplesPerPixel = value;
    if (TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLEFORMAT, &value))
        page.sampleFormat = value;
    page.photometric = TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &value) ? value
                                                                       : PHOTOMETRIC_MINISBLACK;
    page.dataEnd = dataEnd(tiff);
    page.directoryOffset = TIFFCurrentDirOffset(tiff);
    float xResolution = 0.0f;
    float yResolution = 0.0f;
    uint16_t unit = RESUNIT_INCH;
    const char* description = nullptr;
    TIFFGetField(tiff, TIFFTAG_XRESOLUTION, &xResolution);
    TIFFGetField(tiff, TIFFTAG_YRESOLUTION, &yResolution);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_RESOLUTIONUNIT, &unit);
    TIFFGetField(tiff, TIFFTAG_IMAGEDESCRIPTION, &description);
    *text = description ? QString::fromUtf8(description) : QString();
    page.pixelSize = PixelSize::fromTiff(xResolution, yResolution, unit,
                                         description ? *text : stackDescription);
    return page;
}

} // namespace

bool TiffDirectoryReader::hasSignature(const QByteArray& head)
{
    // Classic TIFF and BigTIFF, each in both byte orders. The literals keep their zero bytes; as a
    // plain C string, "MM\0*" would end after MM and match any data beginning with those two
    // letters.
    return head.startsWith(QByteArrayLiteral("II*\0"))
        || head.startsWith(QByteArrayLiteral("MM\0*"))
        || head.startsWith(QByteArrayLiteral("II+\0"))
        || head.startsWith(QByteArrayLiteral("MM\0+"));
}

bool TiffDirectoryReader::read(QIODevice* device)
{
    m_Pages.clear();
    m_Reason.clear();
    m_Errors.clear();
    m_Warnings.clear();
    silenceLibtiff();
    if (!device->seek(0))
        return fail(QStringLiteral("cannot be read from its start"));

    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetErrorHandlerExtR(options, collect, &m_Errors);
    TIFFOpenOptionsSetWarningHandlerExtR(options, collect, &m_Warnings);
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, MaxDirectoryAllocation);
    TIFF* tiff = TiffDeviceClient::open(device, TiffDeviceClient::Access::Reading, HandleName, "rm",
                                        options);
    TIFFOpenOptionsFree(options);
    if (!tiff) {
        return fail(
            m_Errors.isEmpty()
                ? QStringLiteral("the TIFF file holds no image")
                : QStringLiteral("corrupt TIFF: %1").arg(m_Errors.join(QStringLiteral("; "))));
    }

    bool complete = true;
    QString first;
    // ImageJ states the unit and spacing of a stack once, on its first
    // page; the later pages carry the resolution alone.
    QString stackDescription;
    for (;;) {
        QString description;
        m_Pages.append(currentPage(tiff, &description, stackDescription));
        if (m_Pages.size() == 1) {
            first = description;
            if (PixelSize::isImageJDescription(first))
                stackDescription = first;
        }
        if (TIFFLastDirectory(tiff))
            break;
        if (!TIFFReadDirectory(tiff)) {
            // libtiff stops at a directory it has been to before, with a
            // warning, and at one it cannot read, with an error.
            const bool loops = m_Errors.isEmpty()
                && !m_Warnings.filter(QStringLiteral("loop"), Qt::CaseInsensitive).isEmpty();
            complete = fail(
                loops ? QStringLiteral("corrupt TIFF: the list of pages loops back on itself "
                                       "after page %1")
                            .arg(m_Pages.size())
                      : QStringLiteral("corrupt TIFF: page %1 cannot be read (%2)")
                            .arg(m_Pages.size() + 1)
                            .arg(m_Errors.join(QStringLiteral("; "))));
            break;
        }
    }
    TIFFClose(tiff);
    // An OME-TIFF states its calibration once, on its first page.
    const PixelSize ome = TiffDescription::isOmeXml(first) ? TiffDescription::pixelSizeOf(first)
                                                           : PixelSize();
    if (ome.isKnown()) {
        for (Page& page : m_Pages)
            page.pixelSize = ome;
    }
    return complete;
}

bool TiffDirectoryReader::fail(const QString& reason)
{
    m_Reason = reason;
    return false;
}

// Returns a description of the format if it is unsupported, and an empty string otherwise. The
// sample format is judged before the depth, so 32-bit floats are named as floating point, not as a
// depth that is too large.
QString TiffDirectoryReader::unsupportedSampleFormat(const Page& page)
{
    const int bits = page.bitsPerSample;
    switch (page.sampleFormat) {
    case SAMPLEFORMAT_IEEEFP:
        return QStringLiteral("%1-bit floating point").arg(bits);
    case SAMPLEFORMAT_INT:
        // Qt reads these as unsigned: negative values would come out bright.
        return QStringLiteral("signed %1-bit integer").arg(bits);
    case SAMPLEFORMAT_COMPLEXINT:
    case SAMPLEFORMAT_COMPLEXIEEEFP:
        return QStringLiteral("%1-bit complex").arg(bits);
    // Unsigned samples, and codes not listed above, are judged by depth and photometric alone.
    default:
        break;
    }
    if (bits > 16)
        return QStringLiteral("%1-bit unsigned integer").arg(bits);
    // Qt inverts these and keeps the high byte, where it shows every other
    // gray image's samples as they are, so the gray levels would mean the
    // opposite of what they mean everywhere else.
    if (bits > 8 && page.samplesPerPixel == 1 && page.photometric == PHOTOMETRIC_MINISWHITE)
        return QStringLiteral("%1-bit white-is-zero gray").arg(bits);
    return QString();
}

// Gives the depth after decoding, not in the file: 1-bit gray counts as 8, 12-bit gray as 16,
// 8-bit RGB as 32 and 16-bit RGB as 64. Two samples of 16 bits fall through to 32.
int TiffDirectoryReader::decodedBitsPerPixel(const Page& page)
{
    if (page.samplesPerPixel == 1 && page.bitsPerSample <= 8)
        return 8;
    if (page.samplesPerPixel == 1 && page.bitsPerSample <= 16)
        return 16;
    if (page.samplesPerPixel >= 3 && page.bitsPerSample == 16)
        return 64;
    return 32;
}

void TiffDirectoryReader::silenceLibtiff()
{
    // The handlers apply to the whole process, so they are set once, even if several threads
    // arrive here together.
    static std::once_flag installed;
    std::call_once(installed, [] {
        TIFFSetErrorHandler(keepLastError);
        TIFFSetWarningHandler(dropWarning);
    });
}

QString TiffDirectoryReader::takeLastError()
{
    // Copied and then cleared, so a message is handed out once. The call must come from the thread
    // on which libtiff failed, since other threads have their own slot.
    const QString text = QString::fromStdString(lastError);
    lastError.clear();
    return text;
}
