#include "imageio/AtomicImageWriter.h"

#include "imageio/GrayImageConversion.h"
#include "imageio/LocalFileName.h"
#include "imageio/TiffDeviceClient.h"
#include "imageio/TiffDirectoryReader.h"
#include "imageio/TiffStackWriter.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageWriter>

namespace {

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

    QByteArray encoded;
    QString error;
    if (!encode(image, format, &encoded, &error))
        return {false, false, error};
    if (isTiff(format)) {
        QBuffer buffer(&encoded);
        buffer.open(QIODevice::ReadWrite);
        if (!setPixelSize(buffer, pixelSize))
            return {false, false, QStringLiteral("the pixel size cannot be written")};
    }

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
