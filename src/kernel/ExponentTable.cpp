/*
 * Tabulates the exponential term of every gray value, class and neighbour count, so that a sweep
 * can look it up instead of calling exp. fill() overwrites the whole table and has to run again
 * whenever the class model or beta changes.
 */
#include "kernel/ExponentTable.h"

#include "kernel/GaussianLikelihood.h"

#include <cmath>

namespace {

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
    // A class of infinite variance has likelihood -infinity here, so with a finite gamma its
    // entries are all 0.
    for (int l = 0; l < m_Classes; ++l) {
        const std::size_t c = std::size_t(l);
        const GaussianLikelihood density(model.means[c], model.variances[c]);
        const double gamma = model.gamma[c];
        for (int g = 0; g < GrayLevels; ++g) {
            const double likelihood = density.at(double(g));
            // All classes of one gray value lie together in a row.
            double* values = m_Values.get() + std::size_t(g) * m_RowSize + c * NeighbourCounts;
            for (int n = 0; n < NeighbourCounts; ++n) {
                // n x beta first, as the posterior's definition groups it.
                const double smoothing = double(n) * beta;
                values[n] = std::exp((likelihood - smoothing) - gamma);
            }
        }
    }
}
