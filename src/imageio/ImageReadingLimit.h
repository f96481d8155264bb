#pragma once

// How large an image the Qt image readers may allocate: the size budget of
// the process (ImageSizeBudget), the same rule by which ImageFileReader
// refuses a file from its header. Qt's default of 128 MB would keep out a
// 12000 x 12000 8-bit micrograph. Both executables install the limit at
// start-up, before they read any image; it holds for readers whose format
// tells no size before decoding.
class ImageReadingLimit final
{
public:
    ImageReadingLimit() = delete;

    // Sets QImageReader's allocation limit for the whole process to the
    // budget of this process, in megabytes.
    static void install();
};
