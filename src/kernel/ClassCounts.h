#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// How many pixels of a segmented image each class holds, over all pixels
// and over the pixels whose input is not 0 (the pixels the class model is
// estimated from), and the input's gray values in each class.
struct ClassCounts
{
    static constexpr int Grays = 256;

    std::vector<std::int64_t> pixels; // per class
    std::vector<std::int64_t> nonZeroPixels; // per class
    std::int64_t total = 0;
    std::int64_t nonZeroTotal = 0;
    // The histogram of each class's non-zero input: grays[c x Grays + g]
    // pixels of class c have input g (g > 0; the bins of 0 stay 0). Empty
    // when the counts were not made from images (ClassFit then judges no
    // class).
    std::vector<std::int64_t> grays;

    int numberOfClasses() const { return int(pixels.size()); }
    // The histogram of class c, Grays bins; null without histograms.
    const std::int64_t* graysOf(int c) const
    {
        return grays.empty() ? nullptr : grays.data() + std::size_t(c) * std::size_t(Grays);
    }
};

namespace SegmentationKernel {

// Counts the classes of segmented, the gray label image of a finished run
// with numberOfClasses classes made from input (both count bytes). A pixel
// is counted in the class whose gray value (mapLabelsToGray) it carries; a
// pixel at any other gray value in no class.
ClassCounts countClasses(const unsigned char* input, const unsigned char* segmented,
                         std::size_t count, int numberOfClasses);

} // namespace SegmentationKernel
