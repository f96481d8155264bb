#include "kernel/ExponentTable.h"

#include <cmath>

namespace {

// sqrt(2 pi), the normal density's constant factor.
constexpr double SqrtTwoPi = 2.5066282746310002;
constexpr int GrayLevels = 256;

} // namespace

ExponentTable::ExponentTable(int numberOfClasses)
    : m_Classes(numberOfClasses),
      m_RowSize(std::size_t(numberOfClasses) * NeighbourCounts),
      m_Values(new double[m_RowSize * GrayLevels])
{
}

void ExponentTable::fill(const ClassModel& model, double beta)
{
    for (int l = 0; l < m_Classes; ++l) {
        const std::size_t c = std::size_t(l);
        const double variance = model.variances[c];
        const double constant = -std::log(std::sqrt(variance) * SqrtTwoPi);
        const double scale = variance * (-2.0);
        const double mean = model.means[c];
        const double gamma = model.gamma[c];
        for (int g = 0; g < GrayLevels; ++g) {
            const double x = double(g) - mean;
            const double likelihood = (x * x) / scale + constant;
            double* values = m_Values.get() + std::size_t(g) * m_RowSize + c * NeighbourCounts;
            for (int n = 0; n < NeighbourCounts; ++n) {
                // n x beta first, as the posterior's definition groups it.
                const double smoothing = double(n) * beta;
                values[n] = std::exp((likelihood - smoothing) - gamma);
            }
        }
    }
}
