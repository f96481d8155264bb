#pragma once

#include <array>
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

// The pixels of a segmented image by the class of their gray value and
// their input's gray value, for a run of a given number of classes: a pixel
// whose gray value is no class's (mapLabelsToGray) is counted in no class,
// but in the totals. Censuses of parts of an image add up to the census of
// the whole.
class GrayCensus
{
public:
    explicit GrayCensus(int numberOfClasses);

    int numberOfClasses() const { return m_Classes; }
    // Counts count pixels of segmented, made from input (both count bytes).
    void add(const unsigned char* input, const unsigned char* segmented, std::size_t count);
    // Adds the pixels of other, a census of as many classes.
    void add(const GrayCensus& other);
    // The pixels of class row (numberOfClasses() for no class) whose input
    // is gray.
    std::int64_t pixels(int row, int gray) const;

private:
    // Increments go to four tables in turn: consecutive pixels of one pair
    // would otherwise wait for each other's increment.
    static constexpr std::size_t Tables = 4;

    int m_Classes;
    std::size_t m_TableSize;
    // Where the row of each segmented gray value starts in a table.
    std::array<std::uint32_t, 256> m_Row{};
    // Tables of (numberOfClasses + 1) rows of 256 input gray values.
    std::vector<std::int64_t> m_Bins;
};

namespace SegmentationKernel {

// The classes of a census of the gray label image of a run.
ClassCounts countClasses(const GrayCensus& census);

// Counts the classes of segmented, the gray label image of a finished run
// with numberOfClasses classes made from input (both count bytes). A pixel
// is counted in the class whose gray value (mapLabelsToGray) it carries; a
// pixel at any other gray value in no class.
ClassCounts countClasses(const unsigned char* input, const unsigned char* segmented,
                         std::size_t count, int numberOfClasses);

} // namespace SegmentationKernel
