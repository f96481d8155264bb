#pragma once

// A pixel's term in the EM update's variance sums: the squared deviation
// of its gray value from a class mean times its marginal. Every sum of
// these terms computes them here, so that the sums of one thread and of a
// team agree bit for bit.
namespace SegmentationKernel {

inline double squaredDeviation(unsigned gray, double mean)
{
    const double d = double(gray) - mean;
    return d * d;
}

// The term of a pixel whose squaredDeviation() is square.
inline double varianceTerm(double square, double marginal)
{
    return square * marginal;
}

} // namespace SegmentationKernel
