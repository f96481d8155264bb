#include "internal/ExponentTable.h"

#include "kernel/GaussianLikelihood.h"

#include <cmath>

namespace {

constexpr unsigned GrayLevels = 256;

} // namespace

ExponentTable::ExponentTable(int numberOfClasses)
    : m_Classes(numberOfClasses),
      m_RowSize(std::size_t(numberOfClasses) * NeighbourCounts),
      m_Values(new double[m_RowSize * GrayLevels])
{
}

void ExponentTable::fill(const ClassModel& model, double beta)
{
    fill(model, beta, 0, GrayLevels);
}

void ExponentTable::fill(const ClassModel& model, double beta, unsigned first, unsigned last)
{
    for (int l = 0; l < m_Classes; ++l) {
        const std::size_t c = std::size_t(l);
        const GaussianLikelihood density(model.means[c], model.variances[c]);
        const double gamma = model.gamma[c];
        for (unsigned g = first; g < last; ++g) {
            const double likelihood = density.at(double(g));
            double* values = m_Values.get() + std::size_t(g) * m_RowSize + c * NeighbourCounts;
            for (int n = 0; n < NeighbourCounts; ++n) {
                // n x beta first, as the posterior's definition groups it.
                const double smoothing = double(n) * beta;
                values[n] = std::exp((likelihood - smoothing) - gamma);
            }
        }
    }
}
