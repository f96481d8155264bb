#pragma once

#include "image/NorvImage.h"
#include "kernel/RangeMapping.h"

#include <QImage>
#include <QList>
#include <QSharedPointer>

#include <cstdint>
#include <functional>

// The conversions between Qt images and gray NorvImages, shared by the
// window and the command-line tool so that both see the same bytes.
class GrayImageConversion final
{
public:
    GrayImageConversion() = delete;

    // 256 opaque grays: entry i is qRgb(i, i, i).
    static QList<QRgb> grayRamp();

    // Gives a freshly loaded image of a format with a colour table (8-bit
    // palette, 1-bit) the gray ramp as its colour table: it then reads back
    // as its raw indices, whatever its palette was, and a 1-bit image as 0
    // and 1. Other formats have no colour table to change and are left as
    // they are (setting one would copy their pixels).
    static void applyGrayRamp(QImage& image);

    // A new owned NorvImage of image's size whose byte (x, y) is
    // qGray(image.pixel(x, y)); alpha is ignored. Null when image is null or
    // the buffer cannot be allocated.
    static QSharedPointer<NorvImage> toNorvImage(const QImage& image);

    // The same result as toNorvImage(), one pixel() call per pixel. The
    // general path for formats without a faster one.
    static QSharedPointer<NorvImage> toNorvImagePixelByPixel(const QImage& image);

    // What an opened input image becomes: the gray ramp, then toNorvImage().
    static QSharedPointer<NorvImage> fromLoadedImage(QImage image);

    // True for the formats that hold more than 8 bits per sample: 16-bit
    // gray, and 16-bit colour with or without alpha.
    static bool isHighDepth(const QImage& image);

    // Calls row(samples, y) for each row y of a high-depth image with its
    // width gray samples at 16 bits: a gray image's own samples, and for
    // colour (11 R + 16 G + 5 B) / 32 of the 16-bit components (integer
    // division, alpha ignored, premultiplied colour unpremultiplied first).
    static void forEachGrayRow(const QImage& image,
                               const std::function<void(const std::uint16_t*, int)>& row);

    // What an opened input image becomes under mapping: a high-depth image
    // under a window mapping gets the window's bytes of its 16-bit gray
    // samples; every other image, and the raw mapping, the bytes of
    // fromLoadedImage(), which for 16-bit gray are round(v / 257). An 8-bit
    // gray image whose rows lie back to back gives its own bytes instead of
    // a copy: the NorvImage keeps the image, and its buffer, shared with
    // the image's other copies, is only ever read (it is an input).
    static QSharedPointer<NorvImage> fromLoadedImage(const QImage& image,
                                                     const RangeMapping& mapping);

    // An 8-bit indexed image with the gray ramp whose index (x, y) is the
    // NorvImage's byte, so every class shows at its own gray value. Null
    // when image has no buffer or the QImage cannot be allocated.
    static QImage toDisplayImage(const NorvImage& image);
    // The same of width x height bytes, row-major.
    static QImage toDisplayImage(const unsigned char* buffer, int width, int height);
    // The same over the width x height bytes themselves, without a copy:
    // valid, with every copy of it, only while the bytes are. Null when
    // there are none.
    static QImage displayView(const unsigned char* pixels, int width, int height);
};
