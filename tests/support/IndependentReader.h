#pragma once

#include <QByteArray>
#include <QList>
#include <QSize>
#include <QString>
#include <QVariantMap>

// An image file as the readers of other tools see it: TIFF through
// tifffile, other formats through Pillow, run by Debian's /usr/bin/python3
// (read_image.py), so that what Varnix writes is checked by code that is
// not its own.
namespace IndependentReader {

struct Page
{
    QSize size;
    // tifffile only.
    int photometric = -1;
    // The colour map as 8-bit colours (tifffile), or the palette (Pillow),
    // each as a QRgb (0xffRRGGBB); empty for none.
    QList<unsigned int> colours;
    // The resolution tags; 0 where a tag is absent.
    double xResolution = 0.0;
    double yResolution = 0.0;
    int resolutionUnit = 0;
    QString description;
    QByteArray pixels;
};

struct Image
{
    // False when the reader is not installed (the test skips with
    // skipReason) or could not read the file (error).
    bool read = false;
    QString skipReason;
    QString error;
    QList<Page> pages;
    bool isOme = false;
    bool isImageJ = false;
    // tifffile's imagej_metadata, and the attributes of each OME Pixels
    // element.
    QVariantMap imageJ;
    QList<QVariantMap> omeImages;
    // tifffile's first series: its shape and axes ("ZYX", ...).
    QList<int> seriesShape;
    QString seriesAxes;
    // Pillow's mode ("L", "P", ...).
    QString mode;
};

Image read(const QString& path);

} // namespace IndependentReader

// Skips the test when the reader is missing and fails it when the file
// could not be read; image is an IndependentReader::Image.
#define INDEPENDENT_READ(image)                                                                    \
    do {                                                                                           \
        if (!(image).skipReason.isEmpty())                                                         \
            QSKIP(qPrintable((image).skipReason));                                                 \
        QVERIFY2((image).read, qPrintable((image).error));                                         \
    } while (false)
