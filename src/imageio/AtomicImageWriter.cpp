#include "imageio/AtomicImageWriter.h"

#include "imageio/GrayImageConversion.h"
#include "imageio/LocalFileName.h"
#include "imageio/TiffDeviceClient.h"
#include "imageio/TiffDirectoryReader.h"
#include "imageio/TiffStackWriter.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageWriter>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <unistd.h>

namespace {

// The temporary an image writer encodes straight into, through its
// descriptor. It remembers the first write it could not carry out whole,
// which the writer's commit cannot see: an image writer that meets a short
// or failed write may still report success (Qt's TIFF writer does). After
// that write it drops the rest and tells the writer all went well, so that
// the writer ends as it would and frees what it holds (Qt's PGM writer
// loses its row buffer when a write fails).
class DescriptorSink final : public QIODevice
{
public:
    explicit DescriptorSink(int descriptor) : m_Descriptor(descriptor)
    {
        open(WriteOnly | Unbuffered);
    }

    // The system's reason for the first write that failed; 0 when none did.
    int failure() const { return m_Failure; }
    bool isSequential() const override { return false; }
    qint64 size() const override { return m_End; }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override
    {
        qint64 at = pos();
        for (qint64 done = 0; done < size && m_Failure == 0;) {
            const ssize_t n = pwrite(m_Descriptor, data + done, std::size_t(size - done),
                                     off_t(at + done));
            if (n > 0)
                done += n;
            else if (n < 0 && errno == EINTR)
                continue;
            else
                m_Failure = n < 0 ? errno : ENOSPC;
        }
        at += size;
        m_End = std::max(m_End, at);
        return size;
    }

private:
    const int m_Descriptor;
    qint64 m_End = 0;
    int m_Failure = 0;
};

bool isTiff(const QByteArray& format)
{
    return format == "tif" || format == "tiff";
}

// Qt's TIFF writer keeps only whole dots per metre and no unit, and states
// 96 dots per inch where none were asked for, so the tags are set
// afterwards, through libtiff, on the encoded bytes.
bool setPixelSize(QBuffer& encoded, const PixelSize& pixelSize)
{
    TiffDirectoryReader::silenceLibtiff();
    encoded.seek(0);
    TIFF* tiff = TiffDeviceClient::open(&encoded, TiffDeviceClient::Access::Writing, "image", "r+",
                                        nullptr);
    if (!tiff)
        return false;
    if (pixelSize.isKnown()) {
        pixelSize.writeTiffTags(tiff);
    } else {
        TIFFUnsetField(tiff, TIFFTAG_XRESOLUTION);
        TIFFUnsetField(tiff, TIFFTAG_YRESOLUTION);
        TIFFUnsetField(tiff, TIFFTAG_RESOLUTIONUNIT);
    }
    const bool rewritten = TIFFRewriteDirectory(tiff) == 1;
    TIFFClose(tiff);
    return rewritten;
}

// What Qt states as the resolution of the formats it encodes: 100 dots per
// inch, as a whole number of dots per metre. A new image carries the
// resolution of its process's screen (96 dpi in the window, 100 without a
// screen), and the bytes of a file must not depend on it: the resolution a
// PNG or BMP states, or the dead first directory of a TIFF whose tags
// setPixelSize rewrites.
constexpr int StatedDotsPerMeter = 3937;

// image with the stated resolution; image itself when it has it already,
// and when there is no memory for a copy (the bytes then depend on the
// process, the pixels never do).
QImage withStatedResolution(const QImage& image)
{
    if (image.dotsPerMeterX() == StatedDotsPerMeter && image.dotsPerMeterY() == StatedDotsPerMeter)
        return image;
    QImage stated = image;
    stated.setDotsPerMeterX(StatedDotsPerMeter);
    stated.setDotsPerMeterY(StatedDotsPerMeter);
    return stated.isNull() ? image : stated;
}

// One gray page through libtiff: the bytes of the image as a gray image
// shows them.
AtomicImageWriter::Result writeGrayTiff(const QImage& image, const QString& fileName,
                                        const PixelSize& pixelSize,
                                        AtomicFileWriter::Existing existing)
{
    const QSharedPointer<NorvImage> gray = GrayImageConversion::toNorvImage(image);
    if (!gray)
        return {false, false, QStringLiteral("not enough memory to convert the image")};
    const int width = gray->getImagePixelWidth();
    const int height = gray->getImagePixelHeight();
    TiffStackWriter writer(fileName, quint64(width) * quint64(height), existing);
    // A spacing between pages means nothing to a single page.
    writer.setPixelSize(pixelSize.ofPages({0}));
    writer.setPageSizes({QSize(width, height)});
    if (writer.addPage(gray->getImageBuffer(), width, height) && writer.commit())
        return {true, false, {}};
    return {false, writer.exists(), writer.errorText()};
}

} // namespace

QByteArray AtomicImageWriter::formatOf(const QString& fileName)
{
    return QFileInfo(fileName).suffix().toLower().toLatin1();
}

QString AtomicImageWriter::formatProblem(const QString& fileName)
{
    const QByteArray format = formatOf(fileName);
    if (format.isEmpty())
        return QStringLiteral("the file name has no image format suffix");
    if (!QImageWriter::supportedImageFormats().contains(format))
        return QStringLiteral("unsupported image format \"%1\"").arg(QString::fromLatin1(format));
    return {};
}

bool AtomicImageWriter::encode(const QImage& image, const QByteArray& format, QByteArray* encoded,
                               QString* errorText)
{
    // Encode in memory first: an image writer that meets a short or failed
    // write on a file may still report success (Qt's TIFF writer does), but
    // one writing to memory cannot meet either.
    QBuffer buffer(encoded);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (writer.write(withStatedResolution(image)))
        return true;
    *errorText = writer.errorString();
    return false;
}

bool AtomicImageWriter::encodeInto(const QImage& image, const QByteArray& format,
                                   AtomicFileWriter& file, QString* errorText)
{
    // Straight into the temporary: a copy in memory of a large
    // micrograph's result would take as long again as writing it.
    DescriptorSink sink(file.descriptor());
    QImageWriter writer(&sink, format);
    const bool written = writer.write(withStatedResolution(image));
    if (sink.failure() != 0) {
        *errorText = QString::fromLocal8Bit(std::strerror(sink.failure()));
        return false;
    }
    if (written)
        return true;
    *errorText = writer.errorString();
    return false;
}

AtomicImageWriter::Result AtomicImageWriter::write(const QImage& image, const QString& fileName,
                                                   const PixelSize& pixelSize,
                                                   AtomicFileWriter::Existing existing)
{
    const QString problem = formatProblem(fileName);
    if (!problem.isEmpty())
        return {false, false, problem};
    const QByteArray format = formatOf(fileName);
    if (isTiff(format) && image.depth() == 8 && image.isGrayscale())
        return writeGrayTiff(image, fileName, pixelSize, existing);

    AtomicFileWriter file(LocalFileName::path(fileName), existing);
    if (isTiff(format)) {
        // The resolution tags are set in memory, on the encoded bytes. Room
        // for the uncompressed pixels up front spares the growing buffer
        // its copies; what the encoder leaves unwritten is never touched.
        QByteArray encoded;
        encoded.reserve(image.sizeInBytes() + (qsizetype(64) << 10));
        QString error;
        if (!encode(image, format, &encoded, &error))
            return {false, false, error};
        QBuffer buffer(&encoded);
        buffer.open(QIODevice::ReadWrite);
        if (!setPixelSize(buffer, pixelSize))
            return {false, false, QStringLiteral("the pixel size cannot be written")};
        if (!file.open() || !file.append(encoded.constData(), std::size_t(encoded.size())))
            return resultOf(AtomicFileWriter::Outcome::Failed, file);
        return resultOf(file.commit(), file);
    }
    if (!file.open())
        return resultOf(AtomicFileWriter::Outcome::Failed, file);
    QString error;
    if (!encodeInto(image, format, file, &error))
        return {false, false, error};
    return resultOf(file.commit(), file);
}

AtomicImageWriter::Result AtomicImageWriter::resultOf(AtomicFileWriter::Outcome outcome,
                                                      const AtomicFileWriter& file)
{
    switch (outcome) {
    case AtomicFileWriter::Outcome::Written:
        return {true, false, {}};
    case AtomicFileWriter::Outcome::Exists:
        return {false, true, QString::fromLocal8Bit(file.errorText().c_str())};
    case AtomicFileWriter::Outcome::Failed:
        break;
    }
    return {false, false, QString::fromLocal8Bit(file.errorText().c_str())};
}
