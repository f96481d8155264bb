#include "imageio/AtomicImageWriter.h"

#include "imageio/LocalFileName.h"
#include "imageio/TiffDeviceClient.h"
#include "imageio/TiffDirectoryReader.h"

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
// or failed write may still report success (Qt's TIFF writer does).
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
        if (m_Failure != 0)
            return -1;
        at += size;
        m_End = std::max(m_End, at);
        return size;
    }

private:
    const int m_Descriptor;
    qint64 m_End = 0;
    int m_Failure = 0;
};

// Qt's TIFF writer keeps only whole dots per metre and no unit, so the
// tags of the pixel size are set afterwards, through libtiff, on the
// encoded bytes.
bool setPixelSize(QBuffer& encoded, const PixelSize& pixelSize)
{
    TiffDirectoryReader::silenceLibtiff();
    encoded.seek(0);
    TIFF* tiff = TiffDeviceClient::open(&encoded, TiffDeviceClient::Access::Writing, "image", "r+",
                                        nullptr);
    if (!tiff)
        return false;
    pixelSize.writeTiffTags(tiff);
    const bool rewritten = TIFFRewriteDirectory(tiff) == 1;
    TIFFClose(tiff);
    return rewritten;
}

} // namespace

AtomicImageWriter::Result AtomicImageWriter::write(const QImage& image, const QString& fileName,
                                                   const PixelSize& pixelSize,
                                                   AtomicFileWriter::Existing existing)
{
    const QByteArray format = QFileInfo(fileName).suffix().toLower().toLatin1();
    if (!QImageWriter::supportedImageFormats().contains(format)) {
        return {false, false,
                format.isEmpty() ? QStringLiteral("the file name has no image format suffix")
                                 : QStringLiteral("unsupported image format \"%1\"")
                                       .arg(QString::fromLatin1(format))};
    }

    AtomicFileWriter file(LocalFileName::path(fileName), existing);
    // Qt's TIFF writer keeps no unit of the pixel size, so a TIFF file that
    // states one is encoded in memory and its tags set there, where a
    // failed write cannot pass for a good one. Any other image is encoded
    // straight into the temporary: a copy in memory of a large micrograph's
    // result would take as long again as writing it.
    if (pixelSize.isKnown() && (format == "tif" || format == "tiff")) {
        // Room for the uncompressed pixels up front spares the growing
        // buffer its copies; what the encoder leaves unwritten is never
        // touched.
        QByteArray encoded;
        encoded.reserve(image.sizeInBytes() + (qsizetype(64) << 10));
        QBuffer buffer(&encoded);
        buffer.open(QIODevice::ReadWrite);
        {
            QImageWriter writer(&buffer, format);
            if (!writer.write(image))
                return {false, false, writer.errorString()};
        }
        if (!setPixelSize(buffer, pixelSize))
            return {false, false, QStringLiteral("the pixel size cannot be written")};
        if (!file.open() || !file.append(encoded.constData(), std::size_t(encoded.size())))
            return resultOf(AtomicFileWriter::Outcome::Failed, file);
        return resultOf(file.commit(), file);
    }
    if (!file.open())
        return resultOf(AtomicFileWriter::Outcome::Failed, file);
    DescriptorSink sink(file.descriptor());
    QImageWriter writer(&sink, format);
    const bool written = writer.write(image);
    if (sink.failure() != 0)
        return {false, false, QString::fromLocal8Bit(std::strerror(sink.failure()))};
    if (!written)
        return {false, false, writer.errorString()};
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
