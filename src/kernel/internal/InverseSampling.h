#pragma once

#include "kernel/Random.h"

#include <cstdint>
#include <limits>

// Inverse cumulative sampling of one pixel's class, the sampler's decision.
//
// The defining computation, with e[l] the unnormalised posteriors, sum their
// running sum and u = state / Modulus the pixel's draw:
//
//   cumulative = 0.0
//   for l = 0 .. classes - 1:
//       if u >= cumulative:
//           cumulative = cumulative + e[l] / sum
//           if cumulative >= u: class l is taken
//       else:
//           cumulative = cumulative + e[l] / sum
//
// Every class whose interval [cumulative before, cumulative after] holds u
// is taken, so an exact tie takes two classes; a NaN sum takes none, and so
// does rounding that leaves the last cumulative below u.
//
// takeClasses() gives exactly that result, mostly without a division. With
// partial[l] = e[0] + ... + e[l] as the running sum forms it, the sign of
// cumulative_l - u is the sign of partial[l - 1] - u x sum whenever the
// latter is further than Margin x sum from 0: both differ from the exact
// ratio (e[0] + ... + e[l - 1]) / sum - u by less than (2 classes + 7) x
// 2^-53 (2^-43 for 255 classes) in units of sum, as long as sum is a
// finite number far above the subnormal range. Even an approximate draw
// (state times 1 / Modulus) stays within that bound. Only when a test
// falls inside the margin (an exact tie among them) or sum is 0, tiny,
// infinite or NaN, is the defining computation run with the exact draw.
namespace SegmentationKernel::InverseSampling {

constexpr double Margin = 0x1p-36;
constexpr double SmallestSum = 0x1p-900;
constexpr double LargestSum = std::numeric_limits<double>::max();
constexpr double InverseModulus = 1.0 / double(Random::Modulus);

// The defining computation. take(l) is called for every class taken, in
// order.
template <typename Take>
inline void takeClassesExactly(const double* posteriors, int classes, double sum, double u,
                               Take&& take)
{
    double cumulative = 0.0;
    for (int l = 0; l < classes; ++l) {
        // Below the running sum no later class can be taken: every quotient
        // is positive, or NaN, which no comparison passes.
        if (!(u >= cumulative))
            return;
        cumulative = cumulative + posteriors[l] / sum;
        if (cumulative >= u)
            take(l);
    }
}

// The same classes as takeClassesExactly() with the draw state / Modulus:
// posteriors[0 .. classes - 1], their running sums partial[l] (partial[
// classes - 1] being the sum), the generator state that gives the draw.
// FixedClasses > 0 fixes classes at compile time.
template <int FixedClasses, typename Take>
inline void takeClasses(const double* posteriors, const double* partial, int classes,
                        std::int32_t state, Take&& take)
{
    if constexpr (FixedClasses > 0)
        classes = FixedClasses;
    const double sum = partial[classes - 1];
    if (sum >= SmallestSum && sum <= LargestSum) {
        const double scaledDraw = (double(state) * InverseModulus) * sum;
        const double margin = sum * Margin;
        // The last class needs no test: its cumulative is 1 within a few
        // units of 2^-53, and every draw lies below 1 - 4.6e-10.
        int l = 0;
        for (; l < classes - 1; ++l) {
            const double difference = partial[l] - scaledDraw;
            if (difference > margin)
                break;
            if (!(difference < -margin)) {
                l = -1;
                break;
            }
        }
        if (l >= 0) {
            take(l);
            return;
        }
    }
    takeClassesExactly(posteriors, classes, sum, double(state) / double(Random::Modulus), take);
}

} // namespace SegmentationKernel::InverseSampling
