/*
 * Turns Qt images into tightly packed 8-bit gray buffers held by NorvImage, and such buffers back
 * into indexed images for display. Loaded images come in through the fromLoadedImage overloads,
 * which share the pixels, map 16-bit rows through a window, or set the gray ramp and convert.
 * Conversion first tries a loop over scan lines for the common formats and falls back to one
 * pixel() call per pixel, so both routes must give equal bytes. Null images and failed allocations
 * come back as null pointers or null images, which callers have to test.
 */
#include "imageio/GrayImageConversion.h"

#include <QRgba64>

#include <array>
#include <cstring>
#include <new>
#include <vector>

namespace {

QSharedPointer<NorvImage> allocateGray(const QImage& image)
{
    if (image.isNull())
        return {};
    try {
        QSharedPointer<NorvImage> gray(new NorvImage);
        if (!gray->allocateImageBuffer(image.width(), image.height(), true))
            return {};
        return gray;
    } catch (const std::bad_alloc&) {
        return {};
    }
}

// qGray of every palette entry; indices past the table read as 0, as
// QImage::pixel() gives them.
std::array<unsigned char, 256> paletteGrays(const QImage& image)
{
    std::array<unsigned char, 256> grays{};
    const QList<QRgb> table = image.colorTable();
    // A palette longer than 256 entries is cut off here, since the array has no room for more and
    // a byte index cannot reach further.
    for (qsizetype i = 0; i < table.size() && i < 256; ++i)
        grays[std::size_t(i)] = static_cast<unsigned char>(qGray(table[i]));
    return grays;
}

// Scan-line conversion of the common formats; false for the others.
bool convertScanLines(const QImage& image, unsigned char* out)
{
    const int width = image.width();
    const int height = image.height();
    switch (image.format()) {
    case QImage::Format_Indexed8: {
        const std::array<unsigned char, 256> grays = paletteGrays(image);
        for (int y = 0; y < height; ++y) {
            const uchar* line = image.constScanLine(y);
            for (int x = 0; x < width; ++x)
                out[x] = grays[line[x]];
            out += width;
        }
        return true;
    }
    case QImage::Format_Grayscale8:
        for (int y = 0; y < height; ++y) {
            // Rows are copied one at a time because Qt normally pads scan lines to a multiple of 4
            // bytes (a width of 5 takes 8), while the output has no padding. A plain copy suffices
            // because the qGray weights 11, 16 and 5 add up to 32, so an equal triple g gives g
            // again.
            std::memcpy(out, image.constScanLine(y), std::size_t(width));
            out += width;
        }
        return true;
    case QImage::Format_Grayscale16:
        for (int y = 0; y < height; ++y) {
            // The narrowing rounds to the nearest multiple of 257: a sample of 128 becomes 0 and
            // 129 becomes 1.
            const auto* line = reinterpret_cast<const quint16*>(image.constScanLine(y));
            // The same narrowing to 8 bits that QImage::pixel() applies.
            for (int x = 0; x < width; ++x)
                out[x] = static_cast<unsigned char>(
                    qGray(qRgba64(line[x], line[x], line[x], 0xffff).toArgb32()));
            out += width;
        }
        return true;
    // Both formats store plain QRgb words. Premultiplied colour must not join this case: its
    // components are scaled by alpha, which pixel() undoes in the fallback.
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
        for (int y = 0; y < height; ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            for (int x = 0; x < width; ++x)
                out[x] = static_cast<unsigned char>(qGray(line[x]));
            out += width;
        }
        return true;
    case QImage::Format_RGB888:
        for (int y = 0; y < height; ++y) {
            const uchar* line = image.constScanLine(y);
            for (int x = 0; x < width; ++x)
                out[x] = static_cast<unsigned char>(
                    qGray(line[3 * x], line[3 * x + 1], line[3 * x + 2]));
            out += width;
        }
        return true;
    // Nothing has been written to out at this point, so the caller can still fill the whole buffer
    // another way.
    default:
        return false;
    }
}

// The offset is computed in size_t because y * width can pass the range of int: 50000 x 50000 is
// 2.5 billion.
void convertPixelByPixel(const QImage& image, unsigned char* out)
{
    const int width = image.width();
    const int height = image.height();
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            out[std::size_t(y) * std::size_t(width) + std::size_t(x)] = static_cast<unsigned char>(
                qGray(image.pixel(x, y)));
}

} // namespace

QList<QRgb> GrayImageConversion::grayRamp()
{
    QList<QRgb> ramp;
    ramp.reserve(256);
    for (int i = 0; i < 256; ++i)
        ramp.append(qRgb(i, i, i));
    return ramp;
}

void GrayImageConversion::applyGrayRamp(QImage& image)
{
    switch (image.format()) {
    case QImage::Format_Indexed8:
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB:
        // Only the table changes, not the stored indices. An index i then reads as the gray (i, i,
        // i), which qGray turns back into i.
        image.setColorTable(grayRamp());
        break;
    default:
        break;
    }
}

QSharedPointer<NorvImage> GrayImageConversion::toNorvImage(const QImage& image)
{
    QSharedPointer<NorvImage> gray = allocateGray(image);
    if (gray && !convertScanLines(image, gray->getImageBuffer()))
        convertPixelByPixel(image, gray->getImageBuffer());
    return gray;
}

// Bypasses the scan-line loops even for formats they handle, which makes it the reference that a
// new case in convertScanLines has to match byte for byte.
QSharedPointer<NorvImage> GrayImageConversion::toNorvImagePixelByPixel(const QImage& image)
{
    QSharedPointer<NorvImage> gray = allocateGray(image);
    if (gray)
        convertPixelByPixel(image, gray->getImageBuffer());
    return gray;
}

// The image is taken by value, so changing its colour table leaves the caller's image with its own
// palette.
QSharedPointer<NorvImage> GrayImageConversion::fromLoadedImage(QImage image)
{
    applyGrayRamp(image);
    return toNorvImage(image);
}

// Apart from Grayscale16, forEachGrayRow reads every format accepted here as QRgba64 pixels, so a
// format with another layout needs its own branch there.
bool GrayImageConversion::isHighDepth(const QImage& image)
{
    switch (image.format()) {
    case QImage::Format_Grayscale16:
    case QImage::Format_RGBX64:
    case QImage::Format_RGBA64:
    case QImage::Format_RGBA64_Premultiplied:
        return true;
    default:
        return false;
    }
}

void GrayImageConversion::forEachGrayRow(const QImage& image,
                                         const std::function<void(const std::uint16_t*, int)>& row)
{
    const int width = image.width();
    const int height = image.height();
    // These rows point straight into the image, without a copy.
    if (image.format() == QImage::Format_Grayscale16) {
        for (int y = 0; y < height; ++y)
            row(reinterpret_cast<const std::uint16_t*>(image.constScanLine(y)), y);
        return;
    }
    if (!isHighDepth(image))
        return;
    const bool premultiplied = image.format() == QImage::Format_RGBA64_Premultiplied;
    // One buffer serves all colour rows and is overwritten by the next, so a callback that needs
    // samples after it returns must copy them.
    std::vector<std::uint16_t> gray(std::size_t(width) + 1);
    for (int y = 0; y < height; ++y) {
        const auto* line = reinterpret_cast<const QRgba64*>(image.constScanLine(y));
        // The weighted sum is at most 32 x 65535 = 2097120, which fits 32 bits, and white stays
        // 65535 after the division.
        for (int x = 0; x < width; ++x) {
            const QRgba64 pixel = premultiplied ? line[x].unpremultiplied() : line[x];
            gray[std::size_t(x)] = std::uint16_t(
                (11u * pixel.red() + 16u * pixel.green() + 5u * pixel.blue()) / 32u);
        }
        row(gray.data(), y);
    }
}

QSharedPointer<NorvImage> GrayImageConversion::fromLoadedImage(const QImage& image,
                                                               const RangeMapping& mapping)
{
    // A width of 640 can qualify, but 641 is normally padded to 644 bytes per line and takes the
    // copying path below.
    if (image.format() == QImage::Format_Grayscale8 && image.bytesPerLine() == image.width()) {
        // An input image of a large micrograph would otherwise be held
        // twice, and copying it is a serial step of every run.
        try {
            // The deleter's captured copy of the image keeps the pixel buffer alive as long as the
            // NorvImage. Without it the pointer set below would dangle once the caller's images
            // are gone.
            QSharedPointer<NorvImage> gray(new NorvImage, [image](NorvImage* own) { delete own; });
            gray->setImageBuffer(const_cast<uchar*>(image.constBits()), false);
            gray->setImagePixelSize(image.width(), image.height());
            return gray;
        } catch (const std::bad_alloc&) {
            return {};
        }
    }
    // The window needs the 16-bit samples, so it is applied before any narrowing to 8 bits.
    if (mapping.kind() != RangeMapping::Kind::Window || !isHighDepth(image))
        return fromLoadedImage(image);
    QSharedPointer<NorvImage> gray = allocateGray(image);
    if (!gray)
        return gray;
    unsigned char* out = gray->getImageBuffer();
    const std::size_t width = std::size_t(image.width());
    forEachGrayRow(image, [&](const std::uint16_t* samples, int y) {
        mapping.map(samples, out + std::size_t(y) * width, width);
    });
    return gray;
}

QImage GrayImageConversion::toDisplayImage(const NorvImage& image)
{
    return toDisplayImage(image.getImageBuffer(), image.getImagePixelWidth(),
                          image.getImagePixelHeight());
}

QImage GrayImageConversion::displayView(const unsigned char* pixels, int width, int height)
{
    // The row length is passed to QImage explicitly as width, because Qt would otherwise assume
    // rows padded to 4 bytes and skew the picture for widths such as 5.
    if (!pixels || width < 1 || height < 1)
        return {};
    // Over bytes of the caller's, a colour table costs no copy.
    QImage display(pixels, width, height, qsizetype(width), QImage::Format_Indexed8);
    display.setColorTable(grayRamp());
    return display;
}

QImage GrayImageConversion::toDisplayImage(const unsigned char* buffer, int width, int height)
{
    if (!buffer || width < 1 || height < 1)
        return {};
    // QImage reports a failed allocation as a null image, not an exception.
    QImage display(width, height, QImage::Format_Indexed8);
    if (display.isNull())
        return {};
    display.setColorTable(grayRamp());
    // The display image owns its padded rows, so each packed source row is copied to its own scan
    // line, and the result may outlive buffer.
    for (int y = 0; y < height; ++y)
        std::memcpy(display.scanLine(y), buffer + std::size_t(y) * std::size_t(width),
                    std::size_t(width));
    return display;
}
