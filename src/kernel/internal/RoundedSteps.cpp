#include "internal/RoundedSteps.h"

#include <cmath>

namespace SegmentationKernel::RoundedSteps {

int binadeOf(double sum)
{
    if (!(sum > 0.0) || !std::isfinite(sum))
        return NoBinade;
    const int binade = std::ilogb(sum);
    return binade >= LowestBinade && binade <= HighestBinade ? binade : NoBinade;
}

bool advance(double& sum, int binade, std::uint64_t steps)
{
    if (steps >= Limit || binade == NoBinade || binadeOf(sum) != binade)
        return false;
    // steps x u is exact, and so is the addition: the result is a multiple
    // of u below 2^(binade + 1) when it is accepted. Every term being
    // non-negative, the sums in between lie below it, in the same binade,
    // where each addition rounds as its steps say.
    const double next = sum + std::ldexp(double(steps), binade - 52);
    if (!(next < std::ldexp(1.0, binade + 1)))
        return false;
    sum = next;
    return true;
}

} // namespace SegmentationKernel::RoundedSteps
