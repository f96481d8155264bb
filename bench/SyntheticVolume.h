#pragma once

#include <cstdint>
#include <vector>

// Test volumes for the benchmark, the counterpart of SyntheticImage: balls of
// `phases` gray levels on a background of the darkest one, with noise, no
// voxel 0, page after page. Equal arguments give equal volumes.
namespace SyntheticVolume {

std::vector<std::uint8_t> make(int width, int height, int depth, int phases, std::uint32_t seed);

} // namespace SyntheticVolume
