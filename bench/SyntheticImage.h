#pragma once

#include <cstdint>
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

} // namespace SyntheticImage
