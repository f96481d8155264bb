#pragma once

#include <QSharedPointer>

#include <cstdint>
#include <ostream>

// An 8-bit, single-channel raster: width, height and a row-major byte
// buffer (pixel (x, y) at y * width + x) that the image may or may not own.
// Always held through QSharedPointer<NorvImage>; a null pointer stands for a
// missing image.
//
// Size and buffer are independent: setImagePixelSize() leaves the buffer
// alone and setImageBuffer() leaves the size alone. Keeping them consistent
// is the caller's duty. Owned buffers come from array new and are released
// with array delete, only when ManageMemory is true. Allocation failure
// surfaces as std::bad_alloc; the image then holds no buffer.
class NorvImage
{
public:
    // Width and height -1, ManageMemory false, no buffer.
    NorvImage();
    // Releases the buffer when it is non-null and owned.
    virtual ~NorvImage();

    NorvImage(const NorvImage&) = delete;
    NorvImage& operator=(const NorvImage&) = delete;

    unsigned char* getImageBuffer() const { return ImageBuffer; }
    // Buffer + index; no bounds check.
    unsigned char* getPointer(unsigned long index) const { return ImageBuffer + index; }
    int getImagePixelWidth() const { return ImagePixelWidth; }
    int getImagePixelHeight() const { return ImagePixelHeight; }
    bool getManageMemory() const { return ManageMemory; }
    // Width x height; a default image gives 1 (-1 x -1).
    std::int64_t getTotalPixels() const;

    // Sets every one of the width x height bytes to value and returns 1.
    // With no buffer it writes nothing and returns -1.
    int fillImageBuffer(unsigned char value);
    // Releases the buffer if owned; the pointer becomes null in every case.
    // Size and ManageMemory are unchanged.
    void deallocateImageBuffer();
    // Releases the current buffer if it is owned and not the same pointer,
    // then stores buffer and manageMemory. The size is unchanged.
    void setImageBuffer(unsigned char* buffer, bool manageMemory);
    // Releases the current buffer if owned, allocates width x height
    // uninitialised bytes and stores buffer, flag and size. Returns the
    // new buffer.
    unsigned char* allocateImageBuffer(int width, int height, bool manageMemory);
    // allocateImageBuffer() with other's size and manageMemory true.
    unsigned char* allocateSameSizeImage(QSharedPointer<NorvImage> other);
    // Replaces the buffer by an owned copy of width x height bytes of
    // source and stores the size. Returns 1.
    int initializeImageWithSourceData(int width, int height, const unsigned char* source);
    // Copies other's width and height; the buffer is untouched.
    void setImagePixelSize(QSharedPointer<NorvImage> other);
    // Sets width and height; the buffer is untouched.
    void setImagePixelSize(int width, int height);

    // A new image of source's size with an uninitialised buffer whose
    // ownership flag is source's (allocateBuffer true), or a default image
    // with no buffer (allocateBuffer false). Null when no buffer could be
    // had or source is null.
    static QSharedPointer<NorvImage> NewFromSourceMosaic(QSharedPointer<NorvImage> source,
                                                         bool allocateBuffer);

    // Four lines: the title, the size ("3 x 2"), ManageMemory as a stream
    // bool and the first byte of the buffer as one character. With no buffer
    // the last line holds its label only.
    void printSelf(std::ostream& out) const;
    const char* getNameOfClass() const { return "NorvImage"; }

private:
    void releaseOwnedBuffer();

    int ImagePixelWidth;
    int ImagePixelHeight;
    bool ManageMemory;
    unsigned char* ImageBuffer;
};
