/*
 * Turns sample vectors into gray pages for LibtiffWriter, and makes and scores a synthetic scene
 * for segmentation. The page builders either copy the samples' bytes as they lie in memory or pack
 * them bit by bit. threePhaseScene() fills the vectors of a scene in one pass, so an index means
 * the same pixel in each. accuracy() compares a label image with the scene's phases, whatever
 * order the classes came out in.
 */
#include "support/DepthFixtures.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <random>

namespace DepthFixtures {

LibtiffWriter::Page page16(int width, int height, const std::vector<std::uint16_t>& samples)
{
    LibtiffWriter::Page page;
    page.width = width;
    page.height = height;
    page.bitsPerSample = 16;
    page.samples = QByteArray(reinterpret_cast<const char*>(samples.data()),
                              qsizetype(samples.size() * sizeof(std::uint16_t)));
    return page;
}

LibtiffWriter::Page page8(int width, int height, const std::vector<std::uint8_t>& samples)
{
    LibtiffWriter::Page page;
    page.width = width;
    page.height = height;
    page.samples = QByteArray(reinterpret_cast<const char*>(samples.data()),
                              qsizetype(samples.size()));
    return page;
}

LibtiffWriter::Page packedPage(int width, int height, int bits,
                               const std::vector<std::uint16_t>& samples)
{
    LibtiffWriter::Page page;
    page.width = width;
    page.height = height;
    page.bitsPerSample = quint16(bits);
    for (int y = 0; y < height; ++y) {
        std::uint32_t held = 0;
        int heldBits = 0;
        for (int x = 0; x < width; ++x) {
            // No mask is applied, so a sample must fit in bits. At most 7 + 15 = 22 bits wait
            // here, and older ones shift out at the top. With 12 bits, 0xABC gives the byte 0xAB
            // and leaves 0xC; 0xDEF then completes 0xCD and 0xEF.
            held = (held << bits) | samples[std::size_t(y) * std::size_t(width) + std::size_t(x)];
            heldBits += bits;
            while (heldBits >= 8) {
                heldBits -= 8;
                page.samples.append(char((held >> heldBits) & 0xffu));
            }
        }
        // Three 12-bit samples make 36 bits: four bytes and 4 bits left, which move to the top of
        // a fifth, zero-filled byte.
        if (heldBits > 0)
            page.samples.append(char((held << (8 - heldBits)) & 0xffu));
    }
    return page;
}

PhaseScene threePhaseScene(std::uint32_t seed, int width, int height)
{
    PhaseScene scene;
    scene.width = width;
    scene.height = height;
    // mt19937 is the same sequence everywhere; the normal draws are made
    // here (Box-Muller) because std::normal_distribution is not.
    std::mt19937 generator(seed);
    // Adding 0.5 keeps the value strictly between 0 and 1, as the logarithm below needs a nonzero
    // argument.
    const auto uniform = [&generator] { return (double(generator()) + 0.5) / 4294967296.0; };
    const double means[3] = {900.0, 2000.0, 3100.0};
    const double sigma = 350.0;
    struct Disc
    {
        int x, y, r, phase;
    };
    // At 96 x 96 the first disc has its centre at (16, 24) and radius 9, so phase 2 sits inside
    // the band of phase 0, whose columns are 0 to 31.
    const Disc discs[] = {{width / 6, height / 4, width / 10, 2},
                          {width / 2, 3 * height / 4, width / 9, 0},
                          {5 * width / 6, height / 3, width / 10, 1}};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            int phase = std::min(2, 3 * x / width);
            for (const Disc& disc : discs) {
                if ((x - disc.x) * (x - disc.x) + (y - disc.y) * (y - disc.y) <= disc.r * disc.r)
                    phase = disc.phase;
            }
            const double normal = std::sqrt(-2.0 * std::log(uniform()))
                * std::cos(2.0 * 3.14159265358979323846 * uniform());
            const double counts = std::clamp(std::round(means[phase] + sigma * normal), 1.0,
                                             4095.0);
            scene.phases.push_back(phase);
            scene.counts12.push_back(std::uint16_t(counts));
            scene.gray8.push_back(
                std::uint8_t(std::clamp(std::round(counts * 255.0 / 4095.0), 1.0, 255.0)));
        }
    }
    return scene;
}

double accuracy(const PhaseScene& scene, const QByteArray& labels)
{
    if (labels.size() != qsizetype(scene.phases.size()) || labels.isEmpty())
        return 0.0;
    // Must start sorted: next_permutation() returns false only after the last of the six orders.
    std::array<int, 3> phaseOfClass = {0, 1, 2};
    double best = 0.0;
    do {
        std::size_t agree = 0;
        for (std::size_t i = 0; i < scene.phases.size(); ++i) {
            const int gray = static_cast<unsigned char>(labels[qsizetype(i)]);
            const int label = gray == 0 ? 0 : (gray == 255 ? 2 : 1);
            agree += phaseOfClass[std::size_t(label)] == scene.phases[i] ? 1 : 0;
        }
        // Taking the best of all orders means that a uniform label image still scores the share of
        // one whole phase, the largest.
        best = std::max(best, double(agree) / double(scene.phases.size()));
    } while (std::next_permutation(phaseOfClass.begin(), phaseOfClass.end()));
    return best;
}

} // namespace DepthFixtures
