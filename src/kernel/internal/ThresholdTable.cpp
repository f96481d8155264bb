#include "internal/ThresholdTable.h"

#include "internal/InverseSampling.h"
#include "kernel/Random.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace {

constexpr std::int64_t Modulus = Random::Modulus;
constexpr std::int64_t LastState = Modulus - 1;

double drawOf(std::int64_t state)
{
    return Random::drawOf(std::int32_t(state));
}

// The last state whose draw is at most bound; 0 when none is.
std::int64_t lastAtMost(double bound)
{
    if (!(bound >= drawOf(1)))
        return 0;
    if (bound >= drawOf(LastState))
        return LastState;
    std::int64_t s = std::clamp(std::int64_t(std::floor(bound * double(Modulus))), std::int64_t(1),
                                LastState);
    while (s < LastState && drawOf(s + 1) <= bound)
        ++s;
    while (drawOf(s) > bound)
        --s;
    return s;
}

// The first state whose draw is at least bound, Modulus when none is, from
// last = lastAtMost(bound). Distinct states have distinct draws, so it is
// last itself when its draw equals bound and the state after it otherwise;
// no draw compares with NaN.
std::int64_t firstAtLeast(double bound, std::int64_t last)
{
    if (std::isnan(bound))
        return Modulus;
    return last >= 1 && drawOf(last) == bound ? last : last + 1;
}

} // namespace

ThresholdTable::ThresholdTable(const ExponentTable& exponents)
    : ThresholdTable(exponents, imageVectors(exponents.numberOfClasses()))
{
}

ThresholdTable::ThresholdTable(const ExponentTable& exponents, std::vector<std::uint32_t> reachable)
    : m_Classes(exponents.numberOfClasses()),
      m_EntryWords(entryWords(m_Classes)),
      m_Vectors(1),
      m_Reachable(std::move(reachable)),
      m_Exponents(exponents)
{
    for (int l = 0; l < m_Classes; ++l)
        m_Vectors *= std::size_t(exponents.digits());
    m_Words.reset(new std::uint32_t[GrayLevels * m_Vectors * m_EntryWords]);
}

std::vector<std::uint32_t> ThresholdTable::imageVectors(int numberOfClasses)
{
    constexpr std::size_t Digits = ExponentTable::NeighbourCounts;
    std::size_t vectors = 1;
    for (int l = 0; l < numberOfClasses; ++l)
        vectors *= Digits;
    // A pixel has 0, 1, 2, 3, 5 or 8 neighbours in the image (rows x
    // columns of its 3 x 3 block, less itself), of which at most that many
    // agree with some class.
    std::vector<bool> reachable(vectors, false);
    for (const unsigned inImage : {0u, 1u, 2u, 3u, 5u, 8u}) {
        for (std::size_t v = 0; v < vectors; ++v) {
            std::size_t rest = v;
            unsigned agreeing = 0;
            bool fits = true;
            for (int l = 0; l < numberOfClasses; ++l) {
                const unsigned n = unsigned(rest % Digits);
                rest /= Digits;
                fits = fits && n <= inImage;
                agreeing += inImage - std::min(n, inImage);
            }
            if (fits && agreeing <= inImage)
                reachable[v] = true;
        }
    }
    std::vector<std::uint32_t> list;
    for (std::size_t v = 0; v < vectors; ++v)
        if (reachable[v])
            list.push_back(std::uint32_t(v));
    return list;
}

void ThresholdTable::posteriorsOf(std::uint32_t vector, unsigned gray, double* posteriors) const
{
    const auto digits = std::uint32_t(m_Exponents.digits());
    const double* values = m_Exponents.forGray(gray);
    // The vector's digits, most significant first, are n[0], n[1], ...; an
    // image's base is a constant, which spares the sweep's exact entries
    // the divisions.
    const auto decode = [&](auto base) {
        for (int l = m_Classes - 1; l >= 0; --l) {
            posteriors[l] = values[std::uint32_t(l) * base + vector % base];
            vector /= base;
        }
    };
    if (digits == ExponentTable::NeighbourCounts)
        decode(std::integral_constant<std::uint32_t, ExponentTable::NeighbourCounts>());
    else
        decode(digits);
}

void ThresholdTable::fillEntry(const double* posteriors, int classes, std::uint32_t* entry)
{
    double cumulative[EntryClasses + 1];
    double sum = 0.0;
    for (int l = 0; l < classes; ++l)
        sum = sum + posteriors[l];
    // The running sum grows the same way whether or not u lies above it.
    cumulative[0] = 0.0;
    for (int l = 0; l < classes; ++l)
        cumulative[l + 1] = cumulative[l] + posteriors[l] / sum;
    // Class l: u >= cumulative[l] and cumulative[l + 1] >= u. The entry
    // holds bounds when these intervals follow each other from state 1 to
    // the last state. A single class's one word holds nothing but the mark.
    entry[0] = 0;
    std::int64_t next = 1;
    std::int64_t from = firstAtLeast(cumulative[0], lastAtMost(cumulative[0]));
    bool partition = true;
    for (int l = 0; l < classes; ++l) {
        const std::int64_t to = lastAtMost(cumulative[l + 1]);
        if (from <= to) {
            partition = partition && from == next;
            next = to + 1;
        }
        if (l + 1 < classes)
            entry[l] = std::uint32_t(next - 1);
        from = firstAtLeast(cumulative[l + 1], to);
    }
    if (!partition || next != Modulus)
        entry[0] = Exact;
}

void ThresholdTable::fill(unsigned first, unsigned last)
{
    double posteriors[MaximumClasses];
    for (unsigned gray = first; gray < last; ++gray) {
        for (const std::uint32_t vector : m_Reachable) {
            posteriorsOf(vector, gray, posteriors);
            fillEntry(posteriors, m_Classes,
                      m_Words.get() + (std::size_t(vector) * GrayLevels + gray) * m_EntryWords);
        }
    }
}

unsigned ThresholdTable::takenClasses(std::uint32_t vector, unsigned gray, std::int32_t state) const
{
    const std::uint32_t* const e = entry(vector, gray);
    if (!isExact(e)) {
        unsigned counts[MaximumClasses] = {};
        switch (m_Classes) {
        case 1:
            return 1u << takeClass<1>(e, state, counts);
        case 2:
            return 1u << takeClass<2>(e, state, counts);
        default:
            return 1u << takeClass<3>(e, state, counts);
        }
    }
    double posteriors[MaximumClasses];
    posteriorsOf(vector, gray, posteriors);
    double sum = 0.0;
    for (int l = 0; l < m_Classes; ++l)
        sum = sum + posteriors[l];
    unsigned taken = 0;
    SegmentationKernel::InverseSampling::takeClassesExactly(
        posteriors, m_Classes, sum, Random::drawOf(state), [&](int l) { taken |= 1u << l; });
    return taken;
}
