#pragma once

#include "image/NorvImage.h"

#include <QByteArray>
#include <QSharedPointer>

// Small synthetic NorvImage fixtures.
namespace TestImages {

// An owned image with many gray levels and no zero pixel.
QSharedPointer<NorvImage> grayImage(int width, int height);
// An owned copy of image's size and bytes.
QSharedPointer<NorvImage> copyOf(const QSharedPointer<NorvImage>& image);
// The image's width x height bytes; empty for a null image.
QByteArray bytesOf(const QSharedPointer<NorvImage>& image);

} // namespace TestImages
