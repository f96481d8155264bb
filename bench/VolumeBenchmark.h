#pragma once

#include "kernel/VolumeParameters.h"

// One thread on a volume against one thread on images of as many pixels:
// a run of the synthetic volume (SyntheticVolume) and runs of synthetic
// images (SyntheticImage) of page x page pixels, as many as hold the
// volume's voxels, take turns rounds times; each round gives the ratio of
// the volume's time per voxel-sweep to the images' per pixel-sweep, and the
// table shows the medians. Pin the process to one core (taskset) for a fair
// comparison.
namespace VolumeBenchmark {

struct Request
{
    int width = 512;
    int height = 512;
    int depth = 64;
    int classes = 2;
    VolumeParameters volume;
    int page = 2048; // the images are page x page
    int rounds = 5;
};

// Prints the table on standard output; false when a run failed.
bool run(const Request& request);

} // namespace VolumeBenchmark
