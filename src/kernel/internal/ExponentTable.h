#pragma once

#include "internal/ClassModel.h"

#include <cstddef>
#include <memory>
#include <vector>

// The sampler's unnormalised class posteriors. With 8-bit gray values, the
// posterior exponent of a pixel depends only on its class, its gray value
// and its count of disagreeing neighbours, so one sampler call needs at
// most classes x 256 x digits() exponentials, computed here once, and none
// inside the sweeps. The counts are numbered by digits: in an image digit n
// is n disagreeing neighbours (0 to 8); a volume's field numbers its
// weighted counts of in-plane and out-of-plane neighbours (VolumeField).
class ExponentTable final
{
public:
    static constexpr int NeighbourCounts = 9;

    // The table of an image: NeighbourCounts digits, digit n weighing n.
    // Throws std::bad_alloc. The values are undefined until fill().
    explicit ExponentTable(int numberOfClasses);
    // A table whose digit d stands for the weighted count weightedCounts[d]
    // of disagreeing neighbours.
    ExponentTable(int numberOfClasses, std::vector<double> weightedCounts);

    int numberOfClasses() const { return m_Classes; }
    // Digits per class.
    int digits() const { return int(m_Weighted.size()); }

    // For every class l, gray value g and digit d of weighted count w:
    // exp((likelihood - w x beta) - gamma[l]), where likelihood = (x x) /
    // (variance x -2) - log(sqrt(variance) x sqrt(2 pi)) with x = g - mean:
    // the log-density of the class's normal distribution at g. Each value is
    // formed exactly as a per-pixel computation would form it.
    void fill(const ClassModel& model, double beta);
    // The same for gray values first .. last - 1 only; ranges apart can be
    // filled side by side.
    void fill(const ClassModel& model, double beta, unsigned first, unsigned last);

    // The values of gray value gray: entry cls x digits() + d.
    const double* forGray(unsigned gray) const
    {
        return m_Values.get() + std::size_t(gray) * m_RowSize;
    }
    // Entries per gray value: numberOfClasses() x digits().
    std::size_t rowSize() const { return m_RowSize; }

private:
    int m_Classes;
    std::vector<double> m_Weighted;
    std::size_t m_RowSize;
    std::unique_ptr<double[]> m_Values;
};
