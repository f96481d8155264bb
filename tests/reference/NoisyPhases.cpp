/*
 * Builds the phase map by integer arithmetic, then turns each phase in place into its gray level
 * plus noise from a seeded FixtureRandom.
 */
#include "reference/NoisyPhases.h"

#include "reference/FixtureRandom.h"

#include <algorithm>
#include <cmath>

namespace NoisyPhases {

std::vector<unsigned char> phases(int size)
{
    std::vector<unsigned char> phase(std::size_t(size) * std::size_t(size));
    // Multiplying before dividing gives band numbers 0 to 2: for size 9, x = 7 and y = 4 give (2 +
    // 1) % 3 = 0.
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            phase[std::size_t(y) * std::size_t(size) + std::size_t(x)] = static_cast<unsigned char>(
                (x * 3 / size + y * 3 / size) % 3);
    return phase;
}

std::vector<unsigned char> image(int size, double sigma, std::uint32_t seed)
{
    FixtureRandom random(seed);
    const int levels[3] = {64, 128, 192};
    std::vector<unsigned char> pixels = phases(size);
    for (unsigned char& pixel : pixels) {
        // Box-Muller on two uniforms in (0, 1] and [0, 1).
        const double u = (double(random.next()) + 1.0) / 4294967296.0;
        // The added 1 above keeps log away from 0. Separate statements fix which draw becomes u
        // and which v.
        const double v = double(random.next()) / 4294967296.0;
        const double noise = std::sqrt(-2.0 * std::log(u)) * std::cos(6.283185307179586 * v);
        const long gray = std::lround(levels[pixel] + sigma * noise);
        pixel = static_cast<unsigned char>(std::clamp(gray, 1L, 255L));
    }
    return pixels;
}

} // namespace NoisyPhases
