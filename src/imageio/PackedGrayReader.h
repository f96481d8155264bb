#pragma once

#include "imageio/TiffDirectoryReader.h"

#include <QImage>
#include <QString>

class QIODevice;

// Decodes the TIFF pages that Qt's TIFF reader cannot: one unsigned gray
// sample of 9 to 15 bits per pixel, packed without padding but at the end
// of each row, in strips or tiles, in any compression libtiff decodes. The
// result is a 16-bit gray image holding the samples as they are (a 12-bit
// page gives 0..4095), which the range mapping then maps like any other
// image of more than 8 bits.
class PackedGrayReader final
{
public:
    PackedGrayReader() = delete;

    // True for the pages this class decodes (black-is-zero gray, 9 to 15
    // bits, unsigned).
    static bool handles(const TiffDirectoryReader::Page& page);

    // Decodes the first page of the TIFF file on device, open for reading
    // and seekable. A null image on failure, with reason set to libtiff's
    // account of it.
    static QImage read(QIODevice* device, QString* reason);
};
