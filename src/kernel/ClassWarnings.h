#pragma once

#include "kernel/ClassCounts.h"
#include "kernel/ClassFit.h"

#include <string>
#include <vector>

// A sign, read from a finished run's class model and result, that the
// segmentation may not describe the image: what happened, to which classes,
// what is likely behind it, and what to try, in one line of text.
struct ClassWarning
{
    enum class Kind {
        EmptyClass, // the class holds no pixel
        SmallClass, // the class holds less than SmallClassShare of the pixels
        CloseMeans, // two means closer than CloseMeansSpread x the larger sigma
        VarianceFloor, // the class's variance is at or below VarianceFloor
        PoorFit // the class's grays do not follow one Gaussian (ClassFit)
    };

    // What most likely lies behind the warning; it decides the advice, the
    // likeliest remedy first.
    enum class Cause {
        // A class took two phases (one class is much wider than the others,
        // or nothing tells): a lower Capillarity and more EM loops first.
        MergedPhases,
        // The classes left have alike spreads, each on a phase of its own:
        // there are more classes than phases, so fewer classes first.
        FewerPhases,
        // Two classes describe one phase.
        OnePhase,
        // The class holds clipped or constant pixels.
        ClippedPixels,
        // A class's grays are not one Gaussian: it holds two phases that
        // the run did not part, so more EM loops, a lower Capillarity or
        // parameters chosen from the image.
        MixedClass
    };

    Kind kind = Kind::EmptyClass;
    Cause cause = Cause::MergedPhases;
    // The classes concerned, in increasing order: one, or two for CloseMeans.
    std::vector<int> classes;
    // What was found, in UTF-8, without a line break ("Class 1 (gray 127)
    // holds no pixels").
    std::string finding;
    // The user-visible text: the finding, ": " and the advice of the cause.
    std::string text;
};

// Warnings of one cause, said once for all of them: the findings in the
// order they were found, then the advice of their cause.
struct ClassWarningGroup
{
    ClassWarning::Cause cause = ClassWarning::Cause::MergedPhases;
    // Every class concerned, in the order of the findings, each once.
    std::vector<int> classes;
    std::vector<std::string> findings;
    // The findings joined by "; ", ": " and the advice, in UTF-8, without a
    // line break. A group of one warning has that warning's text.
    std::string text;
};

namespace SegmentationKernel {

// A class holding a smaller share than this of the pixels the model is
// estimated from is all but gone.
constexpr double SmallClassShare = 0.01;
// Two classes whose means lie closer than this many of the larger of their
// two standard deviations overlap too far to be told apart.
constexpr double CloseMeansSpread = 0.5;
// When a class empties out or all but goes, a class left whose standard
// deviation is this many times that of another tells that it took two
// phases; two phases of one spread d apart give sqrt(1 + d^2 / 4) times
// it, 1.6 at d = 2.5 sigma.
constexpr double MergedSpreadRatio = 1.5;
// Classes whose neighbouring means lie at least this many of the larger
// of their standard deviations apart leave no room for a phase between
// them that could have merged into one of them unseen.
constexpr double SeparatedMeansSpread = 3.0;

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
// split, else the class of the largest distance, else the widest; cause
// MixedClass). Every EmptyClass and SmallClass warning of a run has one
// cause. The classes left are those that hold SmallClassShare or more and sit on more
// than one gray value; the cause is FewerPhases when at least two are left
// and either two neighbouring means of them lie closer than
// CloseMeansSpread of the larger sigma (they share a phase), or all their
// neighbouring means lie SeparatedMeansSpread or more of the larger sigma
// apart and the widest is less than MergedSpreadRatio times as wide as the
// narrowest; MergedPhases otherwise.
std::vector<ClassWarning> checkClasses(const ClassCounts& counts, const std::vector<double>& means,
                                       const std::vector<double>& variances);

// The warnings of a run of numberOfClasses classes grouped by cause, each
// group where its first warning was, so that each advice is given once;
// the empty classes of a group are named in one finding ("Classes 1 (gray
// 85) and 2 (gray 170) hold no pixels").
std::vector<ClassWarningGroup> groupWarnings(const std::vector<ClassWarning>& warnings,
                                             int numberOfClasses);

// A short fixed name of kind for machine-readable output: "empty_class",
// "small_class", "close_means", "variance_floor" or "poor_fit".
const char* kindName(ClassWarning::Kind kind);

} // namespace SegmentationKernel
