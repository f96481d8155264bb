#include "internal/MeanSums.h"

#include <cstdint>

namespace {

// The sums of classes first .. first + Lanes - 1 over pixels begin .. end
// - 1: each class's sums add its pixels in raster order, and the classes'
// chains of additions overlap. A pixel that never took a class adds +0.0 to
// its sums, which leaves them as they are (they start at +0.0 and never
// fall below), so it is skipped: each chain advances only over its own
// pixels. Without sweeps every marginal is NaN and nothing is skipped.
template <typename Count, int Lanes>
void addPixels(const unsigned char* input, const MarginalCounts& counts, int first,
               std::size_t begin, std::size_t end, double* weights, double* means)
{
    const bool skipZeros = counts.sweeps() > 0;
    const std::size_t classes = std::size_t(counts.numberOfClasses());
    const Count* cells = counts.data<Count>() + first;
    double weight[Lanes];
    double mean[Lanes];
    for (int k = 0; k < Lanes; ++k) {
        weight[k] = weights[k];
        mean[k] = means[k];
    }
    for (std::size_t i = begin; i < end; ++i) {
        if (input[i] == 0)
            continue;
        const double gray = double(input[i]);
        const Count* pixel = cells + i * classes;
        for (int k = 0; k < Lanes; ++k) {
            if (skipZeros && pixel[k] == 0)
                continue;
            const double p = counts.fractionOf(pixel[k]);
            weight[k] += p;
            mean[k] += p * gray;
        }
    }
    for (int k = 0; k < Lanes; ++k) {
        weights[k] = weight[k];
        means[k] = mean[k];
    }
}

template <typename Count>
void addPixels(int lanes, const unsigned char* input, const MarginalCounts& counts, int first,
               std::size_t begin, std::size_t end, double* weights, double* means)
{
    switch (lanes) {
    case 1:
        addPixels<Count, 1>(input, counts, first, begin, end, weights, means);
        break;
    case 2:
        addPixels<Count, 2>(input, counts, first, begin, end, weights, means);
        break;
    case 3:
        addPixels<Count, 3>(input, counts, first, begin, end, weights, means);
        break;
    default:
        addPixels<Count, MeanSums::MaximumLanes>(input, counts, first, begin, end, weights, means);
        break;
    }
}

} // namespace

MeanSums::MeanSums(const MarginalCounts& counts, int first, int lanes)
    : m_Counts(counts),
      m_First(first),
      m_Lanes(lanes)
{
}

void MeanSums::addUpTo(const unsigned char* input, std::size_t end)
{
    if (end <= m_Next)
        return;
    switch (m_Counts.width()) {
    case MarginalCounts::Width::Byte:
        addPixels<std::uint8_t>(m_Lanes, input, m_Counts, m_First, m_Next, end, m_Weights, m_Means);
        break;
    case MarginalCounts::Width::Short:
        addPixels<std::uint16_t>(m_Lanes, input, m_Counts, m_First, m_Next, end, m_Weights,
                                 m_Means);
        break;
    case MarginalCounts::Width::Word:
        addPixels<std::uint32_t>(m_Lanes, input, m_Counts, m_First, m_Next, end, m_Weights,
                                 m_Means);
        break;
    }
    m_Next = end;
}
