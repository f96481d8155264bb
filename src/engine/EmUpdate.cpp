#include "EmUpdate.h"

#include <cmath>
#include <limits>
#include <vector>

namespace SegmentationKernel {

void updateClassModel(const unsigned char* input, std::size_t pixels, const MpmWorkspace& tables,
                      ClassModel& model)
{
    const int classes = tables.numberOfClasses();
    std::vector<double> weights(std::size_t(classes), 0.0);
    std::vector<double>& means = model.means;
    std::vector<double>& variances = model.variances;

    for (int l = 0; l < classes; ++l) {
        const std::size_t c = std::size_t(l);
        means[c] = 0.0;
        variances[c] = 0.0;
        const double* marginals = tables.marginals(l);
        for (std::size_t i = 0; i < pixels; ++i) {
            if (input[i] == 0)
                continue;
            const double p = marginals[i];
            weights[c] += p;
            means[c] += p * double(input[i]);
        }
    }
    for (std::size_t c = 0; c < std::size_t(classes); ++c) {
        if (weights[c] != 0.0)
            means[c] = means[c] / weights[c];
    }
    for (int l = 0; l < classes; ++l) {
        const std::size_t c = std::size_t(l);
        const double* marginals = tables.marginals(l);
        for (std::size_t i = 0; i < pixels; ++i) {
            if (input[i] == 0)
                continue;
            const double d = double(input[i]) - means[c];
            variances[c] += d * d * marginals[i];
        }
    }
    for (std::size_t c = 0; c < std::size_t(classes); ++c) {
        if (weights[c] != 0.0)
            variances[c] = variances[c] / weights[c];
        // A zero or undefined variance makes the class's likelihood NaN for
        // every pixel, and one NaN posterior makes every pixel's sum NaN:
        // no label would change for the rest of the run. An occupied class
        // stays sharp but usable; an empty one is retired rather than
        // re-centred on gray 0, where it would capture the zero pixels
        // that the update ignores.
        if (!(weights[c] > 0.0))
            variances[c] = std::numeric_limits<double>::infinity();
        else if (!(variances[c] > 0.0) || !std::isfinite(variances[c]))
            variances[c] = VarianceFloor;
    }
}

} // namespace SegmentationKernel
