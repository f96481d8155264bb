#include "imageio/AtomicImageWriter.h"

#include "imageio/LocalFileName.h"
#include "imageio/TiffDeviceClient.h"
#include "imageio/TiffDirectoryReader.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageWriter>

namespace {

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

// 100 dots per inch, as a whole number of dots per metre.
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

    // Encode in memory first: an image writer that meets a short or failed
    // write on a file may still report success (Qt's TIFF writer does), but
    // one writing to memory cannot meet either.
    QByteArray encoded;
    QBuffer buffer(&encoded);
    buffer.open(QIODevice::ReadWrite);
    {
        QImageWriter writer(&buffer, format);
        if (!writer.write(withStatedResolution(image)))
            return {false, false, writer.errorString()};
    }
    if (pixelSize.isKnown() && (format == "tif" || format == "tiff")
        && !setPixelSize(buffer, pixelSize))
        return {false, false, QStringLiteral("the pixel size cannot be written")};

    AtomicFileWriter file(LocalFileName::path(fileName), existing);
    if (!file.open() || !file.append(encoded.constData(), std::size_t(encoded.size())))
        return resultOf(AtomicFileWriter::Outcome::Failed, file);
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
