#pragma once

#include "kernel/VolumeParameters.h"

// How the window runs a stack. The task's two images then each hold pages
// pages of one size, one after another (width x pageHeight bytes each, the
// images' height being pageHeight x pages); the pages are segmented one by
// one through the report layer's page runner, each by a run of its own as
// varnix-segment runs them, or together as one volume.
struct StackRun
{
    // The pages the images hold; an image of one page runs as ever.
    int pages = 1;
    // One volume (SegmentationKernel::segmentVolume) with field, instead of
    // a run per page.
    bool volume = false;
    VolumeParameters field;

    bool isStack() const { return pages > 1; }
};
