#pragma once

#include "kernel/Random.h"
#include "kernel/SweepProgress.h"

#include <cstddef>
#include <functional>

// The MPM sweeps of one EM iteration on tables that the caller owns, for
// callers that drive the sampler themselves instead of running a whole
// segmentation (SegmentationKernel::segment). The sweeps are the kernel's
// own, so labels, marginals and the generator's state afterwards are bit for
// bit those of the same sweeps inside a run.
namespace SegmentationKernel {

struct CallerTables
{
    // width x height gray values and labels, pixel i = y x width + x; the
    // labels are rewritten in place.
    const unsigned char* input = nullptr;
    unsigned char* labels = nullptr;
    std::size_t width = 0;
    std::size_t height = 0;
    // classes arrays of width x height doubles each.
    double** marginals = nullptr;
    double** likelihoods = nullptr;
    // classes entries each.
    const double* gamma = nullptr;
    const double* means = nullptr;
    const double* variances = nullptr;
    int classes = 0;
    // Sweeps of this call, and the threads that share them (0: every core;
    // the result does not depend on it).
    int sweeps = 0;
    int threads = 0;
    double beta = 0.0;
};

// Where the sweeps of a caller stand: sweeps begun so far, and of how many.
struct SweepCount
{
    int current = 0;
    int total = 0;
};

// Fills likelihoods[l][i] with the log-density of class l at pixel i's gray
// value, runs tables.sweeps raster sweeps over the labels (one draw of random
// per pixel and sweep, smoothing weight tables.beta; a label outside
// 0 .. classes - 1 disagrees with every class) and leaves in marginals[l][i]
// the fraction of the sweeps in which pixel i took class l (0 / 0, NaN, with
// no sweep). Each sweep advances count.current by one and calls progress
// (may be empty) in the calling thread. With classes outside
// 1 .. SegmentationParameters::MaximumClasses or negative sweeps nothing is
// written and false is returned. Throws std::bad_alloc, before anything is
// written, when the sampler's own tables cannot be allocated.
bool sampleCallerTables(const CallerTables& tables, Random& random, SweepCount& count,
                        const std::function<void(const SweepProgress&)>& progress);

} // namespace SegmentationKernel
