#pragma once

#include "internal/ClassModel.h"
#include "internal/LabelGrid.h"
#include "internal/SweepRoster.h"
#include "kernel/Random.h"
#include "kernel/SegmentationParameters.h"
#include "kernel/WorkerTeam.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

// The start of a run: image statistics, the initial class model, the
// initial labels and the smoothing schedule.
namespace SegmentationKernel {

// Mean and standard deviation of the non-zero pixels. NaN when there is none.
struct GrayStatistics
{
    double mean = 0.0;
    double deviation = 0.0;
};

// How many pixels hold each gray value.
struct GrayHistogram
{
    std::array<std::uint64_t, 256> counts{};

    // The gray values some pixel holds, in increasing order.
    std::vector<unsigned char> present() const;
};

// The histogram of input's pixels; the team's members count blocks of
// pixels side by side, those of roster (may be null) that sit out none.
GrayHistogram grayHistogram(const unsigned char* input, std::size_t pixels, WorkerTeam& team,
                            const SweepRoster* roster = nullptr);

// From the histogram's integer sums, which make it exactly the statistics of
// the pixels themselves.
GrayStatistics nonZeroStatistics(const GrayHistogram& histogram);

// Means spread around the image mean in steps of half a deviation, every
// variance 20, every gamma entry gamma.
ClassModel initialClassModel(const GrayStatistics& statistics, int numberOfClasses, float gamma);

// The initial label a generator state draws with numberOfClasses classes,
// int(u x (numberOfClasses + 1)) of its draw u = Random::drawOf(state),
// from integer comparisons: the label never decreases as the state grows
// (each step of the expression keeps the order), so each label's first
// state, found once, bounds the states that draw it.
class InitialLabelOfState final
{
public:
    explicit InitialLabelOfState(int numberOfClasses);

    unsigned operator()(std::int32_t state) const
    {
        // The labels' first states lie a little above multiples of
        // Modulus / range, so the guess from 2^31 / range is the label or
        // one less (the bounds settle it, without a branch: the labels of
        // neighbouring pixels are drawn at random).
        unsigned label = unsigned((std::uint64_t(std::uint32_t(state)) * m_Range) >> 31);
        label += state >= m_First[label + 1] ? 1u : 0u;
        label -= state < m_First[label] ? 1u : 0u;
        return label;
    }

    // The expression itself, which the comparisons reproduce.
    static unsigned byDraw(std::int32_t state, int numberOfClasses);

private:
    std::uint64_t m_Range;
    // m_First[l]: the least state that draws label l or more; past the
    // last label one that no state reaches.
    std::array<std::int32_t, SegmentationParameters::MaximumClasses + 2> m_First{};
};

// Fills labels from seed (the grid's rows() x width bytes, row after row): a
// label in 0..numberOfClasses for every non-zero seed value, drawn in pixel
// order, one draw each; label 0 without a draw for every zero. The value
// numberOfClasses matches no class. The team's members draw blocks of rows,
// each from its own place in the sequence, those of roster (may be null)
// that sit out none, and set the border cells at the ends of the rows they
// fill; random ends past all draws.
void drawInitialLabels(const unsigned char* seed, LabelGrid& labels, int numberOfClasses,
                       Random& random, WorkerTeam& team, const SweepRoster* roster = nullptr);

// Fills schedule (emIterations entries) with the smoothing weight of each EM
// iteration: rising from beta to 25 beta along an eighth power. A single
// iteration uses beta.
void fillBetaSchedule(double* schedule, float beta, int emIterations);

} // namespace SegmentationKernel
