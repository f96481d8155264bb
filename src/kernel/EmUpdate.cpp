#include "kernel/EmUpdate.h"

#include "kernel/SegmentationParameters.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>

namespace SegmentationKernel {

namespace {

constexpr int MaximumLanes = 4;
constexpr int GrayLevels = 256;

template <typename Count> double fractionOf(const MarginalCounts& counts, Count count)
{
    return counts.fractions()[count];
}

// Counts above 65535 lie beyond the table.
template <> double fractionOf<std::uint32_t>(const MarginalCounts& counts, std::uint32_t count)
{
    return counts.fraction(count);
}

// The sums of classes first .. first + Lanes - 1 in one pass over the
// pixels: each class's sums still add its pixels in raster order, and the
// classes' chains of additions overlap. A pixel that never took a class
// adds +0.0 to its sums, which leaves them as they are (they start at +0.0
// and never fall below), so it is skipped: each chain advances only over
// its own pixels. Without sweeps every marginal is NaN and nothing is
// skipped.
template <typename Count, int Lanes>
void sumWeightsAndMeans(const unsigned char* input, const MarginalCounts& counts, int first,
                        double* weights, double* means)
{
    const bool skipZeros = counts.sweeps() > 0;
    const std::size_t pixels = counts.pixelCount();
    const std::size_t classes = std::size_t(counts.numberOfClasses());
    const Count* cells = counts.data<Count>() + first;
    double weight[Lanes] = {};
    double mean[Lanes] = {};
    for (std::size_t i = 0; i < pixels; ++i) {
        if (input[i] == 0)
            continue;
        const double gray = double(input[i]);
        const Count* pixel = cells + i * classes;
        for (int k = 0; k < Lanes; ++k) {
            if (skipZeros && pixel[k] == 0)
                continue;
            const double p = fractionOf<Count>(counts, pixel[k]);
            weight[k] += p;
            mean[k] += p * gray;
        }
    }
    for (int k = 0; k < Lanes; ++k) {
        weights[first + k] = weight[k];
        means[first + k] = mean[k];
    }
}

template <typename Count, int Lanes>
void sumVariances(const unsigned char* input, const MarginalCounts& counts, int first,
                  const double* means, double* variances)
{
    // d x d depends only on the gray value: one table per class.
    double squares[Lanes][GrayLevels];
    for (int k = 0; k < Lanes; ++k) {
        for (int g = 0; g < GrayLevels; ++g) {
            const double d = double(g) - means[first + k];
            squares[k][g] = d * d;
        }
    }
    const std::size_t pixels = counts.pixelCount();
    const std::size_t classes = std::size_t(counts.numberOfClasses());
    const Count* cells = counts.data<Count>() + first;
    // Skipping zero counts as above: with a finite mean, d x d x 0 is +0.0.
    const bool skipZeros = counts.sweeps() > 0;
    double variance[Lanes] = {};
    for (std::size_t i = 0; i < pixels; ++i) {
        const unsigned gray = input[i];
        if (gray == 0)
            continue;
        const Count* pixel = cells + i * classes;
        for (int k = 0; k < Lanes; ++k) {
            if (skipZeros && pixel[k] == 0)
                continue;
            variance[k] += squares[k][gray] * fractionOf<Count>(counts, pixel[k]);
        }
    }
    for (int k = 0; k < Lanes; ++k)
        variances[first + k] = variance[k];
}

// Calls pass(first, count, lanes) for every block of up to MaximumLanes
// classes, the blocks shared out among the team; count is a value of the
// counts' type and lanes a std::integral_constant with the block's width.
template <typename Pass>
void overClassBlocks(const MarginalCounts& counts, WorkerTeam& team, const Pass& pass)
{
    const int classes = counts.numberOfClasses();
    const int members = team.size();
    const int lanes = std::clamp((classes + members - 1) / members, 1, MaximumLanes);
    const int blocks = (classes + lanes - 1) / lanes;
    const auto withLanes = [&](int first, auto count) {
        switch (std::min(lanes, classes - first)) {
        case 1:
            pass(first, count, std::integral_constant<int, 1>());
            break;
        case 2:
            pass(first, count, std::integral_constant<int, 2>());
            break;
        case 3:
            pass(first, count, std::integral_constant<int, 3>());
            break;
        default:
            pass(first, count, std::integral_constant<int, MaximumLanes>());
            break;
        }
    };
    const int busy = team.membersFor(counts.pixelCount(), blocks);
    const auto runBlocks = [&](int member) {
        for (int b = member; b < blocks; b += busy) {
            switch (counts.width()) {
            case MarginalCounts::Width::Byte:
                withLanes(b * lanes, std::uint8_t());
                break;
            case MarginalCounts::Width::Short:
                withLanes(b * lanes, std::uint16_t());
                break;
            case MarginalCounts::Width::Word:
                withLanes(b * lanes, std::uint32_t());
                break;
            }
        }
    };
    team.run(runBlocks, busy);
}

} // namespace

void updateClassModel(const unsigned char* input, const MpmWorkspace& tables, ClassModel& model,
                      WorkerTeam& team)
{
    const MarginalCounts& counts = tables.counts();
    const std::size_t classes = std::size_t(counts.numberOfClasses());
    double weights[SegmentationParameters::MaximumClasses];
    double* means = model.means.data();
    double* variances = model.variances.data();

    overClassBlocks(counts, team, [&](int first, auto count, auto lanes) {
        sumWeightsAndMeans<decltype(count), decltype(lanes)::value>(input, counts, first, weights,
                                                                    means);
    });
    for (std::size_t c = 0; c < classes; ++c) {
        if (weights[c] != 0.0)
            means[c] = means[c] / weights[c];
    }
    overClassBlocks(counts, team, [&](int first, auto count, auto lanes) {
        sumVariances<decltype(count), decltype(lanes)::value>(input, counts, first, means,
                                                              variances);
    });
    for (std::size_t c = 0; c < classes; ++c) {
        if (weights[c] != 0.0)
            variances[c] = variances[c] / weights[c];
        // A zero or undefined variance makes the class's likelihood NaN for
        // every pixel, and one NaN posterior makes every pixel's sum NaN:
        // no label would change for the rest of the run. An occupied class
        // stays sharp but usable; an empty one is retired rather than
        // re-centred on gray 0, where it would capture the zero pixels
        // that the update ignores.
        if (!(weights[c] > 0.0))
            variances[c] = std::numeric_limits<double>::infinity();
        else if (!(variances[c] > 0.0) || !std::isfinite(variances[c]))
            variances[c] = VarianceFloor;
    }
}

} // namespace SegmentationKernel
