/*
 * Fills a volume with random balls by the same scheme as the synthetic images, sharing their gray
 * levels and noise. The noise continues the generator that placed the balls, so the order of draws
 * decides the result for a seed.
 */
#include "SyntheticVolume.h"

#include "SyntheticImage.h"
#include "reference/FixtureRandom.h"

#include <algorithm>

namespace SyntheticVolume {

std::vector<std::uint8_t> make(int width, int height, int depth, int phases, std::uint32_t seed)
{
    FixtureRandom random(seed);
    const std::vector<int> level = SyntheticImage::phaseLevels(phases);
    const std::size_t page = std::size_t(width) * std::size_t(height);
    std::vector<std::uint8_t> volume(page * std::size_t(depth), std::uint8_t(level[0]));
    // The longest side sets the scale, so in a shallow volume a ball can be thicker than the
    // depth; the loops clip it.
    const int scale = std::max({1, width, height, depth});
    // 512 x 512 x 64 voxels give 12 + 64 = 76 balls.
    const int balls = 12 + int(volume.size() / 262144);
    for (int b = 0; b < balls; ++b) {
        const int cx = random.below(width);
        const int cy = random.below(height);
        const int cz = random.below(depth);
        const int radius = 2 + random.below(std::max(1, scale / 10));
        const auto value = std::uint8_t(level[std::size_t(random.below(int(level.size())))]);
        for (int z = std::max(0, cz - radius); z <= std::min(depth - 1, cz + radius); ++z)
            for (int y = std::max(0, cy - radius); y <= std::min(height - 1, cy + radius); ++y)
                for (int x = std::max(0, cx - radius); x <= std::min(width - 1, cx + radius); ++x)
                    if ((x - cx) * (x - cx) + (y - cy) * (y - cy) + (z - cz) * (z - cz)
                        <= radius * radius)
                        volume[std::size_t(z) * page + std::size_t(y) * std::size_t(width)
                               + std::size_t(x)] = value;
    }
    SyntheticImage::addNoise(volume, random);
    return volume;
}

} // namespace SyntheticVolume
