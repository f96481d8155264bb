#include "imageio/AtomicImageWriter.h"

#include "imageio/TiffDeviceClient.h"
#include "imageio/TiffDirectoryReader.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageWriter>
#include <QSaveFile>

#include <algorithm>

namespace {

// Enough to keep the disk busy without holding much of a large file.
constexpr qint64 CopyChunkBytes = qint64(1) << 20;

bool writeFully(QIODevice& file, const char* data, qint64 size)
{
    qint64 written = 0;
    while (written < size) {
        const qint64 n = file.write(data + written, size - written);
        if (n <= 0)
            return false;
        written += n;
    }
    return true;
}

// The file an image writer encodes straight into, which remembers any
// write it could not carry out whole: an image writer that meets a short or
// failed write may still report success (Qt's TIFF writer does).
class FileSink final : public QIODevice
{
public:
    explicit FileSink(QIODevice& file) : m_File(file) { open(WriteOnly | Unbuffered); }

    bool failed() const { return m_Failed; }
    bool isSequential() const override { return false; }
    qint64 size() const override { return m_File.size(); }
    bool seek(qint64 position) override
    {
        if (!QIODevice::seek(position) || !m_File.seek(position)) {
            m_Failed = true;
            return false;
        }
        return true;
    }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override
    {
        if (m_Failed || !writeFully(m_File, data, size)) {
            m_Failed = true;
            return -1;
        }
        return size;
    }

private:
    QIODevice& m_File;
    bool m_Failed = false;
};

// Commits file once everything reached it (complete), else drops it; the
// file's own account of a failure comes first.
AtomicImageWriter::Result finish(QSaveFile& file, bool complete)
{
    if (!complete || !file.flush() || file.error() != QFileDevice::NoError) {
        const QString reason = file.error() != QFileDevice::NoError
            ? file.errorString()
            : QStringLiteral("the file could not be written completely");
        file.cancelWriting();
        return {false, reason};
    }
    if (!file.commit())
        return {false, file.errorString()};
    return {true, {}};
}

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
                                                   const PixelSize& pixelSize)
{
    const QByteArray format = QFileInfo(fileName).suffix().toLower().toLatin1();
    if (!QImageWriter::supportedImageFormats().contains(format)) {
        return {false,
                format.isEmpty() ? QStringLiteral("the file name has no image format suffix")
                                 : QStringLiteral("unsupported image format \"%1\"")
                                       .arg(QString::fromLatin1(format))};
    }

    // Qt's TIFF writer keeps no unit of the pixel size, so a TIFF file that
    // states one is encoded in memory and its tags set there. Any other
    // image is encoded straight into the file: a copy in memory of a large
    // micrograph's result would take as long again as writing it.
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
                return {false, writer.errorString()};
        }
        if (!setPixelSize(buffer, pixelSize))
            return {false, QStringLiteral("the pixel size cannot be written")};
        buffer.seek(0);
        return copy(buffer, fileName);
    }
    QSaveFile file(fileName);
    // Unbuffered, every write reaches the file at once, so its result is
    // the file's and a failure is recorded on the device for commit().
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return {false, file.errorString()};
    FileSink sink(file);
    QImageWriter writer(&sink, format);
    const bool written = writer.write(image);
    if (!written && !sink.failed() && file.error() == QFileDevice::NoError) {
        file.cancelWriting();
        return {false, writer.errorString()};
    }
    return finish(file, written && !sink.failed());
}

AtomicImageWriter::Result AtomicImageWriter::copy(QIODevice& source, const QString& fileName)
{
    QSaveFile file(fileName);
    // Unbuffered, every write reaches the file at once, so its result is
    // the file's and a failure is recorded on the device for commit().
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return {false, file.errorString()};
    // A buffer in memory is written from its own bytes; any other device
    // a chunk at a time.
    auto* const memory = qobject_cast<QBuffer*>(&source);
    QByteArray chunk;
    bool complete = true;
    for (;;) {
        const char* data = nullptr;
        qint64 size = 0;
        if (memory) {
            const qint64 at = memory->pos();
            size = std::min(CopyChunkBytes, memory->size() - at);
            data = memory->data().constData() + at;
            memory->seek(at + size);
        } else {
            chunk = source.read(CopyChunkBytes);
            data = chunk.constData();
            size = chunk.size();
        }
        if (size <= 0) {
            complete = source.atEnd();
            break;
        }
        if (!writeFully(file, data, size)) {
            complete = false;
            break;
        }
    }
    return finish(file, complete);
}
