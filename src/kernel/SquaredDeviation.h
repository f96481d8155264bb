#pragma once

// The squared deviation of a gray value from a class mean, the first
// factor of a pixel's term in the EM update's variance sums (the second
// being its marginal). Every sum of these terms computes them here, so that
// the sums of one thread and of a team agree bit for bit.
namespace SegmentationKernel {

inline double squaredDeviation(unsigned gray, double mean)
{
    const double d = double(gray) - mean;
    return d * d;
}

} // namespace SegmentationKernel
