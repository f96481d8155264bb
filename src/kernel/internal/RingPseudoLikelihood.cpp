/*
 * Estimates the smoothing weight of a label image by maximising a pseudo-likelihood over ring
 * neighbours. The constructor packs each counted pixel's ring counts into an integer key, sorts
 * the keys and folds equal ones into configurations. at() sums over these, so its cost follows
 * their number, not the number of pixels. fit() calls at() repeatedly to climb to the maximum;
 * neither changes the object.
 */
#include "internal/RingPseudoLikelihood.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int Ring = 2;
constexpr int CountBits = 5; // a count is at most 16
constexpr int StepHalvings = 14;
constexpr int MostSteps = 50;
constexpr double SmallestStep = 1e-9;
constexpr double SlopePerPixel = 1e-6;
constexpr double WorseBy = 1e-9;

// The key of a pixel: its own count, then its non-zero counts from the
// largest, CountBits each (at most 8 + 1 fields of 5 bits).
std::uint64_t keyOf(int own, const int* counts, int classes)
{
    // At most eight counts: inserted in place, largest first.
    int sorted[RingPseudoLikelihood::MostClasses] = {};
    int nonZero = 0;
    for (int k = 0; k < classes; ++k) {
        if (counts[k] <= 0)
            continue;
        // Insertion from the back: counts 3, 0, 9 become 9, 3, so pixels whose classes are merely
        // permuted get the same key.
        int at = nonZero++;
        for (; at > 0 && sorted[at - 1] < counts[k]; --at)
            sorted[at] = sorted[at - 1];
        sorted[at] = counts[k];
    }
    // own ends up in the top field; 9 x 5 = 45 bits fit the 64 of the key.
    std::uint64_t key = std::uint64_t(own);
    for (int j = 0; j < RingPseudoLikelihood::MostClasses; ++j)
        key = (key << CountBits) | std::uint64_t(j < nonZero ? sorted[j] : 0);
    return key;
}

} // namespace

RingPseudoLikelihood::RingPseudoLikelihood(const unsigned char* labels,
                                           const unsigned char* counted, std::size_t width,
                                           std::size_t height, int classes)
    : m_Classes(classes)
{
    std::vector<std::uint64_t> keys;
    keys.reserve(width * height);
    const std::ptrdiff_t w = std::ptrdiff_t(width);
    const std::ptrdiff_t h = std::ptrdiff_t(height);
    for (std::ptrdiff_t y = 0; y < h; ++y) {
        for (std::ptrdiff_t x = 0; x < w; ++x) {
            const std::size_t i = std::size_t(y * w + x);
            // counted rules a pixel out as a centre only; its label still counts in the rings of
            // others.
            if (!counted[i])
                continue;
            int counts[MostClasses] = {};
            for (std::ptrdiff_t dy = -Ring; dy <= Ring; ++dy) {
                const std::ptrdiff_t yy = y + dy;
                if (yy < 0 || yy >= h)
                    continue;
                // The whole row of the square on its top and bottom sides,
                // its two ends on the others.
                const bool side = dy == -Ring || dy == Ring;
                // Steps of 1 give 5 pixels on each of two sides, steps of 4 give dx = -2 and 2 in
                // the three rows between: 10 + 6 = 16.
                for (std::ptrdiff_t dx = -Ring; dx <= Ring; dx += side ? 1 : 2 * Ring) {
                    const std::ptrdiff_t xx = x + dx;
                    if (xx < 0 || xx >= w)
                        continue;
                    const int label = labels[std::size_t(yy * w + xx)];
                    if (label < classes)
                        ++counts[label];
                }
            }
            const int own = labels[i] < classes ? counts[labels[i]] : 0;
            keys.push_back(keyOf(own, counts, classes));
        }
    }
    m_Pixels = std::int64_t(keys.size());
    std::sort(keys.begin(), keys.end());
    for (std::size_t j = 0; j < keys.size();) {
        std::size_t end = j;
        while (end < keys.size() && keys[end] == keys[j])
            ++end;
        Configuration configuration;
        std::uint64_t key = keys[j];
        // Unpacks from the low bits, where the last field lies, hence from the last index down;
        // after eight shifts only own remains in key.
        for (int k = MostClasses - 1; k >= 0; --k) {
            configuration.counts[k] = int(key & ((1u << CountBits) - 1));
            key >>= CountBits;
            if (configuration.counts[k] > 0)
                ++configuration.nonZero;
        }
        configuration.own = int(key);
        configuration.pixels = std::int64_t(end - j);
        m_Configurations.push_back(configuration);
        j = end;
    }
}

RingPseudoLikelihood::Value RingPseudoLikelihood::at(double b) const
{
    Value total;
    for (const Configuration& c : m_Configurations) {
        // Log-sum-exp with the largest exponent taken out; the classes the
        // ring does not hold have exponent 0.
        const double largest = c.nonZero > 0 ? b * double(c.counts[0]) : 0.0;
        // For b >= 0 each term is at most 1: at b = 1, counts 9 and 3 among three classes give 1
        // and exp(-6), and the absent class adds exp(-9) to sum.
        double terms[MostClasses];
        double sum = 0.0;
        for (int j = 0; j < c.nonZero; ++j) {
            terms[j] = std::exp(b * double(c.counts[j]) - largest);
            sum += terms[j];
        }
        sum += double(m_Classes - c.nonZero) * std::exp(-largest);
        // Classes absent from the ring have count 0 and would add nothing to either moment.
        double mean = 0.0;
        double square = 0.0;
        for (int j = 0; j < c.nonZero; ++j) {
            const double p = terms[j] / sum;
            mean += p * double(c.counts[j]);
            square += p * double(c.counts[j]) * double(c.counts[j]);
        }
        const double weight = double(c.pixels);
        total.value += weight * (b * double(c.own) - (largest + std::log(sum)));
        total.slope += weight * (double(c.own) - mean);
        total.curvature -= weight * (square - mean * mean);
    }
    return total;
}

RingPseudoLikelihood::Fit RingPseudoLikelihood::fit() const
{
    const auto clamped = [](double b) { return std::min(std::max(b, 0.0), MostWeight); };
    double b = 1.0;
    Value current = at(b);
    for (int step = 0; step < MostSteps; ++step) {
        // Without curvature the slope's sign decides; with no counted pixels both are 0, so b goes
        // 1, 0, 0 and the fit ends at weight 0.
        const double move = current.curvature < 0.0 ? -current.slope / current.curvature
                                                    : (current.slope > 0.0 ? 1.0 : -1.0);
        double next = clamped(b + move);
        Value trial = at(next);
        double share = 1.0;
        // Each retry starts from b again with half the share; after the last halving the trial is
        // taken even if PL is still lower.
        for (int halving = 0; halving < StepHalvings && trial.value < current.value - WorseBy;
             ++halving) {
            share *= 0.5;
            next = clamped(b + share * move);
            trial = at(next);
        }
        // Compared before b is overwritten; a step clamped back onto the bound where b already
        // sits also counts as settled.
        const bool settled = std::fabs(next - b) < SmallestStep;
        b = next;
        current = trial;
        if (settled || std::fabs(current.slope) < SlopePerPixel * double(m_Pixels))
            break;
    }
    return {b, current.value};
}
