#pragma once

#include "internal/MarginalCounts.h"

#include <cstddef>

// The first sums of the EM update for a block of up to MaximumLanes
// classes: each class's weight (the sum of its marginals) and weighted gray
// sum over the non-zero pixels, added in raster order. The pixels can be
// added in pieces, in order, as soon as their counts are final, so that the
// sampler adds the rows of its last sweep while later rows are still being
// sampled; the sums are the same as those of one pass over all pixels.
class MeanSums final
{
public:
    static constexpr int MaximumLanes = 4;

    // The sums of classes first .. first + lanes - 1 of counts, which must
    // outlive the sums; lanes is 1 .. MaximumLanes.
    MeanSums(const MarginalCounts& counts, int first, int lanes);

    // Adds the pixels from next() up to end - 1 of input (gray values of
    // counts' pixels).
    void addUpTo(const unsigned char* input, std::size_t end);

    // The first pixel not added yet.
    std::size_t next() const { return m_Next; }
    int first() const { return m_First; }
    int lanes() const { return m_Lanes; }
    double weight(int lane) const { return m_Weights[lane]; }
    double mean(int lane) const { return m_Means[lane]; }

private:
    const MarginalCounts& m_Counts;
    int m_First;
    int m_Lanes;
    std::size_t m_Next = 0;
    double m_Weights[MaximumLanes] = {};
    double m_Means[MaximumLanes] = {};
};
