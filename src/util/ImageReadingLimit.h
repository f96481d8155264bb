#pragma once

// How large an image the Qt image readers may allocate. Qt refuses any image
// over 128 MB by default, which keeps out a 12000 x 12000 8-bit micrograph
// (137 MB). Both executables install a higher limit at start-up, before they
// read any image. A file whose header claims more than the limit is still
// refused by the reader before it allocates the image.
class ImageReadingLimit final
{
public:
    ImageReadingLimit() = delete;

    // The limit in megabytes: a 32768 x 32768 8-bit image, a 16384 x 16384
    // colour image read as 32 bits per pixel.
    static constexpr int Megabytes = 1024;

    // Sets QImageReader's allocation limit to Megabytes for the whole process.
    static void install();
};
