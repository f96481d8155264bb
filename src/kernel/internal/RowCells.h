#pragma once

#include "internal/SharedSweep.h"
#include "kernel/Random.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace SegmentationKernel::RowSweep {

// What a row sampler reads and writes of its own row: its labels, gray
// values and per-class counts, and the generator at the row's first draw.
// Shared by the row samplers of an image (RowSweep.h) and of a volume
// (VolumeSweep.h).
template <typename Count> struct RowCells
{
    // Row r of sweep's labels, input and counts, of classes classes; state:
    // the generator state before the row's first draw; clearCounts starts
    // the row's counts at 0 (the call's first sweep).
    RowCells(const SharedSweep& sweep, std::size_t r, std::size_t classes, std::int64_t state,
             bool clearCounts)
        : classes(classes),
          width(sweep.width),
          labels(sweep.labels->row(r)),
          gray(sweep.input + r * sweep.width),
          counts(static_cast<Count*>(sweep.counts) + r * sweep.width * classes),
          random(state)
    {
        if (clearCounts)
            std::fill(counts, counts + width * classes, Count(0));
    }

    const std::size_t classes;
    const std::size_t width;
    unsigned char* const labels;
    const unsigned char* const gray;
    Count* const counts;
    Random random;
};

} // namespace SegmentationKernel::RowSweep
