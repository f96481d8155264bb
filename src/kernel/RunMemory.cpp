#include "kernel/RunMemory.h"

#include <algorithm>

std::uint64_t RunMemory::tableBytesPerPixel(int numberOfClasses)
{
    return 2 * std::uint64_t(std::max(numberOfClasses, 1)) + 2;
}

std::uint64_t RunMemory::runBytesPerPixel(int numberOfClasses)
{
    // One byte for the input image and one for the output image.
    return tableBytesPerPixel(numberOfClasses) + 2;
}
