#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// How many pixels of a segmented image each class holds, over all pixels
// and over the pixels whose input is not 0 (the pixels the class model is
// estimated from).
struct ClassCounts
{
    std::vector<std::int64_t> pixels; // per class
    std::vector<std::int64_t> nonZeroPixels; // per class
    std::int64_t total = 0;
    std::int64_t nonZeroTotal = 0;

    int numberOfClasses() const { return int(pixels.size()); }
};

namespace SegmentationKernel {

// Counts the classes of segmented, the gray label image of a finished run
// with numberOfClasses classes made from input (both count bytes). A pixel
// is counted in the class whose gray value (mapLabelsToGray) it carries; a
// pixel at any other gray value in no class.
ClassCounts countClasses(const unsigned char* input, const unsigned char* segmented,
                         std::size_t count, int numberOfClasses);

} // namespace SegmentationKernel
