/*
 * Draws reproducible test pictures and writes them as PGM or TIFF. make paints discs over a
 * uniform background, using the levels from phaseLevels, and then passes the same random generator
 * on to addNoise, so the order of draws is part of what a seed means. Both writers assemble the
 * whole file in memory and hand it to writeFile.
 */
#include "SyntheticImage.h"

#include "reference/FixtureRandom.h"

#include <algorithm>
#include <cstdio>

namespace SyntheticImage {

std::vector<int> phaseLevels(int phases)
{
    // Zero or negative counts are treated as one phase, so the result is never empty. Three phases
    // give 50, 125, 200; five give 50, 87, 125, 162, 200, rounded down.
    const int levels = std::max(phases, 1);
    std::vector<int> level(static_cast<std::size_t>(levels));
    for (int k = 0; k < levels; ++k)
        level[std::size_t(k)] = levels == 1 ? 128 : 50 + k * 150 / (levels - 1);
    return level;
}

void addNoise(std::vector<std::uint8_t>& values, FixtureRandom& random)
{
    for (auto& v : values) {
        // Three draws of 0 to 24 sum to 0 to 72; subtracting 36 centres the noise on zero, within
        // -36 to 36.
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
    // The count grows with the area: 2048 x 2048 gives 12 + 512 = 524 discs.
    const int discs = 12 + width * height / 8192;
    for (int d = 0; d < discs; ++d) {
        // One draw per statement fixes their order. Reordering, adding or removing a draw changes
        // the image for every seed.
        const int cx = random.below(width);
        const int cy = random.below(height);
        // For a shorter side of 2048 the radius runs from 2 to 205. Discs may reach past the edge;
        // the loops clip them, and later discs cover earlier ones.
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

namespace {

bool writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose comes first so that the file is closed even after a short write. Its result matters
    // because buffered bytes may only reach the disk there.
    return std::fclose(file) == 0 && written;
}

void put16(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    out.push_back(std::uint8_t(value));
    out.push_back(std::uint8_t(value >> 8));
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    // The low half goes first, matching the little-endian byte order of put16.
    put16(out, value & 0xffffu);
    put16(out, value >> 16);
}

} // namespace

bool writePgm(const std::vector<std::uint8_t>& image, int width, int height,
              const std::string& path)
{
    const std::string header = "P5\n" + std::to_string(width) + " " + std::to_string(height)
        + "\n255\n";
    std::vector<std::uint8_t> bytes(header.begin(), header.end());
    bytes.insert(bytes.end(), image.begin(), image.end());
    return writeFile(path, bytes);
}

bool writeTiff(const std::vector<std::uint8_t>& image, int width, int height,
               const std::string& path)
{
    // Little-endian: the header, the strips, their offsets and sizes, then
    // the one directory.
    const std::uint32_t rowsPerStrip = std::uint32_t(std::max(1, 65536 / std::max(1, width)));
    // Rounded up, so a partial last strip counts. At width 2048 a strip has 32 rows, and 100 rows
    // need 4 strips.
    const std::uint32_t strips = (std::uint32_t(height) + rowsPerStrip - 1) / rowsPerStrip;
    const std::uint32_t dataEnd = 8 + std::uint32_t(image.size());
    // Tables start on a word boundary.
    const std::uint32_t offsetsAt = dataEnd + (dataEnd & 1u);
    const std::uint32_t sizesAt = offsetsAt + 4 * strips;
    // Both tables hold 4 bytes per strip, so the directory also starts at an even offset.
    const std::uint32_t directoryAt = sizesAt + 4 * strips;
    std::vector<std::uint8_t> out{'I', 'I'};
    put16(out, 42);
    put32(out, directoryAt);
    out.insert(out.end(), image.begin(), image.end());
    // Adds the one padding byte when the pixel data ends at an odd offset, so that the table lands
    // where offsetsAt says.
    out.resize(offsetsAt, 0);
    const std::uint32_t stripBytes = rowsPerStrip * std::uint32_t(width);
    for (std::uint32_t k = 0; k < strips; ++k)
        put32(out, 8 + k * stripBytes);
    // The last strip takes what remains: 2048 x 100 pixels leave 204800 - 3 x 65536 = 8192 bytes,
    // or 4 rows.
    for (std::uint32_t k = 0; k < strips; ++k)
        put32(out, std::min(stripBytes, std::uint32_t(image.size()) - k * stripBytes));
    constexpr std::uint32_t Short = 3;
    constexpr std::uint32_t Long = 4;
    struct Entry
    {
        std::uint32_t tag, type, count, value;
    };
    // TIFF wants the entries in ascending tag order. An entry with a single value holds it
    // directly, so with one strip the offset and size stand here instead of pointers to the
    // tables.
    const Entry entries[] = {
        {256, Long, 1, std::uint32_t(width)},
        {257, Long, 1, std::uint32_t(height)},
        {258, Short, 1, 8},
        {259, Short, 1, 1}, // no compression
        {262, Short, 1, 1}, // black is zero
        {273, Long, strips, strips == 1 ? 8 : offsetsAt},
        {277, Short, 1, 1},
        {278, Long, 1, rowsPerStrip},
        {279, Long, strips, strips == 1 ? std::uint32_t(image.size()) : sizesAt},
        {284, Short, 1, 1}, // contiguous
    };
    put16(out, std::uint32_t(sizeof entries / sizeof entries[0]));
    for (const Entry& entry : entries) {
        put16(out, entry.tag);
        put16(out, entry.type);
        put32(out, entry.count);
        // A lone Short fills the first two bytes of the four-byte value field; the zero pads the
        // rest.
        if (entry.type == Short && entry.count == 1) {
            put16(out, entry.value);
            put16(out, 0);
        } else {
            put32(out, entry.value);
        }
    }
    // A zero offset to the next directory ends the chain.
    put32(out, 0);
    return writeFile(path, out);
}

} // namespace SyntheticImage
