#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// Writes TIFF files through libtiff, in the variants that instruments and
// other programs write: either byte order, BigTIFF, each compression, strips
// or 16 x 16 tiles, palette, 1-bit, RGB, extra alpha, 16- and 32-bit and
// floating-point samples, several pages.
namespace LibtiffWriter {

struct Page
{
    int width = 0;
    int height = 0;
    quint16 bitsPerSample = 8;
    quint16 samplesPerPixel = 1;
    quint16 sampleFormat = 1;
    quint16 photometric = 1;
    quint16 compression = 1;
    // The type of the one extra sample (alpha) when samplesPerPixel counts
    // one; 0 for none.
    quint16 extraSample = 0;
    bool tiled = false;
    // The samples row by row, each row packed to whole bytes, multi-byte
    // samples in this machine's byte order.
    QByteArray samples;
};

// mode: "w" little-endian, "wb" big-endian, "w8" BigTIFF. A palette page
// gets a colour map whose colours have nothing to do with the indices.
bool write(const QString& path, const QByteArray& mode, const QList<Page>& pages);

} // namespace LibtiffWriter
