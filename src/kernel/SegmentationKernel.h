#pragma once

#include "kernel/SegmentationCallbacks.h"
#include "kernel/SegmentationOutcome.h"
#include "kernel/SegmentationParameters.h"
#include "kernel/VolumeParameters.h"

#include <string>

// One complete EM/MPM segmentation on plain buffers. The window's task, the
// command-line tool and the tests all run this code.
namespace SegmentationKernel {

// The texts of the failures that segment() reports.
extern const char* const OutOfMemoryMessage;
extern const char* const NoInputMessage;
extern const char* const NoOutputMessage;
extern const char* const VolumeOutOfMemoryMessage;
extern const char* const NeighbourhoodMessage;
extern const char* const OutOfPlaneWeightMessage;

// Why segment() would refuse these arguments, or an empty string when it
// would run them: no image, or a parameter that ParameterTable refuses,
// with its message.
std::string checkRequest(const unsigned char* input, const unsigned char* output, int width,
                         int height, const SegmentationParameters& parameters);

// The threads a run of parameters on an image of width x height pixels
// takes: at most one per row, and for an image too small for its passes to
// be shared (WorkerTeam::SmallImagePixels) only as many as its sweeps keep
// busy, one per chunk of a row; fewer when the system refuses some.
int threadsFor(const SegmentationParameters& parameters, int width, int height);

// Segments input (width x height gray values) into parameters.numberOfClasses
// classes, in place in output. On entry output seeds the initial labels:
// its zero pixels start in class 0, every other pixel draws a label. On a
// finished run it holds the gray label image; on a cancelled or failed one
// exactly what it held on entry (output is written only at the very end).
// The generator is reseeded for every call, so equal arguments give equal
// results, whatever parameters.threads is. Progress and afterSampling are
// called in the calling thread. Never throws std::bad_alloc: a table that
// cannot be allocated fails the run with OutOfMemoryMessage.
SegmentationOutcome segment(const unsigned char* input, unsigned char* output, int width,
                            int height, const SegmentationParameters& parameters,
                            const SegmentationCallbacks& callbacks = {});
// The same with the initial labels seeded from seed (width x height bytes,
// which may be input itself) instead of output, which then need hold
// nothing on entry: on a cancelled or failed run it is left as it was.
SegmentationOutcome segment(const unsigned char* input, const unsigned char* seed,
                            unsigned char* output, int width, int height,
                            const SegmentationParameters& parameters,
                            const SegmentationCallbacks& callbacks = {});

// Why segmentVolume() would refuse these arguments, or an empty string when
// it would run them.
std::string checkVolumeRequest(const unsigned char* input, const unsigned char* output, int width,
                               int height, int depth, const SegmentationParameters& parameters,
                               const VolumeParameters& volume);

// Segments depth pages of width x height gray values, page after page in
// input, as one volume (see docs/volume-model.md): one class model for all
// voxels, a Markov field across the pages with volume's neighbourhood and
// out-of-plane weight, the voxels drawn and swept in page, row, column
// order. output holds the pages likewise and behaves as in segment(): it
// seeds the labels, holds the gray label image of a finished run and what it
// held on entry after a cancelled or failed one. A volume of one page gives
// exactly the result of segment() on that page, whatever volume holds. Equal
// arguments give equal results, whatever parameters.threads is. Never throws
// std::bad_alloc: a table that cannot be allocated fails the run with
// VolumeOutOfMemoryMessage.
SegmentationOutcome segmentVolume(const unsigned char* input, unsigned char* output, int width,
                                  int height, int depth, const SegmentationParameters& parameters,
                                  const VolumeParameters& volume = {},
                                  const SegmentationCallbacks& callbacks = {});

} // namespace SegmentationKernel
