/*
 * Manages a pixel buffer along with its size and a flag that decides who frees it. Releases go
 * through releaseOwnedBuffer(), which leaves the pointer as it was, so a caller that keeps the
 * object must overwrite it at once. The copying, same-size and factory methods all obtain their
 * memory from allocateImageBuffer().
 */
#include "image/NorvImage.h"

#include <cstring>

NorvImage::NorvImage()
    : ImagePixelWidth(-1),
      ImagePixelHeight(-1),
      ManageMemory(false),
      ImageBuffer(nullptr)
{
}

NorvImage::~NorvImage()
{
    releaseOwnedBuffer();
}

std::int64_t NorvImage::getTotalPixels() const
{
    // Both factors are widened before multiplying: 50000 x 50000 is 2500000000, more than a 32-bit
    // int holds.
    return std::int64_t(ImagePixelWidth) * std::int64_t(ImagePixelHeight);
}

int NorvImage::fillImageBuffer(unsigned char value)
{
    if (!ImageBuffer)
        return -1;
    // A negative size (a buffer set on a default image) covers no bytes.
    if (ImagePixelWidth > 0 && ImagePixelHeight > 0)
        std::memset(ImageBuffer, value, std::size_t(getTotalPixels()));
    return 1;
}

void NorvImage::deallocateImageBuffer()
{
    releaseOwnedBuffer();
    ImageBuffer = nullptr;
}

void NorvImage::setImageBuffer(unsigned char* buffer, bool manageMemory)
{
    // Passing the current pointer again frees nothing and changes only the flag, which is how
    // ownership can be taken or given up in place.
    if (ImageBuffer != buffer)
        releaseOwnedBuffer();
    ImageBuffer = buffer;
    ManageMemory = manageMemory;
}

unsigned char* NorvImage::allocateImageBuffer(int width, int height, bool manageMemory)
{
    // Drop the old buffer before allocating, so that a failed allocation
    // leaves no pointer to released memory behind.
    deallocateImageBuffer();
    ImageBuffer = new unsigned char[std::size_t(width) * std::size_t(height)];
    // Flag and size are stored only once the allocation has succeeded; if it throws, they keep
    // their previous values beside a null buffer.
    ManageMemory = manageMemory;
    ImagePixelWidth = width;
    ImagePixelHeight = height;
    return ImageBuffer;
}

unsigned char* NorvImage::allocateSameSizeImage(QSharedPointer<NorvImage> other)
{
    return allocateImageBuffer(other->getImagePixelWidth(), other->getImagePixelHeight(), true);
}

int NorvImage::initializeImageWithSourceData(int width, int height, const unsigned char* source)
{
    // An owned old buffer is released here, before the copy, so source must not point into it.
    allocateImageBuffer(width, height, true);
    std::memcpy(ImageBuffer, source, std::size_t(width) * std::size_t(height));
    return 1;
}

void NorvImage::setImagePixelSize(QSharedPointer<NorvImage> other)
{
    setImagePixelSize(other->getImagePixelWidth(), other->getImagePixelHeight());
}

void NorvImage::setImagePixelSize(int width, int height)
{
    ImagePixelWidth = width;
    ImagePixelHeight = height;
}

QSharedPointer<NorvImage> NorvImage::NewFromSourceMosaic(QSharedPointer<NorvImage> source,
                                                         bool allocateBuffer)
{
    QSharedPointer<NorvImage> image(new NorvImage);
    // Tested before source, so a null source still yields a default image when no buffer is
    // wanted.
    if (!allocateBuffer)
        return image;
    if (!source)
        return {};
    // When source does not own its buffer, neither does the new image, and its destructor leaves
    // the new memory to the caller.
    image->allocateImageBuffer(source->getImagePixelWidth(), source->getImagePixelHeight(),
                               source->ManageMemory);
    if (!image->getImageBuffer())
        return {};
    return image;
}

void NorvImage::printSelf(std::ostream& out) const
{
    out << "NorvImage Properties" << std::endl;
    out << "  ImagePixelSize:         " << ImagePixelWidth << " x " << ImagePixelHeight
        << std::endl;
    out << "  ManageMemory:           " << ManageMemory << std::endl;
    out << "  ImageBuffer:            ";
    // Without a buffer there is no first byte to show; the label stands alone.
    if (ImageBuffer)
        out << static_cast<char>(ImageBuffer[0]);
    out << std::endl;
}

void NorvImage::releaseOwnedBuffer()
{
    if (ImageBuffer && ManageMemory)
        delete[] ImageBuffer;
}
