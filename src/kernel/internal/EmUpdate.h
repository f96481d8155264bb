#pragma once

#include "internal/ClassModel.h"
#include "internal/MeanSums.h"
#include "internal/MpmWorkspace.h"
#include "internal/VarianceSums.h"
#include "kernel/WorkerTeam.h"

// The EM update: class means and variances re-estimated from the marginals.
namespace SegmentationKernel {

// The variance given to a class whose pixels all share one gray value (its
// estimate is 0): the variance of the rounding error of an integer gray
// level, 1/12.
constexpr double VarianceFloor = 1.0 / 12.0;

// Replaces model's means and variances by the marginal-weighted mean and
// variance of the non-zero pixels of input (tables.pixelCount() gray
// values), the marginals being those of tables. Every sum runs over the
// pixels in raster order, class by class, so the result does not depend on
// the team; the team's members take different classes. Every variance that
// comes out positive and finite is kept exactly as estimated. A class that
// holds pixels but whose variance is 0 (or not finite) gets VarianceFloor.
// An empty class (weight 0) keeps mean 0 and gets an infinite variance: its
// likelihood is then -infinity, so it takes no pixel for the rest of the
// run while the other classes go on. sums, when given, holds the first sums
// of every class in blocks blocks of consecutive classes (at most one per
// member of team), added for some pixels already (by the sampler); the
// update adds the rest, a member per block. squares, when given, takes the
// sums of squared deviations on the team (it must serve the tables' counts
// on team, and come from the same run); they are the same bit for bit.
void updateClassModel(const unsigned char* input, const MpmWorkspace& tables, ClassModel& model,
                      WorkerTeam& team, MeanSums* sums = nullptr, int blocks = 0,
                      VarianceSums* squares = nullptr);

} // namespace SegmentationKernel
