/*
 * Tabulates the exponentials by gray value, then class, then digit, so that one gray value's
 * entries lie side by side. The constructors only reserve the memory. Each fill recomputes the
 * chosen gray rows from the class model and beta.
 */
#include "internal/ExponentTable.h"

#include "kernel/GaussianLikelihood.h"

#include <cmath>

namespace {

constexpr unsigned GrayLevels = 256;

std::vector<double> wholeCounts(int count)
{
    std::vector<double> counts;
    for (int n = 0; n < count; ++n)
        counts.push_back(double(n));
    return counts;
}

} // namespace

ExponentTable::ExponentTable(int numberOfClasses)
    : ExponentTable(numberOfClasses, wholeCounts(NeighbourCounts))
{
}

// The row size is computed from m_Weighted after the move into it, so m_Weighted must stay
// declared before m_RowSize, and m_RowSize before m_Values.
ExponentTable::ExponentTable(int numberOfClasses, std::vector<double> weightedCounts)
    : m_Classes(numberOfClasses),
      m_Weighted(std::move(weightedCounts)),
      m_RowSize(std::size_t(numberOfClasses) * m_Weighted.size()),
      m_Values(new double[m_RowSize * GrayLevels])
{
}

void ExponentTable::fill(const ClassModel& model, double beta)
{
    fill(model, beta, 0, GrayLevels);
}

void ExponentTable::fill(const ClassModel& model, double beta, unsigned first, unsigned last)
{
    const std::size_t digits = m_Weighted.size();
    for (int l = 0; l < m_Classes; ++l) {
        const std::size_t c = std::size_t(l);
        const GaussianLikelihood density(model.means[c], model.variances[c]);
        const double gamma = model.gamma[c];
        for (unsigned g = first; g < last; ++g) {
            const double likelihood = density.at(double(g));
            // With 4 classes of 9 digits a row has 36 entries, so class 1 at gray 2 starts at 2 x
            // 36 + 9 = 81.
            double* values = m_Values.get() + std::size_t(g) * m_RowSize + c * digits;
            for (std::size_t d = 0; d < digits; ++d) {
                // The weighted count times beta first, as the posterior's
                // definition groups it.
                const double smoothing = m_Weighted[d] * beta;
                values[d] = std::exp((likelihood - smoothing) - gamma);
            }
        }
    }
}
