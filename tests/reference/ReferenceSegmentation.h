#pragma once

#include "kernel/SegmentationParameters.h"
#include "kernel/VolumeParameters.h"

#include <cstdint>
#include <functional>
#include <vector>

// A second, deliberately literal transcription of the EM/MPM run, kept for
// differential tests of the engine: every step written out in the obvious
// way, with the same floating-point operations in the same order, and none
// of the engine's structure. Includes the engine's rules for the degenerate
// cases: tables sized by the class count, a single EM iteration sampling
// with beta, an empty class getting an infinite variance and an occupied
// one with a zero or undefined variance 1/12, a label left at the
// class count mapped to 255, and one class mapped to 0.
namespace Reference {

// Labels of the last sweep and marginals of one EM iteration, as seen right
// after its sampling (before its update): marginals[l][i].
using Observer = std::function<void(int emIteration, const std::vector<std::uint8_t>& labels,
                                    const std::vector<std::vector<double>>& marginals)>;

struct Result
{
    std::vector<std::uint8_t> output;
    std::vector<double> means;
    std::vector<double> variances;
};

// The whole run: input and seed are width x height bytes; seed is the
// initial content of the output buffer.
Result segment(const std::vector<std::uint8_t>& input, const std::vector<std::uint8_t>& seed,
               int width, int height, const SegmentationParameters& run,
               const Observer& observer = {});

// The whole run on a volume of depth pages of width x height voxels, page
// after page in input and seed: the same EM iterations over all voxels,
// each sampling with sampleVolume().
Result segmentVolume(const std::vector<std::uint8_t>& input, const std::vector<std::uint8_t>& seed,
                     int width, int height, int depth, const SegmentationParameters& run,
                     const VolumeParameters& volume, const Observer& observer = {});

// The inverse cumulative scan of one pixel, literally: posteriors e[0 ..
// classes - 1], their sum formed from 0.0 in class order, draw u; take(l)
// for every class taken, in order.
template <typename Take> void scanClasses(const double* e, int classes, double u, Take&& take)
{
    double sum = 0.0;
    for (int l = 0; l < classes; l++)
        sum = sum + e[l];
    double cum = 0.0;
    for (int l = 0; l < classes; l++) {
        if (u >= cum) {
            cum = cum + e[l] / sum;
            if (cum >= u)
                take(l);
        } else {
            cum = cum + e[l] / sum;
        }
    }
}

// One sampler call alone (the likelihood table, M sweeps, the division by
// M), on a generator state that the caller passes in and gets back.
void sample(const std::vector<std::uint8_t>& input, std::vector<std::uint8_t>& labels,
            std::vector<std::vector<double>>& marginals, double beta,
            const std::vector<double>& gamma, const std::vector<double>& means,
            const std::vector<double>& variances, int width, int height, int sweeps,
            std::int64_t& generatorState);

// One sampler call on a volume, literally: for every voxel in page, row,
// column order and every class, n_in of its 8 in-plane and n_out of its
// out-of-plane neighbours (volume.neighbours) disagree, and the exponent is
// exp((likelihood - (n_in + w_z x n_out) x beta) - gamma).
void sampleVolume(const std::vector<std::uint8_t>& input, std::vector<std::uint8_t>& labels,
                  std::vector<std::vector<double>>& marginals, double beta,
                  const std::vector<double>& gamma, const std::vector<double>& means,
                  const std::vector<double>& variances, int width, int height, int depth,
                  const VolumeParameters& volume, int sweeps, std::int64_t& generatorState);

} // namespace Reference
