/*
 * Takes two histograms of the segmented image in one pass, over all pixels and over those with
 * non-zero input, and then gives each class the bin of its gray value, so the cost per pixel does
 * not grow with the number of classes.
 */
#include "kernel/ClassCounts.h"

#include "kernel/GrayMapping.h"

#include <array>

namespace SegmentationKernel {

ClassCounts countClasses(const unsigned char* input, const unsigned char* segmented,
                         std::size_t count, int numberOfClasses)
{
    // One pass by gray value, then each class reads its own gray's bins.
    std::array<std::int64_t, 256> all{};
    std::array<std::int64_t, 256> nonZero{};
    std::int64_t nonZeroTotal = 0;
    for (std::size_t i = 0; i < count; ++i) {
        ++all[segmented[i]];
        if (input[i] != 0) {
            ++nonZero[segmented[i]];
            ++nonZeroTotal;
        }
    }

    ClassCounts counts;
    counts.total = std::int64_t(count);
    counts.nonZeroTotal = nonZeroTotal;
    // A negative number of classes is taken as 0, since the cast to std::size_t would turn it into
    // a huge size. Both tables are then empty, but the totals still hold.
    const int classes = numberOfClasses > 0 ? numberOfClasses : 0;
    counts.pixels.resize(std::size_t(classes));
    counts.nonZeroPixels.resize(std::size_t(classes));
    for (int l = 0; l < classes; ++l) {
        const std::size_t gray = std::size_t(grayOfClass(l, classes));
        counts.pixels[std::size_t(l)] = all[gray];
        counts.nonZeroPixels[std::size_t(l)] = nonZero[gray];
    }
    return counts;
}

} // namespace SegmentationKernel
