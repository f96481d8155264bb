#pragma once

#include <cstdint>

// The criterion by which ParameterChoice ranks its candidates: how well one
// run's result explains the image, as a classification likelihood with a
// penalty for the classes it uses (smaller is better):
//
//   C = -2 (PL + D) + (2 L' + 1) ln N
//
//   N      the non-zero input pixels (the mask's zeros take no part but as
//          ring neighbours)
//   L'     the classes holding at least one of them, renumbered in the
//          order of their labels; other labels are no class
//   lo, hi the lowest and highest non-zero gray; the inner pixels lie
//          strictly between them (clipped and saturated pixels sit at the
//          ends and carry no gray information)
//   m, s   each class's mean and deviation over its inner pixels (the
//          variance over the pixels, floored at 1/4; a class without inner
//          pixels takes those of all its pixels)
//   D      the sum over the inner pixels of the log-probability of their
//          gray under their class's Gaussian rounded to whole grays
//          (NormalDistribution::logBin)
//   PL     the log pseudo-likelihood of the labels under a Potts model on
//          the ring of distance 2 at its fitted weight (RingPseudoLikelihood)
//
// Every sum is taken in a fixed order (D class by class and gray by gray
// over the classes' histograms), so the value is a function of the two
// images alone.
class LabelCriterion final
{
public:
    struct Score
    {
        double value = 0.0; // C
        int classesUsed = 0; // L'
        int classesShown = 0; // the classes holding at least 1% of the N pixels
        double weight = 0.0; // the fitted Potts weight
        double pseudoLikelihood = 0.0; // PL at the weight
        double grayTerm = 0.0; // D
        std::int64_t pixels = 0; // N
    };

    LabelCriterion() = delete;

    // The score of segmented (the gray label image of a finished run with
    // classes classes, 1 to 8) of input, both width x height bytes.
    static Score of(const unsigned char* input, const unsigned char* segmented, int width,
                    int height, int classes);

    // A class's share of N for classesShown.
    static constexpr double ShownShare = 0.01;
};
