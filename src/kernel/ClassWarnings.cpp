#include "kernel/ClassWarnings.h"

#include "internal/EmUpdate.h"
#include "kernel/GrayMapping.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>

namespace SegmentationKernel {

namespace {

constexpr const char* MergedAdvice =
    "two phases may have merged. Try a lower Capillarity, more EM loops, or fewer classes.";

std::string format(const char* pattern, ...) __attribute__((format(printf, 1, 2)));

std::string format(const char* pattern, ...)
{
    char text[512];
    va_list arguments;
    va_start(arguments, pattern);
    std::vsnprintf(text, sizeof text, pattern, arguments);
    va_end(arguments);
    return text;
}

std::string className(int classIndex, int numberOfClasses)
{
    return format("Class %d (gray %d)", classIndex, grayOfClass(classIndex, numberOfClasses));
}

// The share as a percentage rounded down to one decimal, so that a share
// just below the threshold never reads as the threshold itself.
std::string percentage(double share)
{
    const double tenths = std::floor(share * 1000.0);
    if (tenths < 1.0)
        return "less than 0.1%";
    return format("%.1f%%", tenths / 10.0);
}

// Why class c of fit does not look like one phase, after "may hold two
// phases: ".
std::string fitReason(const ClassFit& fit, int c)
{
    const ClassFit::Class& named = fit.classes[std::size_t(c)];
    const int other = c == fit.narrowest ? fit.widest : fit.narrowest;
    const double otherDeviation = fit.classes[std::size_t(other)].deviation;
    if (c == splitClass(fit))
        return format(
            "its grays fall into two groups around %.1f and %.1f, %.1f \xcf\x83 apart (above %.1f)",
            named.lowerMean, named.upperMean, named.separation, FitSeparationLimit);
    if (named.distance > FitDistanceLimit)
        return format("its grays do not follow one Gaussian (Kolmogorov-Smirnov distance %.3f, "
                      "above %.2f; \xcf\x83 %.1f, class %d's %.1f)",
                      named.distance, FitDistanceLimit, named.deviation, other, otherDeviation);
    return format("its \xcf\x83 of %.1f is %.1f times class %d's (%.1f), above %.1f times",
                  named.deviation, fit.deviationRatio(), other, otherDeviation,
                  FitDeviationRatioLimit);
}

// The warning of a poor fit, or none.
void addFitWarning(const ClassCounts& counts, std::vector<ClassWarning>& warnings)
{
    const ClassFit fit = ClassFit::of(counts);
    if (!fitIsPoor(fit))
        return;
    const int split = splitClass(fit);
    const int c = split >= 0 ? split
                             : (fit.largestDistance() > FitDistanceLimit ? fit.worst : fit.widest);
    warnings.push_back({ClassWarning::Kind::PoorFit,
                        {c},
                        className(c, counts.numberOfClasses())
                            + " may hold two phases: " + fitReason(fit, c)
                            + ". Try more EM loops, a lower Capillarity, or parameters chosen "
                              "from the image (Suggest, --auto)."});
}

bool modelled(const ClassCounts& counts, const std::vector<double>& variances, int c)
{
    return counts.pixels[std::size_t(c)] > 0 && std::size_t(c) < variances.size()
        && std::isfinite(variances[std::size_t(c)]);
}

} // namespace

std::vector<ClassWarning> checkClasses(const ClassCounts& counts, const std::vector<double>& means,
                                       const std::vector<double>& variances)
{
    std::vector<ClassWarning> warnings;
    const int classes = counts.numberOfClasses();
    const bool overNonZero = counts.nonZeroTotal > 0;
    const std::int64_t base = overNonZero ? counts.nonZeroTotal : counts.total;
    const char* const pixelsName = overNonZero && counts.nonZeroTotal < counts.total
        ? "of the non-zero pixels"
        : "of the pixels";

    for (int c = 0; c < classes; ++c) {
        const std::int64_t held = overNonZero ? counts.nonZeroPixels[std::size_t(c)]
                                              : counts.pixels[std::size_t(c)];
        if (counts.pixels[std::size_t(c)] == 0) {
            warnings.push_back({ClassWarning::Kind::EmptyClass,
                                {c},
                                className(c, classes) + " holds no pixels: " + MergedAdvice});
            continue;
        }
        const double share = base > 0 ? double(held) / double(base) : 0.0;
        if (base > 0 && share < SmallClassShare) {
            warnings.push_back({ClassWarning::Kind::SmallClass,
                                {c},
                                className(c, classes) + " holds " + percentage(share) + " "
                                    + pixelsName + ": " + MergedAdvice});
        }
        if (std::size_t(c) < variances.size() && variances[std::size_t(c)] <= VarianceFloor) {
            warnings.push_back(
                {ClassWarning::Kind::VarianceFloor,
                 {c},
                 className(c, classes)
                     + " sits on a single gray value (its variance is at or below the floor of"
                       " 1/12): it may hold only clipped or constant pixels. Try fewer classes, or "
                       "check the"
                       " input for saturation."});
        }
    }

    for (int a = 0; a < classes; ++a) {
        for (int b = a + 1; b < classes; ++b) {
            if (!modelled(counts, variances, a) || !modelled(counts, variances, b)
                || std::size_t(b) >= means.size())
                continue;
            const double sigma = std::sqrt(
                std::max(variances[std::size_t(a)], variances[std::size_t(b)]));
            const double distance = std::fabs(means[std::size_t(a)] - means[std::size_t(b)]);
            if (!(distance < CloseMeansSpread * sigma))
                continue;
            warnings.push_back(
                {ClassWarning::Kind::CloseMeans,
                 {a, b},
                 format("Classes %d and %d have means %.1f and %.1f, closer than half the larger"
                        " \xcf\x83 (%.1f): they may describe one phase. Try fewer classes or"
                        " more EM loops.",
                        a, b, means[std::size_t(a)], means[std::size_t(b)], sigma)});
        }
    }
    addFitWarning(counts, warnings);
    return warnings;
}

int splitClass(const ClassFit& fit)
{
    int split = -1;
    for (std::size_t c = 0; c < fit.classes.size(); ++c) {
        const ClassFit::Class& cls = fit.classes[c];
        if (!cls.judged || cls.minorShare < FitMinorShare || !(cls.separation > FitSeparationLimit))
            continue;
        if (split < 0 || cls.separation > fit.classes[std::size_t(split)].separation)
            split = int(c);
    }
    return split;
}

bool fitIsPoor(const ClassFit& fit)
{
    return splitClass(fit) >= 0 || fit.largestDistance() > FitDistanceLimit
        || fit.deviationRatio() > FitDeviationRatioLimit;
}

const char* kindName(ClassWarning::Kind kind)
{
    switch (kind) {
    case ClassWarning::Kind::EmptyClass:
        return "empty_class";
    case ClassWarning::Kind::SmallClass:
        return "small_class";
    case ClassWarning::Kind::CloseMeans:
        return "close_means";
    case ClassWarning::Kind::VarianceFloor:
        return "variance_floor";
    case ClassWarning::Kind::PoorFit:
        return "poor_fit";
    }
    return "";
}

} // namespace SegmentationKernel
