#pragma once

#include "internal/MeanSums.h"
#include "internal/MpmWorkspace.h"
#include "internal/TaskChain.h"
#include "kernel/Random.h"
#include "kernel/SegmentationCallbacks.h"
#include "kernel/WorkerTeam.h"

// The sweeps of a sampler call on a volume's tables, whose exponent, threshold
// and uniform tables are filled: the volume's part of sampleMarginals()
// (MpmSampler.h), with the same contract. chain names the input, the width,
// the rows of all pages and the sweeps.
namespace SegmentationKernel {

bool sampleVolume(const ChainRequest& chain, MpmWorkspace& tables, Random& random,
                  SweepCounter& counter, const SegmentationCallbacks& callbacks, WorkerTeam& team,
                  MeanSums* sums, int blocks);

} // namespace SegmentationKernel
