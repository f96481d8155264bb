#pragma once

#include <cmath>

// The natural logarithm of a class's normal density at a gray value:
// (x x) / (variance x -2) - log(sqrt(variance) x sqrt(2 pi)), x = gray - mean,
// formed in exactly this order so that every caller gets the same bits. A
// variance of 0 gives NaN at every gray value.
class GaussianLikelihood final
{
public:
    // sqrt(2 pi), the normal density's constant factor.
    static constexpr double SqrtTwoPi = 2.5066282746310002;

    GaussianLikelihood(double mean, double variance)
        : m_Mean(mean),
          m_Constant(-std::log(std::sqrt(variance) * SqrtTwoPi)),
          m_Scale(variance * (-2.0))
    {
    }

    double at(double gray) const
    {
        const double x = gray - m_Mean;
        return (x * x) / m_Scale + m_Constant;
    }

private:
    double m_Mean;
    double m_Constant;
    double m_Scale;
};
