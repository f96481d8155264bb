/*
 * Computes the values a segmentation run starts from. The mean and deviation of the non-zero
 * pixels feed the initial class model, while the label draw and the smoothing schedule stand on
 * their own. Gray 0 is left out of the statistics, and label 0 out of the draw.
 */
#include "InitialEstimates.h"

#include <cmath>
#include <cstdint>

namespace SegmentationKernel {

GrayStatistics nonZeroStatistics(const unsigned char* input, std::size_t pixels)
{
    std::int64_t sum = 0;
    std::int64_t sumOfSquares = 0;
    std::int32_t count = 0;
    for (std::size_t i = 0; i < pixels; ++i) {
        const std::int64_t value = input[i];
        if (value != 0) {
            sum += value;
            sumOfSquares += value * value;
            ++count;
        }
    }
    const double mean = double(sum) / double(count);
    // Needs only one pass over the pixels. Values 2 and 4 give sum 6, mean 3 and squares 20, so
    // the variance is (20 - 18) / 2 = 1.
    const double variance = (double(sumOfSquares) - double(sum) * mean) / double(count);
    return {mean, std::sqrt(variance)};
}

ClassModel initialClassModel(const GrayStatistics& statistics, int numberOfClasses, float gamma)
{
    const std::size_t classes = std::size_t(numberOfClasses);
    ClassModel model;
    model.means.assign(classes, 0.0);
    model.variances.assign(classes, 20.0);
    model.gamma.assign(classes, double(gamma));

    const double mu = statistics.mean;
    const double sigma = statistics.deviation;
    const int half = numberOfClasses / 2;
    // Odd counts centre one class on the mean; even counts straddle it.
    const int upperBase = (numberOfClasses % 2 == 1) ? half : half - 1;
    if (numberOfClasses % 2 == 1)
        model.means[std::size_t(half)] = mu;
    // Fills outwards from the middle, so means ascend with the class index. Four classes get mu -
    // sigma, mu - sigma / 2, mu + sigma / 2 and mu + sigma.
    for (int j = 1; j <= half; ++j) {
        const double offset = double(j) * sigma;
        model.means[std::size_t(upperBase + j)] = offset * 0.5 + mu;
        model.means[std::size_t(half - j)] = offset * (-0.5) + mu;
    }
    return model;
}

void drawInitialLabels(unsigned char* labels, std::size_t pixels, int numberOfClasses,
                       Random& random)
{
    // With 3 classes the range is 4, so a draw of 0.8 gives 3.2 and label 3.
    const double range = double(numberOfClasses + 1);
    for (std::size_t i = 0; i < pixels; ++i) {
        if (labels[i] != 0)
            labels[i] = static_cast<unsigned char>(int(random.next() * range));
    }
}

void fillBetaSchedule(double* schedule, float beta, int emIterations)
{
    const double b = double(beta);
    // The general formula would divide 0 by 0 for a single iteration.
    if (emIterations == 1) {
        schedule[0] = b;
        return;
    }
    const unsigned count = unsigned(emIterations);
    for (unsigned k = 0; k < count; ++k) {
        // Three iterations with beta 2 give positions 0, 0.5 and 1, and weights 2, 2.1875 and 50.
        const double position = double(k) / (double(count) - 1.0);
        schedule[k] = std::pow(position, 8.0) * (b * 25.0 - b) + b;
    }
}

} // namespace SegmentationKernel
