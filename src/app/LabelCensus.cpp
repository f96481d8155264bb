/*
 * Recovers from the pixels of a segmented image what a run would have known: the number of classes
 * and the mean and variance of each. Both methods rely on classOfGray(), where a negative class
 * means that the gray value is no label.
 */
#include "app/LabelCensus.h"

#include "kernel/GrayMapping.h"

#include <array>
#include <limits>
#include <vector>

int LabelCensus::classCountOf(const unsigned char* segmented, std::size_t count, int maximum)
{
    // With no gray value present, one class would fit trivially.
    if (count == 0)
        return 0;
    std::array<bool, 256> present{};
    for (std::size_t i = 0; i < count; ++i)
        present[segmented[i]] = true;
    for (int classes = 1; classes <= maximum; ++classes) {
        bool fits = true;
        for (int gray = 0; gray < 256 && fits; ++gray)
            fits = !present[std::size_t(gray)]
                || SegmentationKernel::classOfGray(gray, classes) >= 0;
        if (fits)
            return classes;
    }
    return 0;
}

SegmentationOutcome LabelCensus::modelOf(const unsigned char* input, const unsigned char* segmented,
                                         std::size_t count, int classes)
{
    // The class of each gray value, looked up once per pixel.
    std::array<int, 256> classOf{};
    for (int gray = 0; gray < 256; ++gray)
        classOf[std::size_t(gray)] = SegmentationKernel::classOfGray(gray, classes);
    const std::size_t size = std::size_t(classes > 0 ? classes : 0);
    std::vector<double> sums(size, 0.0);
    std::vector<double> weights(size, 0.0);
    for (std::size_t i = 0; i < count; ++i) {
        const int c = classOf[segmented[i]];
        if (c >= 0 && input[i] != 0) {
            sums[std::size_t(c)] += double(input[i]);
            weights[std::size_t(c)] += 1.0;
        }
    }
    SegmentationOutcome outcome;
    // NaN stays for a class without counted pixels, which the loops below skip rather than divide
    // by zero.
    outcome.means.assign(size, std::numeric_limits<double>::quiet_NaN());
    outcome.variances.assign(size, std::numeric_limits<double>::quiet_NaN());
    for (std::size_t c = 0; c < size; ++c) {
        if (weights[c] > 0.0)
            outcome.means[c] = sums[c] / weights[c];
    }
    // The deviations need the finished means, hence a second pass with the same condition as the
    // first. Inputs 10, 20 and 0 in one class give a mean of 15 and a variance of 25, the 0 left
    // out.
    std::vector<double> squares(size, 0.0);
    for (std::size_t i = 0; i < count; ++i) {
        const int c = classOf[segmented[i]];
        if (c >= 0 && input[i] != 0) {
            const double deviation = double(input[i]) - outcome.means[std::size_t(c)];
            squares[std::size_t(c)] += deviation * deviation;
        }
    }
    for (std::size_t c = 0; c < size; ++c) {
        if (weights[c] > 0.0)
            outcome.variances[c] = squares[c] / weights[c];
    }
    return outcome;
}
