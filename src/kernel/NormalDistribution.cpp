#include "kernel/NormalDistribution.h"

#include <cmath>

namespace {

constexpr double SqrtHalf = 0.70710678118654752440;
// ln sqrt(2 pi).
constexpr double LogSqrtTwoPi = 0.91893853320467274178;

} // namespace

double NormalDistribution::cdf(double z)
{
    return 0.5 * std::erfc(-z * SqrtHalf);
}

double NormalDistribution::logCdf(double z)
{
    // Above 0, Phi is 1 less its upper tail, whose own digits log1p keeps.
    if (z > 0.0)
        return std::log1p(-cdf(-z));
    if (z >= AsymptoticBelow)
        return std::log(cdf(z));
    // Phi(z) = phi(z) / -z x (1 - 1/z^2 + 3/z^4 - 15/z^6 + 105/z^8 - ...);
    // below -30 the fifth term is under 1e-13 of the first.
    const double w = 1.0 / (z * z);
    const double series = 1.0 - w * (1.0 - w * (3.0 - w * (15.0 - w * 105.0)));
    return -0.5 * z * z - std::log(-z) - LogSqrtTwoPi + std::log(series);
}

double NormalDistribution::logBin(double v, double mean, double deviation)
{
    const double a = (v - 0.5 - mean) / deviation;
    const double b = (v + 0.5 - mean) / deviation;
    // The tail nearer the bin: Phi of its outer end is the larger term.
    const bool lower = b <= 0.0;
    const double outer = logCdf(lower ? b : -a);
    const double inner = logCdf(lower ? a : -b);
    return outer + std::log1p(-std::exp(inner - outer));
}
