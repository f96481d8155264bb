#pragma once

// The five parameters of one segmentation run, as the user sets them.
struct SegmentationParameters
{
    // Base smoothing weight; the EM iterations raise it from beta to 25 beta.
    float beta = 0.1f;
    // Offset subtracted from every class's exponent in the sampler.
    float gamma = 0.0f;
    // EM iterations; 0 only draws the initial labels and maps them.
    int emIterations = 5;
    // MPM sweeps per EM iteration; 0 runs no sweep.
    int mpmIterations = 5;
    // Number of classes, 1 to SegmentationParameters::MaximumClasses.
    int numberOfClasses = 2;
    // Threads that share the work; 0 takes every core of the machine. The
    // result does not depend on it.
    int threads = 0;

    // Labels are stored in the 8-bit output buffer during a run, and the
    // initial labelling uses the value numberOfClasses as "no class yet".
    static constexpr int MaximumClasses = 255;
    // The most classes a user may ask for: the window's field,
    // varnix-segment --classes and the Python module share it.
    static constexpr int MaximumChosenClasses = 99;
};
