#pragma once

#include "internal/ClassModel.h"
#include "internal/LabelGrid.h"
#include "kernel/Random.h"
#include "kernel/WorkerTeam.h"

#include <cstddef>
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

// The sums are integers, so the team's members sum blocks of pixels side by
// side and the result is the same.
GrayStatistics nonZeroStatistics(const unsigned char* input, std::size_t pixels, WorkerTeam& team);

// Means spread around the image mean in steps of half a deviation, every
// variance 20, every gamma entry gamma.
ClassModel initialClassModel(const GrayStatistics& statistics, int numberOfClasses, float gamma);

// Fills labels from seed (the grid's rows() x width bytes, row after row): a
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
