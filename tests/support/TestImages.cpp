/*
 * Builds, copies and reads out NorvImage pixels for comparison in tests.
 */
#include "support/TestImages.h"

namespace TestImages {

QSharedPointer<NorvImage> grayImage(int width, int height)
{
    QSharedPointer<NorvImage> image(new NorvImage);
    unsigned char* buffer = image->allocateImageBuffer(width, height, true);
    // The remainder is 0 to 249, so values run from 1 to 250. At width 10, pixel 10 gives 310 + 7
    // = 317, remainder 67, value 68.
    for (int i = 0; i < width * height; ++i)
        buffer[i] = static_cast<unsigned char>(1 + (i * 31 + i / width * 7) % 250);
    return image;
}

QSharedPointer<NorvImage> copyOf(const QSharedPointer<NorvImage>& image)
{
    QSharedPointer<NorvImage> copy(new NorvImage);
    copy->initializeImageWithSourceData(image->getImagePixelWidth(), image->getImagePixelHeight(),
                                        image->getImageBuffer());
    return copy;
}

QByteArray bytesOf(const QSharedPointer<NorvImage>& image)
{
    if (!image)
        return QByteArray();
    // QByteArray copies here, so the result outlives the image.
    return QByteArray(reinterpret_cast<const char*>(image->getImageBuffer()),
                      qsizetype(image->getTotalPixels()));
}

} // namespace TestImages
