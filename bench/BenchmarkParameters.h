#pragma once

#include "kernel/SegmentationParameters.h"

// The run every benchmark measures: beta 5.5, gamma 0.1, emIterations EM
// iterations of 5 MPM sweeps, on threads threads (0: every core).
inline SegmentationParameters benchmarkParameters(int classes, int threads, int emIterations = 5)
{
    SegmentationParameters p;
    p.beta = 5.5f;
    p.gamma = 0.1f;
    p.emIterations = emIterations;
    p.mpmIterations = 5;
    p.numberOfClasses = classes;
    p.threads = threads;
    return p;
}
