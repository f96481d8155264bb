#pragma once

// The parameters of one segmentation run. ParameterTable declares each of
// them, with its default and its range; SegmentationKernel::checkRequest
// refuses a value outside the range.
struct SegmentationParameters
{
    // Every parameter at its default, from ParameterTable.
    SegmentationParameters();

    // Base smoothing weight; the EM iterations raise it from beta to 25 beta.
    float beta{};
    // Offset subtracted from every class's exponent in the sampler.
    float gamma{};
    // EM iterations.
    int emIterations{};
    // MPM sweeps per EM iteration.
    int mpmIterations{};
    // Number of classes.
    int numberOfClasses{};
    // Threads that share the work; 0 takes every core of the machine. The
    // result does not depend on it.
    int threads{};
    // Which parameters ParameterChoice chooses from the image, one bit per
    // declaration of ParameterTable (ParameterTable::setAutomatic); 0 for
    // a run of the values as given. segment() runs the numbers as they are
    // and ignores it; after a choice the numbers are the chosen ones and
    // the bits say which they were.
    unsigned automatic{};

    // The field of a stack's pages. SegmentationKernel::segment() runs an
    // image and ignores the three; report/StackSegmentation reads them.
    // Whether the pages are segmented as one volume
    // (SegmentationKernel::segmentVolume) rather than one by one.
    bool volume{};
    // The volume's neighbourhood: 6, 18 or 26 (VolumeParameters).
    int neighbours{};
    // The distance between the volume's pages in the unit of their pixel
    // size (in pixel widths when they state none); 0 when not given. The
    // out-of-plane weight follows from it
    // (StackSegmentation::outOfPlaneWeight).
    double zSpacing{};

    // Labels are stored in the 8-bit output buffer during a run, and the
    // initial labelling uses the value numberOfClasses as "no class yet":
    // the most classes the kernel's tables can hold, above the most a run
    // may ask for.
    static constexpr int MaximumClasses = 255;
};
