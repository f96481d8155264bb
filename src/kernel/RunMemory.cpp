/*
 * Builds per-pixel and per-voxel costs in layers: class counts, plus the label grid, plus two
 * image bytes.
 */
#include "kernel/RunMemory.h"

#include <algorithm>

namespace {

// One byte for the input image and one for the output image.
constexpr std::uint64_t ImageBytes = 2;

std::uint64_t countBytes(int numberOfClasses)
{
    // Clamped before the cast, since a negative count would wrap to a huge unsigned value.
    return 2 * std::uint64_t(std::max(numberOfClasses, 1));
}

} // namespace

std::uint64_t RunMemory::tableBytesPerPixel(int numberOfClasses)
{
    return countBytes(numberOfClasses) + 2;
}

std::uint64_t RunMemory::runBytesPerPixel(int numberOfClasses)
{
    return tableBytesPerPixel(numberOfClasses) + ImageBytes;
}

std::uint64_t RunMemory::tableBytesPerVoxel(int numberOfClasses)
{
    return countBytes(numberOfClasses) + 4;
}

std::uint64_t RunMemory::runBytesPerVoxel(int numberOfClasses)
{
    // With 3 classes: 6 + 4 + 2 = 12 bytes.
    return tableBytesPerVoxel(numberOfClasses) + ImageBytes;
}
