#pragma once

#include "internal/ClassModel.h"

#include <cstddef>
#include <memory>

// The sampler's unnormalised class posteriors. With 8-bit gray values, the
// posterior exponent of a pixel depends only on its class, its gray value
// and its number of disagreeing neighbours (0 to 8), so one sampler call
// needs at most classes x 256 x 9 exponentials, computed here once, and
// none inside the sweeps.
class ExponentTable final
{
public:
    static constexpr int NeighbourCounts = 9;

    // Throws std::bad_alloc. The values are undefined until fill().
    explicit ExponentTable(int numberOfClasses);

    int numberOfClasses() const { return m_Classes; }

    // For every class l, gray value g and count n of disagreeing neighbours:
    // exp((likelihood - n x beta) - gamma[l]), where likelihood = (x x) /
    // (variance x -2) - log(sqrt(variance) x sqrt(2 pi)) with x = g - mean:
    // the log-density of the class's normal distribution at g. Each value is
    // formed exactly as a per-pixel computation would form it.
    void fill(const ClassModel& model, double beta);
    // The same for gray values first .. last - 1 only; ranges apart can be
    // filled side by side.
    void fill(const ClassModel& model, double beta, unsigned first, unsigned last);

    // The values of gray value gray: entry cls x NeighbourCounts + n.
    const double* forGray(unsigned gray) const
    {
        return m_Values.get() + std::size_t(gray) * m_RowSize;
    }
    // Entries per gray value: numberOfClasses() x NeighbourCounts.
    std::size_t rowSize() const { return m_RowSize; }

private:
    int m_Classes;
    std::size_t m_RowSize;
    std::unique_ptr<double[]> m_Values;
};
