#pragma once

#include "internal/MpmWorkspace.h"
#include "kernel/Random.h"

#include <cstddef>
#include <cstdint>

namespace SegmentationKernel::RowSweep {

// What every row of one sampler call's sweeps shares, an image's
// (RowSweep::Sweep) or a volume's (VolumeSweep::Sweep): the tables, the
// width of a row, and where the call's draws start.
struct SharedSweep
{
    const unsigned char* input = nullptr;
    LabelGrid* labels = nullptr;
    const ExponentTable* exponents = nullptr;
    const ThresholdTable* thresholds = nullptr;
    const UniformTable* uniform = nullptr;
    void* counts = nullptr; // the counts of tables, in their type
    int classes = 0;
    std::size_t width = 0;
    std::int64_t firstState = 0; // generator state before the call's first draw
    std::int64_t rowJump = 0; // Random::advanced(1, width): from a row's draws to the next

    // The sweeps over tables of input, width gray values a row, with draws
    // from random's state on.
    void share(MpmWorkspace& tables, const unsigned char* gray, std::size_t rowWidth,
               const Random& random)
    {
        input = gray;
        labels = &tables.labels();
        exponents = &tables.exponents();
        thresholds = tables.thresholds();
        uniform = tables.uniform();
        counts = tables.counts().cells();
        classes = tables.numberOfClasses();
        width = rowWidth;
        firstState = random.state();
        rowJump = Random::advanced(1, rowWidth);
    }
};

} // namespace SegmentationKernel::RowSweep
