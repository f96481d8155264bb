#pragma once

#include "kernel/SweepProgress.h"

#include <atomic>
#include <functional>

class MpmWorkspace;

// What a running segmentation tells its caller, and how the caller stops it.
// Every member may be left empty.
struct SegmentationCallbacks
{
    // Called in the computing thread once per sweep, in order, at its start
    // or, with several threads, soon after; no more once the run is
    // cancelled.
    std::function<void(const SweepProgress&)> progress;

    // Polled at least once per image row of every sweep; when it reads true
    // the run stops within that sweep and restores the output buffer. Any
    // thread may set it.
    const std::atomic<bool>* cancel = nullptr;

    // Inspection seam, called in the calling thread after the sampling step
    // of every EM iteration (before the EM update), with the tables holding
    // the labels of the last sweep and that iteration's marginals.
    std::function<void(int emIteration, const MpmWorkspace& tables)> afterSampling;

    bool cancelRequested() const { return cancel && cancel->load(std::memory_order_relaxed); }
};
