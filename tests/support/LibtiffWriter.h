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
    // Pixels per resolution unit (1 none, 2 inch, 3 centimetre); no
    // resolution tags when xResolution is 0. The image description, when
    // not empty.
    float xResolution = 0.0f;
    float yResolution = 0.0f;
    quint16 resolutionUnit = 2;
    QByteArray description;
    // The samples row by row, each row packed to whole bytes, multi-byte
    // samples in this machine's byte order.
    QByteArray samples;
};

// mode: "w" little-endian, "wb" big-endian, "w8" BigTIFF. A palette page
// gets a colour map whose colours have nothing to do with the indices.
bool write(const QString& path, const QByteArray& mode, const QList<Page>& pages);

// The resolution tags and the image description of one page of a TIFF file
// as libtiff reads them; found false when the file or the page cannot be
// read. A tag that is absent reads as 0 (the unit as libtiff's default).
struct Resolution
{
    bool found = false;
    float x = 0.0f;
    float y = 0.0f;
    int unit = 0;
    QByteArray description;
};
Resolution readResolution(const QString& path, int page = 0);

} // namespace LibtiffWriter
