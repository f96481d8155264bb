#include "kernel/MeanSums.h"

#include <cmath>
#include <cstdint>

namespace {

// Groups of whole pixels stay far below 2^53 in their gray sums.
constexpr std::uint64_t MaximumGroup = std::uint64_t(1) << 32;

// sum + total, when that is exact: total (below 2^53) is an integer, and
// an integer sum added one unit or gray value at a time from a sum that
// stays in its binade [2^e, 2^(e+1)), e <= 52, passes only through
// multiples of the binade's unit, which are exact. Then every addition of
// the group is exact and their result is sum + total. Returns false and
// leaves sum as it is when the result leaves the binade.
bool addExactly(double& sum, std::uint64_t total)
{
    const double next = sum + double(total);
    if (sum != 0.0) {
        int exponent = 0;
        std::frexp(sum, &exponent); // sum = f x 2^exponent, 0.5 <= f < 1
        if (exponent > 53 || !(next < std::ldexp(1.0, exponent)))
            return false;
    } else if (!(next < 9007199254740992.0)) { // 2^53
        return false;
    }
    sum = next;
    return true;
}

// The sums of classes first .. first + Lanes - 1 over pixels begin .. end
// - 1: each class's sums add its pixels in raster order, and the classes'
// chains of additions overlap. A pixel that never took a class adds +0.0 to
// its sums, which leaves them as they are (they start at +0.0 and never
// fall below), so it is skipped: each chain advances only over its own
// pixels. Without sweeps every marginal is NaN and nothing is skipped.
//
// Most pixels keep one class in every sweep. Their marginal is 1.0 and
// their terms are 1.0 and their gray value: integers, which each class
// gathers in a group, in integer arithmetic, up to its next pixel with
// another count. The group then joins the sums at once where addExactly()
// allows, and one pixel at a time otherwise, as where a sum passes a power
// of two.
template <typename Count, int Lanes>
void addPixels(const unsigned char* input, const MarginalCounts& counts, int first,
               std::size_t begin, std::size_t end, double* weights, double* means)
{
    const bool skipZeros = counts.sweeps() > 0;
    const std::size_t classes = std::size_t(counts.numberOfClasses());
    const Count* cells = counts.data<Count>() + first;
    // With no sweep, no count marks a whole pixel.
    const std::uint64_t whole = skipZeros ? std::uint64_t(counts.sweeps()) : ~std::uint64_t(0);
    double weight[Lanes];
    double mean[Lanes];
    std::uint64_t grouped[Lanes] = {};
    std::uint64_t groupedGray[Lanes] = {};
    std::size_t groupStart[Lanes] = {};
    for (int k = 0; k < Lanes; ++k) {
        weight[k] = weights[k];
        mean[k] = means[k];
    }
    const auto addGroup = [&](int k, std::size_t groupEnd) {
        if (grouped[k] == 0)
            return;
        const bool weightAdded = addExactly(weight[k], grouped[k]);
        const bool meanAdded = addExactly(mean[k], groupedGray[k]);
        if (!weightAdded || !meanAdded) {
            for (std::size_t i = groupStart[k]; i < groupEnd; ++i) {
                if (input[i] == 0 || std::uint64_t(cells[i * classes + std::size_t(k)]) != whole)
                    continue;
                if (!weightAdded)
                    weight[k] += 1.0;
                if (!meanAdded)
                    mean[k] += double(input[i]);
            }
        }
        grouped[k] = 0;
        groupedGray[k] = 0;
    };
    for (std::size_t i = begin; i < end; ++i) {
        if (input[i] == 0)
            continue;
        const unsigned gray = input[i];
        const Count* pixel = cells + i * classes;
        for (int k = 0; k < Lanes; ++k) {
            if (skipZeros && pixel[k] == 0)
                continue;
            if (std::uint64_t(pixel[k]) == whole) {
                if (grouped[k] == MaximumGroup)
                    addGroup(k, i);
                if (grouped[k] == 0)
                    groupStart[k] = i;
                ++grouped[k];
                groupedGray[k] += gray;
                continue;
            }
            addGroup(k, i);
            const double p = counts.fractionOf(pixel[k]);
            weight[k] += p;
            mean[k] += p * double(gray);
        }
    }
    for (int k = 0; k < Lanes; ++k) {
        addGroup(k, end);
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
