#pragma once

#include <cstdint>
#include <string>
#include <vector>

class FixtureRandom;

// Test pictures for the benchmark, made in code so that every run measures
// the same pixels: overlapping discs of `phases` gray levels on a background
// of the darkest one, with noise, no pixel 0. Equal arguments give equal
// images.
namespace SyntheticImage {

std::vector<std::uint8_t> make(int width, int height, int phases, std::uint32_t seed);

// The gray levels of the phases: 128 for one, else spread over 50 .. 200.
std::vector<int> phaseLevels(int phases);

// Roughly Gaussian noise, the sum of three uniforms from random, added to
// every value and clamped to 1 .. 255.
void addNoise(std::vector<std::uint8_t>& values, FixtureRandom& random);

// Writes width x height gray bytes to path as a binary PGM, or as an
// uncompressed 8-bit TIFF in strips of about 64 KiB, as cameras write them;
// false when the file cannot be written whole.
bool writePgm(const std::vector<std::uint8_t>& image, int width, int height,
              const std::string& path);
bool writeTiff(const std::vector<std::uint8_t>& image, int width, int height,
               const std::string& path);

} // namespace SyntheticImage
