#include "MpmSampler.h"

#include <cmath>

namespace SegmentationKernel {

namespace {

// sqrt(2 pi), the normal density's constant factor.
constexpr double SqrtTwoPi = 2.5066282746310002;

void fillLikelihoods(const SamplerRequest& request, const ClassModel& model,
                     MpmWorkspace& tables)
{
    const int classes = tables.numberOfClasses();
    const std::size_t pixels = request.width * request.height;
    double* constants = tables.constants();
    double* scales = tables.scales();
    for (int l = 0; l < classes; ++l) {
        constants[l] = -std::log(std::sqrt(model.variances[std::size_t(l)]) * SqrtTwoPi);
        scales[l] = model.variances[std::size_t(l)] * (-2.0);
    }
    // The log-likelihoods are formed once per call so that no logarithm or
    // square root is left inside the sweeps.
    for (int l = 0; l < classes; ++l) {
        double* marginals = tables.marginals(l);
        double* likelihoods = tables.likelihoods(l);
        const double mean = model.means[std::size_t(l)];
        for (std::size_t i = 0; i < pixels; ++i) {
            marginals[i] = 0.0;
            const double x = double(request.input[i]) - mean;
            likelihoods[i] = (x * x) / scales[l] + constants[l];
        }
    }
}

// Neighbours of (x, y) among the eight that lie inside the image whose label
// differs from cls. Labels outside the class range differ from every class.
unsigned disagreeingNeighbours(const unsigned char* labels, std::size_t width,
                               std::size_t height, std::size_t x, std::size_t y, int cls)
{
    unsigned count = 0;
    const std::size_t firstRow = y > 0 ? y - 1 : y;
    const std::size_t lastRow = y + 1 < height ? y + 1 : y;
    const std::size_t firstColumn = x > 0 ? x - 1 : x;
    const std::size_t lastColumn = x + 1 < width ? x + 1 : x;
    for (std::size_t ny = firstRow; ny <= lastRow; ++ny) {
        for (std::size_t nx = firstColumn; nx <= lastColumn; ++nx) {
            if (nx == x && ny == y)
                continue;
            if (int(labels[ny * width + nx]) != cls)
                ++count;
        }
    }
    return count;
}

void samplePixel(const SamplerRequest& request, const ClassModel& model, MpmWorkspace& tables,
                 Random& random, std::size_t x, std::size_t y)
{
    const int classes = tables.numberOfClasses();
    const std::size_t i = y * request.width + x;
    double* posteriors = tables.posteriors();
    unsigned* disagreeing = tables.disagreeing();

    double sum = 0.0;
    for (int l = 0; l < classes; ++l) {
        disagreeing[l] =
            disagreeingNeighbours(request.labels, request.width, request.height, x, y, l);
        const double smoothing = double(disagreeing[l]) * request.beta;
        posteriors[l] =
            std::exp((tables.likelihoods(l)[i] - smoothing) - model.gamma[std::size_t(l)]);
        sum = sum + posteriors[l];
    }

    const double u = random.next();
    // Inverse cumulative sampling. The scan runs over every class: a later
    // class whose running sum starts exactly at u is taken as well, and a
    // NaN sum takes none, leaving the pixel as it was.
    double cumulative = 0.0;
    for (int l = 0; l < classes; ++l) {
        if (u >= cumulative) {
            cumulative = cumulative + posteriors[l] / sum;
            if (cumulative >= u) {
                request.labels[i] = static_cast<unsigned char>(l);
                tables.marginals(l)[i] += 1.0;
            }
        } else {
            cumulative = cumulative + posteriors[l] / sum;
        }
    }
}

} // namespace

bool sampleMarginals(const SamplerRequest& request, const ClassModel& model,
                     MpmWorkspace& tables, Random& random, SweepCounter& counter,
                     const SegmentationCallbacks& callbacks)
{
    if (callbacks.cancelRequested())
        return false;
    fillLikelihoods(request, model, tables);

    for (int sweep = 0; sweep < request.sweeps; ++sweep) {
        counter.current += 1;
        if (callbacks.progress)
            callbacks.progress({counter.current, counter.total,
                                SweepProgress::percentOf(counter.current, counter.total)});
        for (std::size_t y = 0; y < request.height; ++y) {
            if (callbacks.cancelRequested())
                return false;
            for (std::size_t x = 0; x < request.width; ++x)
                samplePixel(request, model, tables, random, x, y);
        }
    }

    const int classes = tables.numberOfClasses();
    const std::size_t pixels = request.width * request.height;
    const double sweeps = double(request.sweeps);
    for (int l = 0; l < classes; ++l) {
        double* marginals = tables.marginals(l);
        for (std::size_t i = 0; i < pixels; ++i)
            marginals[i] = marginals[i] / sweeps;
    }
    return true;
}

} // namespace SegmentationKernel
