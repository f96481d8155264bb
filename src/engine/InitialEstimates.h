#pragma once

#include "ClassModel.h"
#include "Random.h"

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

GrayStatistics nonZeroStatistics(const unsigned char* input, std::size_t pixels);

// Means spread around the image mean in steps of half a deviation, every
// variance 20, every gamma entry gamma.
ClassModel initialClassModel(const GrayStatistics& statistics, int numberOfClasses, float gamma);

// Draws a label in 0..numberOfClasses for every non-zero entry of labels, in
// pixel order, one draw each; zero entries keep label 0 and draw nothing. The
// value numberOfClasses matches no class.
void drawInitialLabels(unsigned char* labels, std::size_t pixels, int numberOfClasses,
                       Random& random);

// Fills schedule (emIterations entries) with the smoothing weight of each EM
// iteration: rising from beta to 25 beta along an eighth power. A single
// iteration uses beta.
void fillBetaSchedule(double* schedule, float beta, int emIterations);

} // namespace SegmentationKernel
