/*
 * Scores a segmentation by reducing the images to one gray histogram per class and working from
 * those. One pass over the pixels fills the histograms and finds the gray range; the classes that
 * hold pixels then get consecutive numbers, and the gray term is formed from the histograms alone.
 * A last pass writes the label image in the new numbers for the ring fit, so the numbering has to
 * be complete before it starts.
 */
#include "internal/LabelCriterion.h"

#include "internal/RingPseudoLikelihood.h"
#include "kernel/GrayMapping.h"
#include "kernel/NormalDistribution.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace {

constexpr int Grays = 256;
constexpr unsigned char NoClass = 255;
constexpr double VarianceFloor = 0.25;

using Histogram = std::array<std::int64_t, Grays>;

// Mean and deviation of the pixels of histogram from gray first to last
// (both included), from whole-number sums.
void model(const Histogram& histogram, int first, int last, double* mean, double* deviation)
{
    // The range must hold at least one pixel, as count divides both results.
    std::int64_t count = 0;
    std::int64_t sum = 0;
    for (int g = first; g <= last; ++g) {
        count += histogram[std::size_t(g)];
        sum += std::int64_t(g) * histogram[std::size_t(g)];
    }
    *mean = double(sum) / double(count);
    // Two pixels of gray 10 and one of 13 give mean 11, squares 2 x 1 + 4 = 6 and variance 2. A
    // class of a single gray has squares 0, and the floor makes its deviation 0.5, not 0.
    double squares = 0.0;
    for (int g = first; g <= last; ++g) {
        const double d = double(g) - *mean;
        squares += (d * d) * double(histogram[std::size_t(g)]);
    }
    *deviation = std::sqrt(std::max(squares / double(count), VarianceFloor));
}

} // namespace

LabelCriterion::Score LabelCriterion::of(const unsigned char* input, const unsigned char* segmented,
                                         int width, int height, int classes)
{
    const std::size_t count = std::size_t(width) * std::size_t(height);
    std::array<int, Grays> classOf{};
    for (int g = 0; g < Grays; ++g)
        classOf[std::size_t(g)] = SegmentationKernel::classOfGray(g, classes);

    // Each label's histogram of non-zero grays, and the image's range.
    std::vector<Histogram> histograms(std::size_t(classes), Histogram{});
    int lowest = Grays;
    int highest = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const int label = classOf[segmented[i]];
        if (input[i] == 0 || label < 0)
            continue;
        ++histograms[std::size_t(label)][input[i]];
        lowest = std::min(lowest, int(input[i]));
        highest = std::max(highest, int(input[i]));
    }

    Score score;
    std::array<unsigned char, Grays> used;
    used.fill(NoClass);
    // Points into histograms, which must not be resized from here on.
    std::vector<const Histogram*> kept;
    for (int l = 0; l < classes; ++l) {
        std::int64_t pixels = 0;
        for (const std::int64_t n : histograms[std::size_t(l)])
            pixels += n;
        score.pixels += pixels;
        if (pixels == 0)
            continue;
        // The size before the push is the class's new number: if only classes 0 and 2 of three
        // hold pixels, they become 0 and 1.
        used[std::size_t(SegmentationKernel::grayOfClass(l, classes))] = static_cast<unsigned char>(
            kept.size());
        kept.push_back(&histograms[std::size_t(l)]);
    }
    score.classesUsed = int(kept.size());
    // Without pixels the score keeps its zeros; the logarithm of N below would be infinite.
    if (score.pixels == 0)
        return score;

    for (const Histogram* histogram : kept) {
        std::int64_t pixels = 0;
        std::int64_t inner = 0;
        for (int g = 0; g < Grays; ++g) {
            pixels += (*histogram)[std::size_t(g)];
            if (g > lowest && g < highest)
                inner += (*histogram)[std::size_t(g)];
        }
        if (double(pixels) >= ShownShare * double(score.pixels))
            ++score.classesShown;
        // A class without inner pixels adds nothing to D.
        if (inner == 0)
            continue;
        // At least one inner pixel is certain here, so model() does not divide by 0.
        double mean = 0.0;
        double deviation = 0.0;
        model(*histogram, lowest + 1, highest - 1, &mean, &deviation);
        for (int g = lowest + 1; g < highest; ++g) {
            const std::int64_t n = (*histogram)[std::size_t(g)];
            if (n > 0)
                score.grayTerm += double(n)
                    * NormalDistribution::logBin(double(g), mean, deviation);
        }
    }

    std::vector<unsigned char> labels(count);
    std::vector<unsigned char> counted(count);
    for (std::size_t i = 0; i < count; ++i) {
        // A pixel of input 0 keeps its label for its neighbours' sake but is not counted.
        labels[i] = used[segmented[i]];
        counted[i] = input[i] != 0 && labels[i] != NoClass;
    }
    const RingPseudoLikelihood ring(labels.data(), counted.data(), std::size_t(width),
                                    std::size_t(height), score.classesUsed);
    const RingPseudoLikelihood::Fit fit = ring.fit();
    score.weight = fit.weight;
    score.pseudoLikelihood = fit.value;
    // Two parameters per class and one for the weight: 3 classes and 1000 pixels cost 7 x ln 1000,
    // about 48.4.
    score.value = -2.0 * (score.pseudoLikelihood + score.grayTerm)
        + double(2 * score.classesUsed + 1) * std::log(double(score.pixels));
    return score;
}
