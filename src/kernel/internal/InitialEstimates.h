#pragma once

#include "internal/ClassModel.h"
#include "internal/LabelGrid.h"
#include "kernel/Random.h"
#include "kernel/WorkerTeam.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

// The start of a run: image statistics, the initial class model, the
// initial labels and the smoothing schedule.
namespace SegmentationKernel {

// Mean and standard deviation of the non-zero pixels. NaN when there is none.
struct GrayStatistics
{
    double mean = 0.0;
    double deviation = 0.0;
};

// How many pixels hold each gray value.
struct GrayHistogram
{
    std::array<std::uint64_t, 256> counts{};

    // The gray values some pixel holds, in increasing order.
    std::vector<unsigned char> present() const;
};

// The histogram of input's pixels; the team's members count blocks of
// pixels side by side.
GrayHistogram grayHistogram(const unsigned char* input, std::size_t pixels, WorkerTeam& team);

// From the histogram's integer sums, which make it exactly the statistics of
// the pixels themselves.
GrayStatistics nonZeroStatistics(const GrayHistogram& histogram);

// Means spread around the image mean in steps of half a deviation, every
// variance 20, every gamma entry gamma.
ClassModel initialClassModel(const GrayStatistics& statistics, int numberOfClasses, float gamma);

// Fills labels from seed (the grid's width x height bytes, row-major): a
// label in 0..numberOfClasses for every non-zero seed value, drawn in pixel
// order, one draw each; label 0 without a draw for every zero. The value
// numberOfClasses matches no class. The team's members draw blocks of rows,
// each from its own place in the sequence; random ends past all draws.
void drawInitialLabels(const unsigned char* seed, LabelGrid& labels, int numberOfClasses,
                       Random& random, WorkerTeam& team);

// Fills schedule (emIterations entries) with the smoothing weight of each EM
// iteration: rising from beta to 25 beta along an eighth power. A single
// iteration uses beta.
void fillBetaSchedule(double* schedule, float beta, int emIterations);

} // namespace SegmentationKernel
