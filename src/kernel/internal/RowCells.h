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

    // Before a chunk x0 .. x1 - 1 is sampled: a sweep reads many streams at
    // once (labels, the row below, gray values and counts, of every row a
    // task advances side by side), more than the hardware prefetcher
    // follows, so ask for the next chunk's lines of them. The row above is
    // being written by the row before as it goes and is left to it.
    void prefetchAfter(std::size_t x0, std::size_t x1, const unsigned char* below) const
    {
        if (x1 >= width)
            return;
        constexpr std::size_t Line = 64;
        const std::size_t next = std::min(width, x1 + (x1 - x0));
        for (std::size_t x = x1; x < next; x += Line) {
            __builtin_prefetch(labels + x, 1);
            __builtin_prefetch(below + x, 0);
            __builtin_prefetch(gray + x, 0);
        }
        const auto* bytes = reinterpret_cast<const unsigned char*>(counts + x1 * classes);
        const std::size_t length = (next - x1) * classes * sizeof(Count);
        for (std::size_t b = 0; b < length; b += Line)
            __builtin_prefetch(bytes + b, 1);
    }

    const std::size_t classes;
    const std::size_t width;
    unsigned char* const labels;
    const unsigned char* const gray;
    Count* const counts;
    Random random;
};

} // namespace SegmentationKernel::RowSweep
