#pragma once

#include <cstdint>
#include <vector>

// Test pictures for the benchmark, made in code so that every run measures
// the same pixels: overlapping discs of `phases` gray levels on a background
// of the darkest one, with noise, no pixel 0. Equal arguments give equal
// images.
namespace SyntheticImage {

std::vector<std::uint8_t> make(int width, int height, int phases, std::uint32_t seed);

} // namespace SyntheticImage
