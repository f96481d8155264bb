/*
 * Turns Page descriptions into TIFF files through libtiff and reads the resolution and description
 * tags of one page back. write() passes each page in turn to writePage(), which sets the tags,
 * checks the size of the samples and stores them as tiles or strips before it ends the directory.
 * The tags come first because libtiff refuses to change the layout once image data has been
 * written.
 */
#include "support/LibtiffWriter.h"

#include <QFile>

#include <tiffio.h>

#include <algorithm>
#include <vector>

namespace LibtiffWriter {

namespace {

constexpr int TileSide = 16;
constexpr int RowsPerStrip = 5;

// Fills the three 16-bit channels by unrelated rules, so that showing bare indices cannot pass for
// a lookup. With 4 bits, index 1 gets red 14 * 65535 / 15 = 61166, green 5 * 65535 / 15 = 21845
// and blue 65535. bits must be at least 1, as entries - 1 is the divisor.
void setColourMap(TIFF* tiff, int bits)
{
    const int entries = 1 << bits;
    std::vector<uint16_t> red(entries), green(entries), blue(entries);
    for (int i = 0; i < entries; ++i) {
        red[i] = uint16_t((entries - 1 - i) * 65535 / (entries - 1));
        green[i] = uint16_t((i * 37 % entries) * 65535 / (entries - 1));
        blue[i] = uint16_t(i % 2 ? 65535 : 0);
    }
    TIFFSetField(tiff, TIFFTAG_COLORMAP, red.data(), green.data(), blue.data());
}

bool writeTiles(TIFF* tiff, const Page& page, qsizetype rowBytes, int bitsPerPixel)
{
    TIFFSetField(tiff, TIFFTAG_TILEWIDTH, TileSide);
    TIFFSetField(tiff, TIFFTAG_TILELENGTH, TileSide);
    const qsizetype tileRowBytes = (qsizetype(TileSide) * bitsPerPixel + 7) / 8;
    std::vector<char> tile(size_t(tileRowBytes * TileSide));
    for (int y0 = 0; y0 < page.height; y0 += TileSide) {
        for (int x0 = 0; x0 < page.width; x0 += TileSide) {
            // The buffer serves every tile, so it is cleared first: tiles over the right or bottom
            // edge keep zero padding instead of the last tile's bytes.
            std::fill(tile.begin(), tile.end(), 0);
            // This division is exact, because x0 is a multiple of 16: even at 1 bit per pixel a
            // tile starts on a whole byte.
            const qsizetype start = qsizetype(x0) * bitsPerPixel / 8;
            // At the right edge only the rest of the row is copied. A 20 pixel wide 8-bit page has
            // 4 bytes left for its second tile.
            const qsizetype bytes = std::min(tileRowBytes, rowBytes - start);
            for (int y = 0; y < TileSide && y0 + y < page.height; ++y)
                std::copy_n(page.samples.constData() + (y0 + y) * rowBytes + start, bytes,
                            tile.data() + y * tileRowBytes);
            if (TIFFWriteTile(tiff, tile.data(), uint32_t(x0), uint32_t(y0), 0, 0) < 0)
                return false;
        }
    }
    return true;
}

bool writePage(TIFF* tiff, const Page& page)
{
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, uint32_t(page.width));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, uint32_t(page.height));
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, page.bitsPerSample);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, page.samplesPerPixel);
    TIFFSetField(tiff, TIFFTAG_SAMPLEFORMAT, page.sampleFormat);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, page.photometric);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, page.compression);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    if (page.extraSample != 0) {
        const uint16_t extra[1] = {page.extraSample};
        TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, extra);
    }
    if (page.photometric == PHOTOMETRIC_PALETTE)
        setColourMap(tiff, page.bitsPerSample);
    if (page.xResolution > 0.0f) {
        TIFFSetField(tiff, TIFFTAG_XRESOLUTION, page.xResolution);
        TIFFSetField(tiff, TIFFTAG_YRESOLUTION, page.yResolution);
        TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, page.resolutionUnit);
    }
    if (!page.description.isEmpty())
        TIFFSetField(tiff, TIFFTAG_IMAGEDESCRIPTION, page.description.constData());

    const int bitsPerPixel = page.bitsPerSample * page.samplesPerPixel;
    const qsizetype rowBytes = (qsizetype(page.width) * bitsPerPixel + 7) / 8;
    // Both writers index samples by rowBytes, so a buffer of any other size is refused before it
    // is read. A 1-bit row of 10 pixels takes 2 bytes.
    if (page.samples.size() != rowBytes * page.height)
        return false;
    if (page.tiled) {
        if (!writeTiles(tiff, page, rowBytes, bitsPerPixel))
            return false;
    } else {
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, RowsPerStrip);
        std::vector<char> row(static_cast<size_t>(rowBytes));
        for (int y = 0; y < page.height; ++y) {
            // libtiff may encode the row in place, so it gets a copy.
            std::copy_n(page.samples.constData() + y * rowBytes, rowBytes, row.data());
            if (TIFFWriteScanline(tiff, row.data(), uint32_t(y), 0) < 0)
                return false;
        }
    }
    // Ends this page and starts an empty directory, so the next page sets all its tags anew.
    return TIFFWriteDirectory(tiff) != 0;
}

} // namespace

bool write(const QString& path, const QByteArray& mode, const QList<Page>& pages)
{
    TIFF* tiff = TIFFOpen(QFile::encodeName(path).constData(), mode.constData());
    if (!tiff)
        return false;
    bool written = true;
    // After the first failure the remaining pages are skipped, but the file is still closed.
    for (const Page& page : pages)
        written = written && writePage(tiff, page);
    TIFFClose(tiff);
    return written;
}

Resolution readResolution(const QString& path, int page)
{
    Resolution resolution;
    TIFF* tiff = TIFFOpen(QFile::encodeName(path).constData(), "r");
    if (!tiff)
        return resolution;
    if (TIFFSetDirectory(tiff, tdir_t(page))) {
        resolution.found = true;
        TIFFGetField(tiff, TIFFTAG_XRESOLUTION, &resolution.x);
        TIFFGetField(tiff, TIFFTAG_YRESOLUTION, &resolution.y);
        uint16_t unit = 0;
        if (TIFFGetFieldDefaulted(tiff, TIFFTAG_RESOLUTIONUNIT, &unit))
            resolution.unit = unit;
        const char* description = nullptr;
        // The text belongs to libtiff; assigning it to the QByteArray copies it before the handle
        // is closed.
        if (TIFFGetField(tiff, TIFFTAG_IMAGEDESCRIPTION, &description) && description)
            resolution.description = description;
    }
    TIFFClose(tiff);
    return resolution;
}

} // namespace LibtiffWriter
