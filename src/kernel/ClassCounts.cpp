#include "kernel/ClassCounts.h"

#include "kernel/GrayMapping.h"

#include <vector>

namespace SegmentationKernel {

ClassCounts countClasses(const unsigned char* input, const unsigned char* segmented,
                         std::size_t count, int numberOfClasses)
{
    // One pass over the pairs (result, input), then each class reads the
    // row of its own gray value.
    constexpr std::size_t Grays = ClassCounts::Grays;
    std::vector<std::int64_t> pairs(Grays * Grays);
    for (std::size_t i = 0; i < count; ++i)
        ++pairs[std::size_t(segmented[i]) * Grays + input[i]];

    ClassCounts counts;
    counts.total = std::int64_t(count);
    const int classes = numberOfClasses > 0 ? numberOfClasses : 0;
    counts.pixels.resize(std::size_t(classes));
    counts.nonZeroPixels.resize(std::size_t(classes));
    counts.grays.assign(std::size_t(classes) * Grays, 0);
    for (std::size_t gray = 0; gray < Grays; ++gray) {
        for (std::size_t g = 1; g < Grays; ++g)
            counts.nonZeroTotal += pairs[gray * Grays + g];
    }
    for (int l = 0; l < classes; ++l) {
        const std::int64_t* row = pairs.data() + std::size_t(grayOfClass(l, classes)) * Grays;
        std::int64_t* histogram = counts.grays.data() + std::size_t(l) * Grays;
        std::int64_t all = row[0];
        for (std::size_t g = 1; g < Grays; ++g) {
            histogram[g] = row[g];
            all += row[g];
        }
        counts.pixels[std::size_t(l)] = all;
        counts.nonZeroPixels[std::size_t(l)] = all - row[0];
    }
    return counts;
}

} // namespace SegmentationKernel
