/*
 * Turns the pixel counts, means and variances of a run into warnings with ready-made text, and
 * gathers those by cause. checkClasses settles one cause for vanished classes before it looks at
 * them singly, then goes through single classes, pairs and the fit figures of ClassFit. Its
 * helpers word the finding, and warningOf joins it to the advice for the cause. groupWarnings
 * takes that list in order and builds its text from the findings again, so that an advice shared
 * by several is said once. Both paths take their advice from adviceOf, which keeps single and
 * grouped texts alike.
 */
#include "kernel/ClassWarnings.h"

#include "internal/EmUpdate.h"
#include "kernel/GrayMapping.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <utility>

namespace SegmentationKernel {

namespace {

using Cause = ClassWarning::Cause;

// Declared apart from its definition because GCC does not accept the attribute after the
// parameters of a definition. With it the compiler checks the arguments against the pattern.
std::string format(const char* pattern, ...) __attribute__((format(printf, 1, 2)));

std::string format(const char* pattern, ...)
{
    char text[512];
    va_list arguments;
    va_start(arguments, pattern);
    // vsnprintf cuts the text at 511 bytes and still ends it with a null. Lists that grow with the
    // number of classes are therefore joined as strings outside this function.
    std::vsnprintf(text, sizeof text, pattern, arguments);
    va_end(arguments);
    return text;
}

// What to try for a cause, the likeliest remedy first; plural when it is
// said once for several findings.
std::string adviceOf(Cause cause, bool plural)
{
    // The advice follows ": " after a finding, so it starts in lower case, and its pronoun must
    // suit one finding or several.
    switch (cause) {
    case Cause::MergedPhases:
        return "two phases may have merged. Try a lower Capillarity, more EM loops, or fewer "
               "classes.";
    case Cause::FewerPhases:
        return "the image may have fewer phases than classes. Try fewer classes.";
    case Cause::OnePhase:
        return std::string(plural ? "each pair" : "they")
            + " may describe one phase. Try fewer classes or more EM loops.";
    case Cause::ClippedPixels:
        return std::string(plural ? "they" : "it")
            + " may hold only clipped or constant pixels. Try fewer classes, or check the input"
              " for saturation.";
    case Cause::MixedClass:
        return std::string(plural ? "each" : "it")
            + " may hold two phases. Try more EM loops, a lower Capillarity, or parameters chosen "
              "from the image (Suggest, --auto).";
    }
    return std::string();
}

std::string className(int classIndex, int numberOfClasses)
{
    return format("Class %d (gray %d)", classIndex, grayOfClass(classIndex, numberOfClasses));
}

// The share as a percentage rounded down to one decimal, so that a share
// just below the threshold never reads as the threshold itself.
std::string percentage(double share)
{
    // Rounding to nearest would print 0.00997 as 1.0%, the limit itself. Here it becomes 9.97
    // tenths, floored to 9, and reads 0.9%; a share of 0.0005 gives 0 tenths and the worded
    // answer.
    const double tenths = std::floor(share * 1000.0);
    if (tenths < 1.0)
        return "less than 0.1%";
    return format("%.1f%%", tenths / 10.0);
}

// Whether class c has pixels and a usable variance. The size test comes before the access, so
// variances may be shorter than the number of classes; NaN and infinity are turned down.
bool modelled(const ClassCounts& counts, const std::vector<double>& variances, int c)
{
    return counts.pixels[std::size_t(c)] > 0 && std::size_t(c) < variances.size()
        && std::isfinite(variances[std::size_t(c)]);
}

ClassWarning warningOf(ClassWarning::Kind kind, Cause cause, std::vector<int> classes,
                       std::string finding)
{
    ClassWarning warning;
    warning.kind = kind;
    warning.cause = cause;
    warning.classes = std::move(classes);
    // The text must be built before finding is moved from on the next line.
    warning.text = finding + ": " + adviceOf(cause, false);
    warning.finding = std::move(finding);
    return warning;
}

// Why classes of a run emptied out or all but went (see checkClasses). Two
// phases that merged into one class, or were shared out between two, leave
// classes that overlap or are wider than the rest; classes that are far
// apart for their spread and alike in it each took a phase of their own,
// and a phase between them would have shown.
Cause vanishingCause(const ClassCounts& counts, const std::vector<double>& means,
                     const std::vector<double>& variances, const std::vector<std::int64_t>& held,
                     std::int64_t base)
{
    std::vector<std::pair<double, double>> kept; // mean, sigma
    for (int c = 0; c < counts.numberOfClasses(); ++c) {
        // Leaves out classes that say nothing of a phase's width: unmodelled, nearly gone, or on
        // one gray value. The test of base stands before the division by it. Unqualified,
        // VarianceFloor is not the 0.25 of ClassFit; the finding in checkClasses gives it as 1/12.
        if (!modelled(counts, variances, c) || std::size_t(c) >= means.size() || base <= 0
            || double(held[std::size_t(c)]) / double(base) < SmallClassShare
            || variances[std::size_t(c)] <= VarianceFloor)
            continue;
        kept.emplace_back(means[std::size_t(c)], std::sqrt(variances[std::size_t(c)]));
    }
    // One class left has no neighbour to be compared with, so nothing speaks for spare classes.
    if (kept.size() < 2)
        return Cause::MergedPhases;
    // Sorted by mean, so that comparing each entry with the one before covers the neighbours;
    // class order need not be mean order.
    std::sort(kept.begin(), kept.end());
    bool separated = true;
    double narrowest = kept.front().second;
    double widest = kept.front().second;
    for (std::size_t k = 1; k < kept.size(); ++k) {
        const double sigma = std::max(kept[k - 1].second, kept[k].second);
        const double distance = kept[k].first - kept[k - 1].first;
        // Two of the classes left share a phase: the run had classes to
        // spare.
        if (distance < CloseMeansSpread * sigma)
            return Cause::FewerPhases;
        separated = separated && distance >= SeparatedMeansSpread * sigma;
        narrowest = std::min(narrowest, kept[k].second);
        widest = std::max(widest, kept[k].second);
    }
    // Kept classes (60, 10), (100, 12) and (150, 11) lie 40 and 50 apart, both at least 3 x 12 =
    // 36, and 12 is below 1.5 x 10, so the answer is FewerPhases. With only (60, 10) and (85, 10)
    // the gap of 25 is under 30 and the answer is MergedPhases.
    return separated && widest < MergedSpreadRatio * narrowest ? Cause::FewerPhases
                                                               : Cause::MergedPhases;
}

// "Classes 1 (gray 51), 3 (gray 153) and 4 (gray 204) hold no pixels".
std::string emptyClassesFinding(const std::vector<int>& empty, int numberOfClasses)
{
    // The plural wording needs two or more entries; groupWarnings calls this from the second empty
    // class on.
    std::string finding = "Classes ";
    for (std::size_t e = 0; e < empty.size(); ++e) {
        if (e > 0)
            finding += e + 1 < empty.size() ? ", " : " and ";
        finding += format("%d (gray %d)", empty[e], grayOfClass(empty[e], numberOfClasses));
    }
    return finding + " hold no pixels";
}

// What makes class c of fit not look like one phase.
std::string fitFinding(const ClassFit& fit, int c, int numberOfClasses)
{
    const ClassFit::Class& named = fit.classes[std::size_t(c)];
    // The class to compare with is the narrowest, or the widest when c is itself the narrowest. A
    // poor fit has a judged class, so neither index is -1.
    const int other = c == fit.narrowest ? fit.widest : fit.narrowest;
    const double otherDeviation = fit.classes[std::size_t(other)].deviation;
    std::string finding;
    // The branches must test in the same order as addFitWarning chooses c, or the text would give
    // a reason other than the one that picked the class. The space after \x83 ends the hex escape;
    // the a of "apart" would otherwise be read as another digit of it.
    if (c == splitClass(fit))
        finding = format(" has grays in two groups, around %.1f and %.1f, %.1f \xcf\x83 apart "
                         "(above %.1f)",
                         named.lowerMean, named.upperMean, named.separation, FitSeparationLimit);
    else if (named.distance > FitDistanceLimit)
        finding = format(" has grays that do not follow one Gaussian (Kolmogorov-Smirnov distance "
                         "%.3f, above %.2f; \xcf\x83 %.1f, class %d's %.1f)",
                         named.distance, FitDistanceLimit, named.deviation, other, otherDeviation);
    else
        finding = format(" has a \xcf\x83 of %.1f, %.1f times class %d's (%.1f), above %.1f times",
                         named.deviation, fit.deviationRatio(), other, otherDeviation,
                         FitDeviationRatioLimit);
    return className(c, numberOfClasses) + finding;
}

// The warning of a poor fit, or none.
void addFitWarning(const ClassCounts& counts, std::vector<ClassWarning>& warnings)
{
    const ClassFit fit = ClassFit::of(counts);
    if (!fitIsPoor(fit))
        return;
    const int split = splitClass(fit);
    // One warning at most comes from the fit, however many classes or rules are affected. When
    // neither split nor distance applies, the ratio rule made the fit poor, so widest is a valid
    // index.
    const int c = split >= 0 ? split
                             : (fit.largestDistance() > FitDistanceLimit ? fit.worst : fit.widest);
    warnings.push_back(warningOf(ClassWarning::Kind::PoorFit, Cause::MixedClass, {c},
                                 fitFinding(fit, c, counts.numberOfClasses())));
}

} // namespace

std::vector<ClassWarning> checkClasses(const ClassCounts& counts, const std::vector<double>& means,
                                       const std::vector<double>& variances)
{
    std::vector<ClassWarning> warnings;
    const int classes = counts.numberOfClasses();
    const bool overNonZero = counts.nonZeroTotal > 0;
    const std::int64_t base = overNonZero ? counts.nonZeroTotal : counts.total;
    const std::vector<std::int64_t>& held = overNonZero ? counts.nonZeroPixels : counts.pixels;
    // The non-zero pixels are named only when the image also has zero pixels; otherwise the two
    // totals agree and the plain wording is right.
    const char* const pixelsName = overNonZero && counts.nonZeroTotal < counts.total
        ? "of the non-zero pixels"
        : "of the pixels";
    const Cause vanishing = vanishingCause(counts, means, variances, held, base);

    for (int c = 0; c < classes; ++c) {
        // Emptiness is tested on all pixels but the share below on held. A class with nothing but
        // zero-valued pixels is therefore not empty: its share is 0 and it is reported as small.
        if (counts.pixels[std::size_t(c)] == 0) {
            warnings.push_back(warningOf(ClassWarning::Kind::EmptyClass, vanishing, {c},
                                         className(c, classes) + " holds no pixels"));
            continue;
        }
        const double share = base > 0 ? double(held[std::size_t(c)]) / double(base) : 0.0;
        if (base > 0 && share < SmallClassShare) {
            warnings.push_back(warningOf(ClassWarning::Kind::SmallClass, vanishing, {c},
                                         className(c, classes) + " holds " + percentage(share) + " "
                                             + pixelsName));
        }
        // Not an alternative to the share test: a small class on one gray value gets both
        // warnings. A NaN variance fails the comparison and gives none.
        if (std::size_t(c) < variances.size() && variances[std::size_t(c)] <= VarianceFloor) {
            warnings.push_back(warningOf(ClassWarning::Kind::VarianceFloor, Cause::ClippedPixels,
                                         {c},
                                         className(c, classes)
                                             + " sits on a single gray value (its variance is at "
                                               "or below the floor of 1/12)"));
        }
    }

    for (int a = 0; a < classes; ++a) {
        for (int b = a + 1; b < classes; ++b) {
            // b is the larger index, so testing it against the size of means covers a as well.
            if (!modelled(counts, variances, a) || !modelled(counts, variances, b)
                || std::size_t(b) >= means.size())
                continue;
            const double sigma = std::sqrt(
                std::max(variances[std::size_t(a)], variances[std::size_t(b)]));
            const double distance = std::fabs(means[std::size_t(a)] - means[std::size_t(b)]);
            // Written as a negation so that a NaN mean also skips the pair. Means 100 and 103 with
            // variances 64 and 36 give sigma 8 and a limit of 4, and 3 is below it, so the pair is
            // reported.
            if (!(distance < CloseMeansSpread * sigma))
                continue;
            warnings.push_back(warningOf(
                ClassWarning::Kind::CloseMeans, Cause::OnePhase, {a, b},
                format("Classes %d and %d have means %.1f and %.1f, closer than half the larger"
                       " \xcf\x83 (%.1f)",
                       a, b, means[std::size_t(a)], means[std::size_t(b)], sigma)));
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
        // The negated comparison turns away NaN as well as a separation of exactly the limit,
        // while a minor share of exactly FitMinorShare passes.
        if (!cls.judged || cls.minorShare < FitMinorShare || !(cls.separation > FitSeparationLimit))
            continue;
        if (split < 0 || cls.separation > fit.classes[std::size_t(split)].separation)
            split = int(c);
    }
    return split;
}

bool fitIsPoor(const ClassFit& fit)
{
    // Without a judged class the three terms are -1, 0 and 1, so such a fit is not poor.
    return splitClass(fit) >= 0 || fit.largestDistance() > FitDistanceLimit
        || fit.deviationRatio() > FitDeviationRatioLimit;
}

std::vector<ClassWarningGroup> groupWarnings(const std::vector<ClassWarning>& warnings,
                                             int numberOfClasses)
{
    std::vector<ClassWarningGroup> groups;
    // The empty classes of each group, said in one finding where the first
    // of them was.
    std::vector<std::vector<int>> empty;
    // Index in findings of the one that names the group's empty classes; it means something only
    // once empty[g] has an entry. Both vectors run parallel to groups and must grow with it.
    std::vector<std::size_t> emptyAt;
    for (const ClassWarning& warning : warnings) {
        auto group = std::find_if(groups.begin(), groups.end(), [&](const ClassWarningGroup& g) {
            return g.cause == warning.cause;
        });
        if (group == groups.end()) {
            groups.push_back({warning.cause, {}, {}, std::string()});
            empty.emplace_back();
            emptyAt.push_back(0);
            // push_back may have moved the elements, so the iterator is taken anew.
            group = groups.end() - 1;
        }
        const std::size_t g = std::size_t(group - groups.begin());
        for (const int c : warning.classes) {
            if (std::find(group->classes.begin(), group->classes.end(), c) == group->classes.end())
                group->classes.push_back(c);
        }
        // A further empty class rewrites the earlier finding instead of adding one. Empty 1, small
        // 2 and empty 3 of one cause end as two findings, the first naming classes 1 and 3, while
        // group->classes is 1, 2, 3.
        if (warning.kind == ClassWarning::Kind::EmptyClass && !empty[g].empty()) {
            empty[g].push_back(warning.classes.front());
            group->findings[emptyAt[g]] = emptyClassesFinding(empty[g], numberOfClasses);
            continue;
        }
        if (warning.kind == ClassWarning::Kind::EmptyClass) {
            empty[g].push_back(warning.classes.front());
            emptyAt[g] = group->findings.size();
        }
        group->findings.push_back(warning.finding);
    }
    for (ClassWarningGroup& group : groups) {
        for (std::size_t f = 0; f < group.findings.size(); ++f)
            group.text += (f > 0 ? "; " : "") + group.findings[f];
        // Plural goes by findings, not classes: a pair of close means is one finding and keeps the
        // singular advice, as in its own warning.
        group.text += ": " + adviceOf(group.cause, group.findings.size() > 1);
    }
    return groups;
}

// Returns string literals, which the caller need not free and which stay valid throughout the
// program. Programs that read the output may match these names, so they should not follow a change
// of wording elsewhere.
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
