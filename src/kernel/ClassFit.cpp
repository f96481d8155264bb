/*
 * Judges from gray histograms how closely the pixels of a class follow one Gaussian and how well
 * two would describe them. ClassFit::of finds the gray range shared by the classes, then takes
 * them in turn: mean and deviation first, next the largest gap between the class's distribution
 * and that Gaussian, last a two-part split. The gap is measured against the mean and deviation
 * just stored, so this order matters. Classes that fail the size and end tests skip the last two
 * steps. Indices of the extreme classes are kept along the way, and the accessors read them back.
 */
#include "kernel/ClassFit.h"

#include "kernel/NormalDistribution.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

using Grays = const std::int64_t*;

// Mean and deviation of the pixels of histogram between lowest and highest
// (both left out), from whole-number sums, so that they do not depend on
// the order of the pixels.
void innerModel(Grays histogram, int lowest, int highest, std::int64_t inner, ClassFit::Class& fit)
{
    std::int64_t sum = 0;
    for (int g = lowest + 1; g < highest; ++g)
        sum += std::int64_t(g) * histogram[g];
    const double mean = double(sum) / double(inner);
    double squares = 0.0;
    for (int g = lowest + 1; g < highest; ++g) {
        const double d = double(g) - mean;
        squares += (d * d) * double(histogram[g]);
    }
    fit.mean = mean;
    // The floor keeps the deviation at 0.5 or more, so that a class on a single inner gray can
    // still be a divisor in distance and deviationRatio.
    fit.deviation = std::sqrt(std::max(squares / double(inner), ClassFit::VarianceFloor));
}

// Needs a positive fit.deviation, which a judged class has because it holds inner pixels. The loop
// stops before highest, whose pixels stand for everything from there up and leave no share to
// compare.
double distance(Grays histogram, std::int64_t pixels, int lowest, int highest,
                const ClassFit::Class& fit)
{
    // No pixel of the class lies below the lowest gray.
    double largest = 0.0;
    std::int64_t below = 0;
    for (int g = lowest; g < highest; ++g) {
        below += histogram[g];
        const double share = double(below) / double(pixels);
        // The half puts the boundary between g and g + 1: with mean 100 and deviation 10, gray 104
        // is compared at 0.45 deviations.
        const double model = NormalDistribution::cdf((double(g) + 0.5 - fit.mean) / fit.deviation);
        largest = std::max(largest, std::fabs(share - model));
    }
    return largest;
}

constexpr double LogTwoPi = 1.8378770664093454836;

struct Part
{
    double weight = 0.0;
    double mean = 0.0;
    double variance = 0.0;

    // In logarithms, because the density of a distant gray would underflow to 0. Weight and
    // variance must be above 0: partOf floors the variance, splitInTwo clamps the weight.
    double logDensity(double g) const
    {
        const double d = g - mean;
        return std::log(weight) - 0.5 * (LogTwoPi + std::log(variance))
            - (d * d) / (2.0 * variance);
    }
};

// Weight, mean and variance of the grays from first to last (included),
// each counted histogram[g] x share(g) times.
template <typename Share>
Part partOf(Grays histogram, int first, int last, double pixels, const Share& share)
{
    // The shares must leave a positive count, or the mean divides by zero. share is called twice
    // for a gray and must answer the same both times.
    double count = 0.0;
    double sum = 0.0;
    for (int g = first; g <= last; ++g) {
        const double n = double(histogram[g]) * share(g);
        count += n;
        sum += n * double(g);
    }
    Part part;
    part.weight = count / pixels;
    part.mean = sum / count;
    double squares = 0.0;
    for (int g = first; g <= last; ++g) {
        const double d = double(g) - part.mean;
        squares += double(histogram[g]) * share(g) * (d * d);
    }
    part.variance = std::max(squares / count, ClassFit::VarianceFloor);
    return part;
}

// Otsu's threshold of the grays from first to last: the last gray of the
// lower part; -1 when no threshold leaves pixels on both sides.
int otsuThreshold(Grays histogram, int first, int last)
{
    double total = 0.0;
    double totalSum = 0.0;
    for (int g = first; g <= last; ++g) {
        total += double(histogram[g]);
        totalSum += double(histogram[g]) * double(g);
    }
    int best = -1;
    double largest = -1.0;
    double below = 0.0;
    double belowSum = 0.0;
    for (int t = first; t < last; ++t) {
        below += double(histogram[t]);
        belowSum += double(histogram[t]) * double(t);
        const double above = total - below;
        if (below <= 0.0 || above <= 0.0)
            continue;
        // The quotient is the between-part variance times total squared, a constant factor that
        // does not move the maximum. Ten pixels at gray 10 and ten at gray 20 give, at t = 10,
        // spread = 2000 - 3000 = -1000 and between = 10000, that is 25 x 400.
        const double spread = belowSum * total - below * totalSum;
        const double between = spread * spread / (below * above);
        if (between > largest) {
            largest = between;
            best = t;
        }
    }
    return best;
}

} // namespace

void ClassFit::splitInTwo(const std::int64_t* histogram, int first, int last, Class& fit)
{
    const int threshold = otsuThreshold(histogram, first, last);
    // All pixels lie on one gray, or there are none: the split fields of fit stay as they were.
    if (threshold < 0)
        return;
    double pixels = 0.0;
    for (int g = first; g <= last; ++g)
        pixels += double(histogram[g]);
    Part lower = partOf(histogram, first, last, pixels,
                        [threshold](int g) { return g <= threshold ? 1.0 : 0.0; });
    Part upper = partOf(histogram, first, last, pixels,
                        [threshold](int g) { return g > threshold ? 1.0 : 0.0; });
    std::vector<double> shares(std::size_t(last - first + 1));
    double previous = 0.0;
    for (int round = 0; round < SplitRounds; ++round) {
        double likelihood = 0.0;
        double lowerCount = 0.0;
        for (int g = first; g <= last; ++g) {
            const double a = lower.logDensity(double(g));
            const double b = upper.logDensity(double(g));
            // Taking out the larger exponent keeps one of the two exp values at 1, so the log
            // cannot meet 0. For a = -800 and b = -805 plain exp gives 0 twice; this gives sum =
            // -799.993 and share = 0.993.
            const double top = std::max(a, b);
            const double sum = top + std::log(std::exp(a - top) + std::exp(b - top));
            const double share = std::exp(a - sum);
            shares[std::size_t(g - first)] = share;
            likelihood += double(histogram[g]) * sum;
            lowerCount += double(histogram[g]) * share;
        }
        // Tested before the parts are replaced, so leaving here keeps those of the round before,
        // and partOf is not asked to divide by a vanishing count.
        if (lowerCount < 1.0 || pixels - lowerCount < 1.0)
            break;
        if (round > 0 && likelihood - previous < 1e-10 * pixels)
            break;
        previous = likelihood;
        lower = partOf(histogram, first, last, pixels,
                       [&](int g) { return shares[std::size_t(g - first)]; });
        upper = partOf(histogram, first, last, pixels,
                       [&](int g) { return 1.0 - shares[std::size_t(g - first)]; });
        // The clamp keeps the logarithms of both weights finite; deriving the upper from the lower
        // keeps their sum at 1.
        lower.weight = std::min(std::max(lower.weight, 1e-6), 1.0 - 1e-6);
        upper.weight = 1.0 - lower.weight;
    }
    // The rounds do not keep the means in order, hence min and max. Means 100 and 130 with
    // variances of 100 give a separation of 1.414 x 30 / 14.14 = 3.
    fit.minorShare = std::min(lower.weight, upper.weight);
    fit.lowerMean = std::min(lower.mean, upper.mean);
    fit.upperMean = std::max(lower.mean, upper.mean);
    fit.separation = std::sqrt(2.0) * (fit.upperMean - fit.lowerMean)
        / std::sqrt(lower.variance + upper.variance);
}

double ClassFit::largestDistance() const
{
    return worst < 0 ? 0.0 : classes[std::size_t(worst)].distance;
}

double ClassFit::deviationRatio() const
{
    if (widest < 0 || widest == narrowest)
        return 1.0;
    return classes[std::size_t(widest)].deviation / classes[std::size_t(narrowest)].deviation;
}

ClassFit ClassFit::of(const ClassCounts& counts)
{
    ClassFit fit;
    const int classCount = counts.numberOfClasses();
    fit.classes.resize(std::size_t(classCount));
    if (counts.grays.empty() || counts.nonZeroTotal <= 0)
        return fit;

    fit.lowest = ClassCounts::Grays;
    for (int c = 0; c < classCount; ++c) {
        const Grays histogram = counts.graysOf(c);
        for (int g = 1; g < ClassCounts::Grays; ++g) {
            if (histogram[g] > 0) {
                fit.lowest = std::min(fit.lowest, g);
                fit.highest = std::max(fit.highest, g);
            }
        }
    }

    for (int c = 0; c < classCount; ++c) {
        const Grays histogram = counts.graysOf(c);
        const std::int64_t pixels = counts.nonZeroPixels[std::size_t(c)];
        Class& cls = fit.classes[std::size_t(c)];
        cls.share = double(pixels) / double(counts.nonZeroTotal);
        if (pixels <= 0)
            continue;
        // With a single non-zero gray in the image both ends are the same bin, which must count
        // once.
        const std::int64_t atEnds = histogram[fit.lowest]
            + (fit.highest != fit.lowest ? histogram[fit.highest] : 0);
        const std::int64_t inner = pixels - atEnds;
        if (inner > 0)
            innerModel(histogram, fit.lowest, fit.highest, inner, cls);
        // Passing also guarantees inner pixels, since at most 2% may lie at the ends. So the
        // deviation is set and the range passed to splitInTwo is not empty.
        cls.judged = cls.share >= MinimumShare && pixels >= MinimumPixels
            && double(atEnds) <= MostAtEnds * double(pixels);
        if (!cls.judged)
            continue;
        cls.distance = distance(histogram, pixels, fit.lowest, fit.highest, cls);
        splitInTwo(histogram, fit.lowest + 1, fit.highest - 1, cls);
        // Strict comparisons here and below leave a tie to the lower class index.
        if (fit.worst < 0 || cls.distance > fit.largestDistance())
            fit.worst = c;
        if (fit.widest < 0 || cls.deviation > fit.classes[std::size_t(fit.widest)].deviation)
            fit.widest = c;
        if (fit.narrowest < 0 || cls.deviation < fit.classes[std::size_t(fit.narrowest)].deviation)
            fit.narrowest = c;
    }
    return fit;
}
