#pragma once

#include "internal/ClassModel.h"
#include "internal/MeanSums.h"
#include "internal/MpmWorkspace.h"
#include "internal/SweepRoster.h"
#include "internal/TaskChain.h"
#include "kernel/Random.h"
#include "kernel/SegmentationCallbacks.h"
#include "kernel/WorkerTeam.h"

#include <cstddef>

// The MPM sampler: for a fixed class model and smoothing weight, sweeps of a
// single-site sampler over the label image that count, for every pixel, in
// how many sweeps it took each class.
namespace SegmentationKernel {

struct SamplerRequest
{
    const unsigned char* input = nullptr; // gray values, width x height
    std::size_t width = 0;
    std::size_t height = 0; // of a volume: the rows of all pages, pages x height
    int sweeps = 0; // MPM sweeps of this call
    double beta = 0.0; // smoothing weight of this call
    // The gray values input holds, increasing, grayCount of them; the
    // tables are formed for these only. Null for every gray value.
    const unsigned char* grays = nullptr;
    std::size_t grayCount = 0;
    // Which members of the team take tasks; null for all of them.
    SweepRoster* roster = nullptr;
};

// Fills the exponent table from the model, then runs request.sweeps raster
// sweeps over tables.labels(), one draw of random per pixel and sweep, and
// leaves in tables.counts() in how many sweeps each pixel took each class.
// Each sweep advances counter and reports it through callbacks.progress, in
// the calling thread, in order: at the sweep's start with one thread, with
// several as soon as the calling thread takes up rows of it (at the latest
// when the call ends), and not at all once callbacks.cancel is set. The
// result is that of one thread visiting the pixels in raster order,
// whatever the size of team: the rows of all sweeps run side by side, each
// behind the row before it, and every row starts the generator at its own
// draw. Returns false, at once and with the labels partly resampled, when
// callbacks.cancel is set; otherwise random ends past the draws of all
// sweeps.
bool sampleMarginals(const SamplerRequest& request, const ClassModel& model, MpmWorkspace& tables,
                     Random& random, SweepCounter& counter, const SegmentationCallbacks& callbacks,
                     WorkerTeam& team);

// The same, and with sums (the first sums of the EM update, none added
// yet, in blocks blocks of consecutive classes, at most one per member of
// team; null with blocks 0) adds to each block the pixels of rows whose
// last sweep has finished, while later rows are still being sampled, a
// member of its own adding each block: each holds the pixels of some first
// rows afterwards, possibly none, possibly all.
bool sampleMarginals(const SamplerRequest& request, const ClassModel& model, MpmWorkspace& tables,
                     Random& random, SweepCounter& counter, const SegmentationCallbacks& callbacks,
                     WorkerTeam& team, MeanSums* sums, int blocks);

} // namespace SegmentationKernel
