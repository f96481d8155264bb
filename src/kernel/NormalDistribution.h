#pragma once

// The standard normal distribution as the automatic choice of parameters
// and the fit warning read a class's Gaussian: its distribution function,
// the logarithm of it far into the lower tail, and the probability of a
// whole gray level. Every value is a fixed function of its arguments (the C
// library's erfc, log, exp and log1p), so that every caller gets the same
// bits.
class NormalDistribution final
{
public:
    NormalDistribution() = delete;

    // Phi(z) = erfc(-z / sqrt 2) / 2.
    static double cdf(double z);
    // ln Phi(z): above 0 as ln(1 - Phi(-z)), from erfc down to z =
    // AsymptoticBelow, below it from the asymptotic series of the tail
    // (where erfc would underflow).
    static double logCdf(double z);
    // ln(Phi((v + 1/2 - mean) / deviation) - Phi((v - 1/2 - mean) /
    // deviation)): the log-probability that a Gaussian of mean and
    // deviation (> 0), rounded to whole values, gives v. Taken from the
    // tail that holds the bin, so that it stays finite and exact far from
    // the mean: for v + 1/2 <= mean as ln Phi(b) + ln(1 - Phi(a) / Phi(b)),
    // otherwise as ln Phi(-a) + ln(1 - Phi(-b) / Phi(-a)), a and b the
    // bin's ends in deviations.
    static double logBin(double v, double mean, double deviation);

    static constexpr double AsymptoticBelow = -30.0;
};
