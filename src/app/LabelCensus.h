#pragma once

#include "kernel/SegmentationOutcome.h"

#include <cstddef>

// The classes of a segmented image that is not the result of a run in this
// window (a segmented file), or whose input was mapped anew since its run:
// how many classes its gray values are the labels of, and a class model
// estimated from its labels, for ClassCensus.
class LabelCensus final
{
public:
    LabelCensus() = delete;

    // The number of classes L whose gray values (SegmentationKernel::
    // grayOfClass) take in every gray value of the count bytes of
    // segmented: the smallest L from 1 to maximum; 0 when there is none,
    // for an image that is no segmentation, or when count is 0.
    static int classCountOf(const unsigned char* segmented, std::size_t count, int maximum);

    // For each of the classes: the mean and the variance (over n, as the
    // EM update gives it) of the input of the pixels labelled with its
    // gray value whose input is not 0, the pixels a class model is
    // estimated from; NaN for both when it holds none. The sums run in
    // raster order. A finished outcome.
    static SegmentationOutcome modelOf(const unsigned char* input, const unsigned char* segmented,
                                       std::size_t count, int classes);
};
