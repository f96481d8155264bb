#pragma once

#include <QRect>

// What a Live run of the window segments: the whole image when it segments
// in about a second, else a preview on the central crop that does, at the
// image's own pixel scale, so that the Capillarity acts on the crop as on
// the whole image.
//
// The cost of a run is taken as its pixel sweeps: pixels x EM loops x MPM
// sweeps per loop. PixelSweepBudget is about a second of a four-core
// machine (a 2048 x 2048 image at 10 x 10 loops, 419 million pixel sweeps,
// took 0.8 s on four threads).
class LiveTuningPlan
{
public:
    // The pause in typing after which a change of a field runs.
    static constexpr int PauseMilliseconds = 400;
    static constexpr double PixelSweepBudget = 250e6;
    // A preview is never smaller than this on a side (or the image's own
    // side): a few pixels would show nothing of the structure.
    static constexpr int SmallestPreviewSide = 32;

    // The part of a width x height image that a Live run with these loops
    // segments: the whole image (0, 0, width, height) within the budget,
    // else the centred crop of the image's proportions within it.
    static QRect region(int width, int height, int emIterations, int mpmIterations);
    // Whether region() is the whole image.
    static bool runsWhole(int width, int height, int emIterations, int mpmIterations);
};
