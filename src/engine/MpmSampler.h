#pragma once

#include "ClassModel.h"
#include "MpmWorkspace.h"
#include "Random.h"
#include "SegmentationCallbacks.h"

#include <cstddef>

// The MPM sampler: for a fixed class model and smoothing weight, sweeps of a
// single-site sampler over the label image that count, for every pixel, in
// how many sweeps it took each class.
namespace SegmentationKernel {

// Sweep bookkeeping shared by all sampler calls of one run.
struct SweepCounter
{
    int current = 0;
    int total = 0;
};

struct SamplerRequest
{
    const unsigned char* input = nullptr; // gray values, width x height
    unsigned char* labels = nullptr;      // labels, rewritten in place
    std::size_t width = 0;
    std::size_t height = 0;
    int sweeps = 0;                       // MPM sweeps of this call
    double beta = 0.0;                    // smoothing weight of this call
};

// Fills the likelihood table from the model, then runs request.sweeps
// raster sweeps, one draw of random per pixel and sweep, and leaves in
// tables.marginals(l)[i] the fraction of sweeps in which pixel i took class
// l. Each sweep first advances counter and reports it through
// callbacks.progress. Returns false, at once and with the labels partly
// resampled, when callbacks.cancel is set; the caller restores them.
bool sampleMarginals(const SamplerRequest& request, const ClassModel& model,
                     MpmWorkspace& tables, Random& random, SweepCounter& counter,
                     const SegmentationCallbacks& callbacks);

} // namespace SegmentationKernel
