#include "internal/EmUpdate.h"

#include "internal/MeanSums.h"
#include "internal/SquaredDeviation.h"
#include "kernel/SegmentationParameters.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>

namespace SegmentationKernel {

namespace {

constexpr int MaximumLanes = MeanSums::MaximumLanes;
constexpr int GrayLevels = 256;

template <typename Count, int Lanes>
void sumVariances(const unsigned char* input, const MarginalCounts& counts, int first,
                  const double* means, double* variances)
{
    // d x d depends only on the gray value: one table per class.
    double squares[Lanes][GrayLevels];
    for (int k = 0; k < Lanes; ++k) {
        for (int g = 0; g < GrayLevels; ++g)
            squares[k][g] = squaredDeviation(unsigned(g), means[first + k]);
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
            variance[k] += varianceTerm(squares[k][gray], counts.fractionOf(pixel[k]));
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
            // The cases differ in the counter type that withLanes is made for.
            // NOLINTNEXTLINE(bugprone-branch-clone)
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
                      WorkerTeam& team, MeanSums* sums, int blocks, VarianceSums* squares)
{
    const MarginalCounts& counts = tables.counts();
    const std::size_t classes = std::size_t(counts.numberOfClasses());
    double weights[SegmentationParameters::MaximumClasses];
    double* means = model.means.data();
    double* variances = model.variances.data();

    const auto take = [&](MeanSums& block) {
        block.addUpTo(input, counts.pixelCount());
        for (int k = 0; k < block.lanes(); ++k) {
            weights[block.first() + k] = block.weight(k);
            means[block.first() + k] = block.mean(k);
        }
    };
    if (sums) {
        team.run([&](int member) { take(sums[member]); }, blocks);
    } else {
        overClassBlocks(counts, team, [&](int first, auto, auto lanes) {
            MeanSums block(counts, first, decltype(lanes)::value);
            take(block);
        });
    }
    for (std::size_t c = 0; c < classes; ++c) {
        if (weights[c] != 0.0)
            means[c] = means[c] / weights[c];
    }
    if (squares) {
        squares->sum(input, means, variances);
    } else {
        overClassBlocks(counts, team, [&](int first, auto count, auto lanes) {
            sumVariances<decltype(count), decltype(lanes)::value>(input, counts, first, means,
                                                                  variances);
        });
    }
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
