/*
 * Decodes a TIFF page whose gray samples of 9 to 15 bits are packed without gaps into a 16-bit
 * gray QImage, using libtiff. handles() says which pages qualify, and read() relies on that
 * without checking it again. read() opens the device from its start and unpacks tiles or scanlines
 * row by row. The samples keep their own values and are not stretched: 12 bits give 0..4095.
 * Errors of libtiff are fetched through TiffDirectoryReader.
 */
#include "imageio/PackedGrayReader.h"

#include "imageio/TiffDeviceClient.h"

#include <QIODevice>

#include <tiffio.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

// count samples of bits bits from in, the first in the highest bits of the
// first byte (libtiff has already put a file of the other fill order
// right).
void unpack(const std::uint8_t* in, int bits, std::uint32_t count, std::uint16_t* out)
{
    const std::uint32_t mask = (1u << bits) - 1u;
    std::uint32_t held = 0;
    int heldBits = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        // With 12 bits, the bytes AB CD EF give ABC from the first two, with 4 bits left over; EF
        // then completes DEF. At most 14 bits are left before a byte is added, so 22 bits are the
        // most that held needs. Older bits stay above them until the mask removes them.
        while (heldBits < bits) {
            held = (held << 8) | *in++;
            heldBits += 8;
        }
        heldBits -= bits;
        out[i] = std::uint16_t((held >> heldBits) & mask);
    }
}

QString libtiffReason(const QString& fallback)
{
    const QString detail = TiffDirectoryReader::takeLastError();
    return detail.isEmpty() ? fallback : detail;
}

struct TiffCloser
{
    void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};

} // namespace

bool PackedGrayReader::handles(const TiffDirectoryReader::Page& page)
{
    // Both bounds are exclusive: 10, 12 and 14 bits pass, while samples of 8 or 16 bits are not
    // packed and are turned down.
    return page.samplesPerPixel == 1 && page.bitsPerSample > 8 && page.bitsPerSample < 16
        && page.sampleFormat == SAMPLEFORMAT_UINT && page.photometric == PHOTOMETRIC_MINISBLACK;
}

QImage PackedGrayReader::read(QIODevice* device, QString* reason)
{
    TiffDirectoryReader::silenceLibtiff();
    // Drops a message left by an earlier read, which libtiffReason() would otherwise give as the
    // reason for a failure here.
    TiffDirectoryReader::takeLastError();
    if (!device->seek(0)) {
        *reason = QStringLiteral("cannot be read from its start");
        return {};
    }
    // The "m" in the mode turns off libtiff's memory mapping, so the data comes through the
    // device. The unique_ptr closes the handle on every return below.
    const std::unique_ptr<TIFF, TiffCloser> tiff(
        TiffDeviceClient::open(device, TiffDeviceClient::Access::Reading, "image", "rm", nullptr));
    if (!tiff) {
        *reason = libtiffReason(QStringLiteral("the page cannot be found"));
        return {};
    }
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint16_t bits = 0;
    TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &height);
    TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_BITSPERSAMPLE, &bits);
    QImage image(int(width), int(height), QImage::Format_Grayscale16);
    if (image.isNull()) {
        *reason = QStringLiteral("not enough memory to decode the image");
        return {};
    }
    const QString broken = QStringLiteral("the image data cannot be decoded");
    if (TIFFIsTiled(tiff.get())) {
        std::uint32_t tileWidth = 0;
        std::uint32_t tileHeight = 0;
        TIFFGetField(tiff.get(), TIFFTAG_TILEWIDTH, &tileWidth);
        TIFFGetField(tiff.get(), TIFFTAG_TILELENGTH, &tileHeight);
        const tmsize_t rowBytes = TIFFTileRowSize(tiff.get());
        // A tile height or width of 0 would keep the loops below from advancing.
        if (tileWidth == 0 || tileHeight == 0 || rowBytes <= 0) {
            *reason = libtiffReason(broken);
            return {};
        }
        std::vector<std::uint8_t> tile(std::size_t(TIFFTileSize(tiff.get())));
        std::vector<std::uint16_t> row(tileWidth);
        for (std::uint32_t top = 0; top < height; top += tileHeight) {
            for (std::uint32_t left = 0; left < width; left += tileWidth) {
                if (TIFFReadTile(tiff.get(), tile.data(), left, top, 0, 0) < 0) {
                    *reason = libtiffReason(broken);
                    return {};
                }
                // Tiles at the edges are stored in full, so the part outside the image is cut off.
                // With a width of 1000 and tiles of 256, the last tile starts at 768 and gives 232
                // columns; the loop over r drops the rows below the image in the same way.
                const std::uint32_t columns = std::min(tileWidth, width - left);
                for (std::uint32_t r = 0; r < tileHeight && top + r < height; ++r) {
                    // Each tile row starts on a whole byte, so it is unpacked by a call of its own
                    // that carries no bits over from the row before.
                    unpack(tile.data() + std::size_t(r) * std::size_t(rowBytes), bits, columns,
                           row.data());
                    auto* line = reinterpret_cast<std::uint16_t*>(image.scanLine(int(top + r)));
                    std::copy_n(row.data(), columns, line + left);
                }
            }
        }
        return image;
    }
    std::vector<std::uint8_t> line(std::size_t(TIFFScanlineSize(tiff.get())));
    // Rows are read from top to bottom because libtiff cannot jump freely between the scanlines of
    // compressed data.
    for (std::uint32_t y = 0; y < height; ++y) {
        if (TIFFReadScanline(tiff.get(), line.data(), y, 0) < 0) {
            *reason = libtiffReason(broken);
            return {};
        }
        // Unpacks straight into the image, whose row has room for width samples of 16 bits.
        unpack(line.data(), bits, width, reinterpret_cast<std::uint16_t*>(image.scanLine(int(y))));
    }
    return image;
}
