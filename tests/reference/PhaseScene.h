#pragma once

#include <cstdint>
#include <vector>

// Synthetic scenes of phases with known truth, for the tests of the
// automatic choice of parameters and of the fit warning: a smooth random
// field (white noise blurred three times by a box of the given radius) cut
// at its quantiles into bands of the given shares, phase k the k-th band,
// so that the phases form coarse regions of about the radius and phase k
// touches k - 1 and k + 1; each phase at its gray level with Gaussian noise
// of deviation sigma, rounded and clamped to 1..255 so that no pixel is 0.
// Equal recipes give equal scenes.
namespace PhaseScene {

struct Recipe
{
    int width = 128;
    int height = 128;
    std::vector<double> levels; // one per phase
    std::vector<double> shares; // one per phase, adding up to 1
    double sigma = 10.0;
    int radius = 6;
    std::uint32_t seed = 1;
};

struct Scene
{
    int width = 0;
    int height = 0;
    std::vector<unsigned char> pixels;
    std::vector<unsigned char> truth; // the phase of each pixel
};

// A recipe of width x height pixels, the other fields at their defaults.
Recipe recipe(int width, int height, std::vector<double> levels, std::vector<double> shares,
              double sigma);

Scene make(const Recipe& recipe);

// The share of pixels in their true phase under the best one-to-one
// matching of the classes of labels (0 .. classes - 1) to the phases.
double accuracy(const std::vector<unsigned char>& labels, int classes,
                const std::vector<unsigned char>& truth, int phases);

} // namespace PhaseScene
