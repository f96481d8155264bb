#pragma once

#include "kernel/ClassCounts.h"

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
        VarianceFloor // the class's variance is at or below VarianceFloor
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

// The warnings of a finished run: counts of its result (countClasses), the
// means and variances it ended with (one per class). The shares are taken
// over the non-zero input pixels when there are any, else over all pixels.
// A class that holds no pixel or whose variance is not finite takes part
// only in the EmptyClass rule. The warnings come class by class: first the
// share and variance warnings of each class, then the pairs of close means.
std::vector<ClassWarning> checkClasses(const ClassCounts& counts, const std::vector<double>& means,
                                       const std::vector<double>& variances);

// A short fixed name of kind for machine-readable output: "empty_class",
// "small_class", "close_means" or "variance_floor".
const char* kindName(ClassWarning::Kind kind);

} // namespace SegmentationKernel
