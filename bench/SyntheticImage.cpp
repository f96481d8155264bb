#include "SyntheticImage.h"

#include "reference/FixtureRandom.h"

#include <algorithm>

namespace SyntheticImage {

std::vector<int> phaseLevels(int phases)
{
    const int levels = std::max(phases, 1);
    std::vector<int> level(static_cast<std::size_t>(levels));
    for (int k = 0; k < levels; ++k)
        level[std::size_t(k)] = levels == 1 ? 128 : 50 + k * 150 / (levels - 1);
    return level;
}

void addNoise(std::vector<std::uint8_t>& values, FixtureRandom& random)
{
    for (auto& v : values) {
        const int noise = random.below(25) + random.below(25) + random.below(25) - 36;
        v = std::uint8_t(std::clamp(int(v) + noise, 1, 255));
    }
}

std::vector<std::uint8_t> make(int width, int height, int phases, std::uint32_t seed)
{
    FixtureRandom random(seed);
    const std::vector<int> level = phaseLevels(phases);
    const int levels = int(level.size());

    std::vector<std::uint8_t> image(std::size_t(width) * std::size_t(height),
                                    std::uint8_t(level[0]));
    const int scale = std::max(1, std::min(width, height));
    const int discs = 12 + width * height / 8192;
    for (int d = 0; d < discs; ++d) {
        const int cx = random.below(width);
        const int cy = random.below(height);
        const int radius = 2 + random.below(std::max(1, scale / 10));
        const std::uint8_t value = std::uint8_t(level[std::size_t(random.below(levels))]);
        for (int y = std::max(0, cy - radius); y <= std::min(height - 1, cy + radius); ++y)
            for (int x = std::max(0, cx - radius); x <= std::min(width - 1, cx + radius); ++x)
                if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius)
                    image[std::size_t(y) * std::size_t(width) + std::size_t(x)] = value;
    }
    addNoise(image, random);
    return image;
}

} // namespace SyntheticImage
