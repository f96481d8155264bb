#include "AtomicImageWriter.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageWriter>
#include <QSaveFile>

AtomicImageWriter::Result AtomicImageWriter::write(const QImage& image, const QString& fileName)
{
    const QByteArray format = QFileInfo(fileName).suffix().toLower().toLatin1();
    if (!QImageWriter::supportedImageFormats().contains(format)) {
        return {false, format.isEmpty()
                           ? QStringLiteral("the file name has no image format suffix")
                           : QStringLiteral("unsupported image format \"%1\"")
                                 .arg(QString::fromLatin1(format))};
    }

    // Encode in memory first: an image writer that meets a short or failed
    // write on a file may still report success (Qt's TIFF writer does), but
    // one writing to memory cannot meet either.
    QByteArray encoded;
    {
        QBuffer buffer(&encoded);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, format);
        if (!writer.write(image))
            return {false, writer.errorString()};
    }

    QSaveFile file(fileName);
    // Unbuffered, every write reaches the file at once, so its result is
    // the file's and a failure is recorded on the device for commit().
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return {false, file.errorString()};
    qint64 written = 0;
    while (written < encoded.size()) {
        const qint64 n = file.write(encoded.constData() + written, encoded.size() - written);
        if (n <= 0)
            break;
        written += n;
    }
    if (written != encoded.size() || !file.flush() || file.error() != QFileDevice::NoError) {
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
