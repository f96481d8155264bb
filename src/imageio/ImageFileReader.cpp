#include "imageio/ImageFileReader.h"

#include "imageio/LocalFileName.h"
#include "imageio/PackedGrayReader.h"
#include "imageio/TiffDirectoryReader.h"
#include "imageio/TiffPageDevice.h"

#include <QFile>
#include <QImageReader>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Enough of the start of a file to tell what it holds.
constexpr qint64 HeadBytes = 512;

bool looksLikeText(const QByteArray& head)
{
    for (const char c : head) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r' && byte != '\f')
            || byte == 0x7f)
            return false;
    }
    return true;
}

// What a file that no image reader takes is, so that the message says what
// was found instead of only what was not.
QString describeNonImage(const QByteArray& head)
{
    if (head.isEmpty())
        return QStringLiteral("the file is empty");
    struct Signature
    {
        const char* bytes;
        const char* what;
    };
    static const Signature signatures[] = {
        {"%PDF", "a PDF document"},
        {"PK\x03\x04", "a ZIP archive"},
        {"\x1f\x8b", "gzip-compressed data"},
        {"\x7f"
         "ELF",
         "a program"},
    };
    for (const Signature& signature : signatures) {
        if (head.startsWith(signature.bytes))
            return QStringLiteral("not an image: the file is %1")
                .arg(QLatin1String(signature.what));
    }
    if (looksLikeText(head))
        return QStringLiteral("not an image: the file holds text");
    return QStringLiteral("not an image: unknown content (starts with %1)")
        .arg(QString::fromLatin1(head.left(8).toHex(' ')));
}

// The depth the reader will decode to, from what it tells before decoding.
// A format it cannot tell is budgeted as the 32-bit colour most readers
// decode to. Only a reader that could read the header is asked: Qt's JPEG
// reader answers with an uninitialised value after a broken header, and
// any value outside the enumeration is taken as unknown rather than used
// as an index into Qt's format table.
int bitsPerPixel(QImageReader& reader, bool headerRead)
{
    const int format = headerRead ? int(reader.imageFormat()) : int(QImage::Format_Invalid);
    if (format <= int(QImage::Format_Invalid) || format >= int(QImage::NImageFormats))
        return 32;
    return QImage::toPixelFormat(QImage::Format(format)).bitsPerPixel();
}

} // namespace

ImageFileReader::ImageFileReader(const QString& path, const ImageSizeBudget& budget)
    : m_Name(path),
      m_Path(path),
      m_Budget(budget)
{
}

ImageFileReader::ImageFileReader(QIODevice* device, const QString& name,
                                 const ImageSizeBudget& budget)
    : m_Name(name),
      m_Budget(budget),
      m_Device(device)
{
}

ImageFileReader::~ImageFileReader() = default;

QSize ImageFileReader::pageSize(int page) const
{
    return page >= 0 && page < m_Pages.size() ? m_Pages[page].size : QSize();
}

PixelSize ImageFileReader::pixelSize(int page) const
{
    return page >= 0 && page < m_Pages.size() ? m_Pages[page].pixelSize : PixelSize();
}

int ImageFileReader::bitsPerSample(int page) const
{
    return page >= 0 && page < m_Pages.size() ? m_Pages[page].bitsPerSample : 0;
}

QString ImageFileReader::errorString() const
{
    return m_Name + QStringLiteral(": ") + m_Reason;
}

bool ImageFileReader::inspect()
{
    if (m_State != State::Unchecked)
        return m_State == State::Checked;
    m_State = State::Refused;
    if (!m_Device && !openFile())
        return false;
    if (!m_Device->seek(0))
        return fail(QStringLiteral("cannot be read from its start"));
    const QByteArray head = m_Device->peek(HeadBytes);
    if (TiffDirectoryReader::hasSignature(head) ? !inspectTiff() : !inspectOther(head))
        return false;
    m_State = State::Checked;
    return true;
}

bool ImageFileReader::openFile()
{
    // Through the name's own bytes, which Qt's file classes cannot give
    // for a name that is not UTF-8.
    const QByteArray name = LocalFileName::encode(m_Path);
    struct stat status;
    if (stat(name.constData(), &status) == 0) {
        if (S_ISDIR(status.st_mode))
            return fail(QStringLiteral("is a folder, not an image file"));
        // Opening a pipe or a device for reading could wait for ever or
        // never reach an end.
        if (!S_ISREG(status.st_mode))
            return fail(QStringLiteral("not a regular file"));
    }
    const int descriptor = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return fail(QStringLiteral("cannot be opened: %1")
                        .arg(QString::fromLocal8Bit(std::strerror(errno))));
    m_File = std::make_unique<QFile>();
    if (!m_File->open(descriptor, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        close(descriptor);
        return fail(QStringLiteral("cannot be opened: %1").arg(m_File->errorString()));
    }
    m_Device = m_File.get();
    return true;
}

bool ImageFileReader::inspectTiff()
{
    TiffDirectoryReader directories;
    const bool complete = directories.read(m_Device);
    const quint64 fileSize = quint64(m_Device->size());
    const QList<TiffDirectoryReader::Page>& pages = directories.pages();
    // The pages that could be read are judged first: what is wrong with
    // one of them says more than a broken link behind it.
    for (qsizetype i = 0; i < pages.size(); ++i) {
        const TiffDirectoryReader::Page& page = pages[i];
        const QString prefix = i == 0 ? QString() : QStringLiteral("page %1: ").arg(i + 1);
        if (page.width == 0 || page.height == 0)
            return fail(prefix
                        + QStringLiteral("the image has no pixels (%1 x %2)")
                              .arg(page.width)
                              .arg(page.height));
        const QString unsupported = TiffDirectoryReader::unsupportedSampleFormat(page);
        if (!unsupported.isEmpty())
            return fail(prefix + QStringLiteral("unsupported TIFF sample format: ") + unsupported);
        const int bits = TiffDirectoryReader::decodedBitsPerPixel(page);
        // The size comes before the data: a header that claims a vast image
        // is refused as too large, whatever data follows it.
        if (!m_Budget.allowsOpening(page.width, page.height, bits))
            return fail(prefix + tooLarge(page.width, page.height, bits));
        if (page.dataEnd > fileSize)
            return fail(prefix
                        + QStringLiteral("truncated (the image data runs to byte %1, the file "
                                         "has %2 bytes)")
                              .arg(page.dataEnd)
                              .arg(fileSize));
        m_Pages.append({QSize(int(page.width), int(page.height)), bits, page.pixelSize,
                        PackedGrayReader::handles(page), page.bitsPerSample, page.directoryOffset});
    }
    if (!complete)
        return fail(directories.reason());
    m_Format = QByteArrayLiteral("tiff");
    return true;
}

bool ImageFileReader::inspectOther(const QByteArray& head)
{
    QImageReader reader(m_Device);
    if (!reader.canRead())
        return fail(describeNonImage(head));
    const QSize size = reader.size();
    const int bits = bitsPerPixel(reader, size.isValid());
    // Readers that cannot tell the size before decoding are held by Qt's
    // allocation limit, which both executables set from the same budget.
    if (size.isValid()) {
        if (size.isEmpty())
            return fail(QStringLiteral("the image has no pixels (%1 x %2)")
                            .arg(size.width())
                            .arg(size.height()));
        if (!m_Budget.allowsOpening(quint64(size.width()), quint64(size.height()), bits))
            return fail(tooLarge(quint64(size.width()), quint64(size.height()), bits));
    }
    m_Format = reader.format();
    m_Pages.append({size, bits, PixelSize(), false, 0, 0});
    return true;
}

QImage ImageFileReader::read(int page)
{
    if (!inspect())
        return QImage();
    if (page < 0 || page >= m_Pages.size()) {
        fail(QStringLiteral("has no page %1").arg(page + 1));
        return QImage();
    }
    if (page == 0)
        return decode(m_Device, page);
    // A later page is decoded as the first page of a view whose header links
    // to its directory: finding page k through the file walks the k
    // directories before it, which makes reading every page of a stack take
    // a time that grows with the square of its pages.
    TiffPageDevice view(m_Device, m_Pages[page].directoryOffset);
    if (!view.isOpen()) {
        fail(QStringLiteral("page %1 cannot be found").arg(page + 1));
        return QImage();
    }
    return decode(&view, page);
}

// Decodes the first page of device, which holds page of the file.
QImage ImageFileReader::decode(QIODevice* device, int page)
{
    if (m_Pages[page].packedGray) {
        QString detail;
        const QImage image = PackedGrayReader::read(device, &detail);
        if (image.isNull())
            undecodable(page, detail);
        return image;
    }
    TiffDirectoryReader::silenceLibtiff();
    TiffDirectoryReader::takeLastError();
    if (!device->seek(0)) {
        fail(QStringLiteral("cannot be read from its start"));
        return QImage();
    }
    QImageReader reader(device, m_Format);
    QImage image = reader.read();
    if (image.isNull()) {
        // libtiff's text says what broke; Qt's only that something did.
        const QString detail = TiffDirectoryReader::takeLastError();
        undecodable(page, detail.isEmpty() ? reader.errorString() : detail);
    }
    return image;
}

void ImageFileReader::undecodable(int page, const QString& detail)
{
    fail((page == 0 ? QString() : QStringLiteral("page %1: ").arg(page + 1))
         + QStringLiteral("cannot be decoded: %1").arg(detail));
}

bool ImageFileReader::fail(const QString& reason)
{
    m_Reason = reason;
    return false;
}

QString ImageFileReader::tooLarge(quint64 width, quint64 height, int decodedBitsPerPixel) const
{
    return QStringLiteral("too large (%1 x %2 pixels; this machine allows at most %3 pixels)")
        .arg(width)
        .arg(height)
        .arg(m_Budget.maxPixelsForOpening(decodedBitsPerPixel));
}
