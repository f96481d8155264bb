#pragma once

#include <array>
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

// How many pixels of a segmented image hold each gray value, over all
// pixels and over those whose input is not 0. Censuses of parts of an image
// add up to the census of the whole.
struct GrayCensus
{
    std::array<std::int64_t, 256> all{};
    std::array<std::int64_t, 256> nonZero{};
    std::int64_t nonZeroTotal = 0;

    // Counts count pixels of segmented, made from input (both count bytes).
    void add(const unsigned char* input, const unsigned char* segmented, std::size_t count);
    void add(const GrayCensus& other);
};

namespace SegmentationKernel {

// The classes of a census of the gray label image of a run with
// numberOfClasses classes: a pixel is counted in the class whose gray value
// (mapLabelsToGray) it carries; a pixel at any other gray value in no class.
ClassCounts countClasses(const GrayCensus& census, int numberOfClasses);

// Counts the classes of segmented, the gray label image of a finished run
// with numberOfClasses classes made from input (both count bytes). A pixel
// is counted in the class whose gray value (mapLabelsToGray) it carries; a
// pixel at any other gray value in no class.
ClassCounts countClasses(const unsigned char* input, const unsigned char* segmented,
                         std::size_t count, int numberOfClasses);

} // namespace SegmentationKernel
