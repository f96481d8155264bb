#pragma once

#include "kernel/ClassCounts.h"
#include "kernel/ClassFit.h"

#include <string>
#include <vector>

// A sign, read from a finished run's class model and result, that the
// segmentation may not describe the image: what happened, to which classes,
// and what to try, in one line of text.
struct ClassWarning
{
    enum class Kind {
        EmptyClass, // the class holds no pixel
        SmallClass, // the class holds less than SmallClassShare of the pixels
        CloseMeans, // two means closer than CloseMeansSpread x the larger sigma
        VarianceFloor, // the class's variance is at or below VarianceFloor
        PoorFit // the class's grays do not follow one Gaussian (ClassFit)
    };

    Kind kind = Kind::EmptyClass;
    // The classes concerned, in increasing order: one, or two for CloseMeans.
    std::vector<int> classes;
    // The user-visible text, in UTF-8, without a line break.
    std::string text;
};

namespace SegmentationKernel {

// A class holding a smaller share than this of the pixels the model is
// estimated from is all but gone.
constexpr double SmallClassShare = 0.01;
// Two classes whose means lie closer than this many of the larger of their
// two standard deviations overlap too far to be told apart.
constexpr double CloseMeansSpread = 0.5;

// The fit rule (ClassFit; measured on the 10 656 runs of 72 synthetic
// scenes of 2 to 5 phases, in which one class held two phases 2.5 sigma or
// more apart in 2638 runs and 1544 runs were good fits). A judged class
// does not look like one phase when its grays split into two Gaussians
// more than FitSeparationLimit apart whose smaller part holds at least
// FitMinorShare of them: one Gaussian cut in two gives under 1.3 in 90% of
// the good fits, two merged phases about their distance in deviations.
constexpr double FitSeparationLimit = 2.0;
constexpr double FitMinorShare = 0.1;
// Nor when its Kolmogorov-Smirnov distance from its own Gaussian exceeds
// this (blurred images skew every class at its boundary pixels: 6.6% of
// the good fits pass 0.08, 1.2% pass 0.1).
constexpr double FitDistanceLimit = 0.1;
// Nor when one judged class is this many times as wide as the narrowest:
// a Poisson-like noise legitimately makes a bright class twice as wide as
// a dark one. Together the three rules found 59% of the merges and warned
// on 2% of the good fits (one Kolmogorov-Smirnov distance above 0.08 or a
// ratio of 2.5 alone: 47% and 7%).
constexpr double FitDeviationRatioLimit = 2.5;

// The judged class whose split passes the limits above with the largest
// separation; -1 when there is none.
int splitClass(const ClassFit& fit);

// Whether fit is poor by the three rules above: the PoorFit warning.
bool fitIsPoor(const ClassFit& fit);

// The warnings of a finished run: counts of its result (countClasses), the
// means and variances it ended with (one per class). The shares are taken
// over the non-zero input pixels when there are any, else over all pixels.
// A class that holds no pixel or whose variance is not finite takes part
// only in the EmptyClass rule. The warnings come class by class: first the
// share and variance warnings of each class, then the pairs of close means,
// then the fit of the classes (ClassFit::of(counts): the class of the
// split, else the class of the largest distance, else the widest).
std::vector<ClassWarning> checkClasses(const ClassCounts& counts, const std::vector<double>& means,
                                       const std::vector<double>& variances);

// A short fixed name of kind for machine-readable output: "empty_class",
// "small_class", "close_means", "variance_floor" or "poor_fit".
const char* kindName(ClassWarning::Kind kind);

} // namespace SegmentationKernel
