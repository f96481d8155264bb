#pragma once

#include <cstdint>
#include <vector>

// A synthetic three-phase image for the tests of the class model: a
// size x size picture of phases at gray 64, 128 and 192 in staggered bands,
// each covering about a third of the pixels, with Gaussian noise of
// standard deviation sigma, clamped to 1..255 so that no pixel is 0. Equal
// arguments give equal images.
namespace NoisyPhases {

std::vector<unsigned char> image(int size, double sigma, std::uint32_t seed);

// The phase (0, 1 or 2) each pixel of image() was drawn from.
std::vector<unsigned char> phases(int size);

} // namespace NoisyPhases
