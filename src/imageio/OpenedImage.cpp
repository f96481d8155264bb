#include "imageio/OpenedImage.h"

#include "imageio/GrayImageConversion.h"
#include "imageio/ImageFileReader.h"
#include "imageio/InputImageReader.h"

#include <cstring>

namespace {

// The 16-bit gray samples of a high-depth image, as the mapping read them;
// null when there is no memory for them.
QImage rawGrayOf(const QImage& decoded)
{
    // A gray image already holds them: shared, not copied.
    if (decoded.format() == QImage::Format_Grayscale16)
        return decoded;
    QImage raw(decoded.size(), QImage::Format_Grayscale16);
    if (raw.isNull())
        return raw;
    const std::size_t rowBytes = std::size_t(decoded.width()) * sizeof(std::uint16_t);
    GrayImageConversion::forEachGrayRow(decoded, [&raw, rowBytes](const std::uint16_t* row, int y) {
        std::memcpy(raw.scanLine(y), row, rowBytes);
    });
    return raw;
}

} // namespace

OpenedImage OpenedImage::openInput(const QString& path, const RangeMapping::Mode& mode,
                                   const ImageSizeBudget& budget)
{
    InputImageReader reader(path, mode, budget);
    return readInput(reader, 0);
}

OpenedImage OpenedImage::openInput(QIODevice* device, const QString& name,
                                   const RangeMapping::Mode& mode, const ImageSizeBudget& budget)
{
    InputImageReader reader(device, name, mode, budget);
    return readInput(reader, 0);
}

OpenedImage OpenedImage::readInput(InputImageReader& reader, int page)
{
    OpenedImage opened;
    opened.m_Gray = reader.readGray(page);
    if (!opened.m_Gray)
        return failure(reader.reason());
    QImage image = reader.decodedImage();
    // A high-depth image shows as the bytes it was mapped to: Qt would show
    // a 12-bit image almost black.
    if (GrayImageConversion::isHighDepth(image)) {
        opened.m_RawGray = rawGrayOf(image);
        image = GrayImageConversion::toDisplayImage(*opened.m_Gray);
    } else {
        GrayImageConversion::applyGrayRamp(image);
    }
    if (image.isNull())
        return failure(QStringLiteral("not enough memory to show the image"));
    opened.m_Shown = image;
    opened.m_MappingText = reader.mappingText();
    opened.m_PixelSize = reader.file().pixelSize(page);
    opened.m_Range = reader.mapping();
    return opened;
}

OpenedImage OpenedImage::openSegmented(const QString& path, const ImageSizeBudget& budget)
{
    ImageFileReader reader(path, budget);
    OpenedImage opened;
    opened.m_Shown = reader.read();
    if (opened.m_Shown.isNull())
        return failure(reader.reason());
    opened.m_Gray = opened.grayCopy();
    if (!opened.m_Gray)
        opened.m_Reason = QStringLiteral("not enough memory to convert the image to gray");
    return opened;
}

QSharedPointer<NorvImage> OpenedImage::grayCopy() const
{
    return GrayImageConversion::toNorvImage(m_Shown);
}

OpenedImage OpenedImage::failure(const QString& reason)
{
    OpenedImage failed;
    failed.m_Reason = reason;
    return failed;
}
