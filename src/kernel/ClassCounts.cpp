/*
 * Counts the pixels of a segmented image by class and input gray. A GrayCensus maps each segmented
 * gray to a table row once, spreads the increments over four equal tables, and pixels() sums them
 * again; countClasses() reads the bins only through pixels() and derives totals, per-class counts
 * and histograms.
 */
#include "kernel/ClassCounts.h"

#include "kernel/GrayMapping.h"

#include <algorithm>

GrayCensus::GrayCensus(int numberOfClasses)
    : m_Classes(std::max(numberOfClasses, 0)),
      m_TableSize(std::size_t(m_Classes + 1) * std::size_t(ClassCounts::Grays)),
      m_Bins(Tables * m_TableSize, 0)
{
    // Every gray first points at the extra row after the classes, and the grays of classes are
    // then moved to their own rows; with 3 classes a gray of no class starts at 3 x 256 = 768.
    m_Row.fill(std::uint32_t(m_Classes) * std::uint32_t(ClassCounts::Grays));
    for (int l = 0; l < m_Classes; ++l)
        m_Row[std::size_t(SegmentationKernel::grayOfClass(l, m_Classes))] = std::uint32_t(l)
            * std::uint32_t(ClassCounts::Grays);
}

void GrayCensus::add(const unsigned char* input, const unsigned char* segmented, std::size_t count)
{
    std::int64_t* const bins = m_Bins.data();
    const std::size_t size = m_TableSize;
    // With 3 classes, a pixel of class 2 with input 17 lands in bin 2 x 256 + 17 = 529.
    const auto bin = [&](std::size_t i) { return std::size_t(m_Row[segmented[i]]) + input[i]; };
    std::size_t i = 0;
    for (; i + Tables <= count; i += Tables) {
        ++bins[bin(i)];
        ++bins[size + bin(i + 1)];
        ++bins[2 * size + bin(i + 2)];
        ++bins[3 * size + bin(i + 3)];
    }
    // The up to three pixels left over go to the first table, which changes no result, as pixels()
    // sums the tables.
    for (; i < count; ++i)
        ++bins[bin(i)];
}

void GrayCensus::add(const GrayCensus& other)
{
    // Adding bin by bin relies on equal class counts giving both censuses the same layout.
    for (std::size_t b = 0; b < m_Bins.size(); ++b)
        m_Bins[b] += other.m_Bins[b];
}

std::int64_t GrayCensus::pixels(int row, int gray) const
{
    const std::size_t at = std::size_t(row) * std::size_t(ClassCounts::Grays) + std::size_t(gray);
    std::int64_t n = 0;
    for (std::size_t t = 0; t < Tables; ++t)
        n += m_Bins[t * m_TableSize + at];
    return n;
}

namespace SegmentationKernel {

ClassCounts countClasses(const GrayCensus& census)
{
    constexpr int Grays = ClassCounts::Grays;
    const int classes = census.numberOfClasses();
    ClassCounts counts;
    counts.pixels.resize(std::size_t(classes));
    counts.nonZeroPixels.resize(std::size_t(classes));
    counts.grays.assign(std::size_t(classes) * std::size_t(Grays), 0);
    // The last row holds the pixels of no class: in the totals only.
    for (int row = 0; row <= classes; ++row) {
        for (int g = 0; g < Grays; ++g) {
            const std::int64_t n = census.pixels(row, g);
            counts.total += n;
            if (g > 0)
                counts.nonZeroTotal += n;
            if (row == classes)
                continue;
            counts.pixels[std::size_t(row)] += n;
            if (g > 0) {
                counts.nonZeroPixels[std::size_t(row)] += n;
                counts.grays[std::size_t(row) * std::size_t(Grays) + std::size_t(g)] = n;
            }
        }
    }
    return counts;
}

ClassCounts countClasses(const unsigned char* input, const unsigned char* segmented,
                         std::size_t count, int numberOfClasses)
{
    GrayCensus census(numberOfClasses);
    census.add(input, segmented, count);
    return countClasses(census);
}

} // namespace SegmentationKernel
