#pragma once

#include "ClassModel.h"
#include "MpmWorkspace.h"

#include <cstddef>

// The EM update: class means and variances re-estimated from the marginals.
namespace SegmentationKernel {

// The variance given to a class whose estimate is 0 or not finite (an empty
// class, or one whose pixels all share one gray value): the variance of the
// rounding error of an integer gray level, 1/12. Every other variance is
// kept exactly as estimated.
constexpr double VarianceFloor = 1.0 / 12.0;

// Replaces model's means and variances by the marginal-weighted mean and
// variance of the non-zero input pixels. A class of weight 0 gets mean 0.
// Variances that come out 0 or not finite become VarianceFloor.
void updateClassModel(const unsigned char* input, std::size_t pixels, const MpmWorkspace& tables,
                      ClassModel& model);

} // namespace SegmentationKernel
