#include "kernel/ClassCounts.h"

#include "kernel/GrayMapping.h"

void GrayCensus::add(const unsigned char* input, const unsigned char* segmented, std::size_t count)
{
    // One bin per gray value and input 0 or not, in four histograms in
    // turn: consecutive pixels of one value would otherwise wait for each
    // other's increment. Blocks of 2^32 pixels keep every bin below 2^30.
    constexpr std::size_t Block = std::size_t(1) << 32;
    for (std::size_t first = 0; first < count; first += Block) {
        const std::size_t end = count - first < Block ? count : first + Block;
        std::uint32_t bins[4][512] = {};
        const auto bin = [&](std::size_t i) {
            return (unsigned(segmented[i]) << 1) | (input[i] != 0 ? 1u : 0u);
        };
        std::size_t i = first;
        for (; i + 4 <= end; i += 4) {
            ++bins[0][bin(i)];
            ++bins[1][bin(i + 1)];
            ++bins[2][bin(i + 2)];
            ++bins[3][bin(i + 3)];
        }
        for (; i < end; ++i)
            ++bins[0][bin(i)];
        for (unsigned gray = 0; gray < 256; ++gray) {
            std::int64_t zero = 0;
            std::int64_t nonZeroPixels = 0;
            for (const auto& part : bins) {
                zero += part[2 * gray];
                nonZeroPixels += part[2 * gray + 1];
            }
            all[gray] += zero + nonZeroPixels;
            nonZero[gray] += nonZeroPixels;
            nonZeroTotal += nonZeroPixels;
        }
    }
}

void GrayCensus::add(const GrayCensus& other)
{
    for (std::size_t gray = 0; gray < 256; ++gray) {
        all[gray] += other.all[gray];
        nonZero[gray] += other.nonZero[gray];
    }
    nonZeroTotal += other.nonZeroTotal;
}

namespace SegmentationKernel {

ClassCounts countClasses(const GrayCensus& census, int numberOfClasses)
{
    ClassCounts counts;
    for (const std::int64_t n : census.all)
        counts.total += n;
    counts.nonZeroTotal = census.nonZeroTotal;
    const int classes = numberOfClasses > 0 ? numberOfClasses : 0;
    counts.pixels.resize(std::size_t(classes));
    counts.nonZeroPixels.resize(std::size_t(classes));
    for (int l = 0; l < classes; ++l) {
        const std::size_t gray = std::size_t(grayOfClass(l, classes));
        counts.pixels[std::size_t(l)] = census.all[gray];
        counts.nonZeroPixels[std::size_t(l)] = census.nonZero[gray];
    }
    return counts;
}

ClassCounts countClasses(const unsigned char* input, const unsigned char* segmented,
                         std::size_t count, int numberOfClasses)
{
    GrayCensus census;
    census.add(input, segmented, count);
    return countClasses(census, numberOfClasses);
}

} // namespace SegmentationKernel
