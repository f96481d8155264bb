#pragma once

#include "support/LibtiffWriter.h"

#include <QByteArray>
#include <QList>

#include <cstdint>
#include <vector>

// Gray pages of more than 8 bits, and a scene of three phases written both
// as 12-bit data in 16-bit samples and as its 8-bit twin.
namespace DepthFixtures {

// A 16-bit (or 8-bit) gray page of width x height samples, row by row.
LibtiffWriter::Page page16(int width, int height, const std::vector<std::uint16_t>& samples);
LibtiffWriter::Page page8(int width, int height, const std::vector<std::uint8_t>& samples);
// A gray page of bits (9 to 15) bits per sample, packed as TIFF packs them:
// the first sample in the highest bits, each row ending on a whole byte.
LibtiffWriter::Page packedPage(int width, int height, int bits,
                               const std::vector<std::uint16_t>& samples);

struct PhaseScene
{
    int width = 0;
    int height = 0;
    // The phase 0, 1 or 2 of each pixel, row by row.
    std::vector<int> phases;
    // The phases' camera counts with Gaussian noise, within 1..4095.
    std::vector<std::uint16_t> counts12;
    // The same scene in 8 bits: round(count x 255 / 4095), within 1..255.
    std::vector<std::uint8_t> gray8;
};

// Three phases in bands with discs of the other phases, means 900, 2000
// and 3100 counts with a standard deviation of 350 counts, from seed.
PhaseScene threePhaseScene(std::uint32_t seed, int width = 96, int height = 96);

// The share of pixels whose label agrees with its phase, under the best
// matching of the three class gray values (0, 127, 255) to the phases.
double accuracy(const PhaseScene& scene, const QByteArray& labels);

} // namespace DepthFixtures
