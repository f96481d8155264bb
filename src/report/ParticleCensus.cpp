/*
 * Turns a census of connected regions, kept as histograms from size to number of regions, into one
 * table row per class. count() takes the census of a volume and passes it to rows(), which drops
 * the sizes below the minimum, adds up what is left and hands the inner sizes to summarise().
 * There the sizes are read by rank through RankedSizes, as if every region stood in one sorted
 * list. Sizes stay whole pixel counts until they are multiplied by the size of one pixel, which is
 * 1 when a needed length is not known.
 */
#include "report/ParticleCensus.h"

#include "kernel/GrayMapping.h"
#include "report/ConnectedRegions.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace {

constexpr double Pi = 3.141592653589793;

using Sizes = std::map<std::uint64_t, std::uint64_t>;

// The measured sizes in ascending order, read by rank.
class RankedSizes final
{
public:
    explicit RankedSizes(const Sizes& sizes)
    {
        for (const auto& [pixels, regions] : sizes) {
            if (regions == 0)
                continue;
            m_Count += regions;
            m_Pixels.push_back(pixels);
            m_Ends.push_back(m_Count);
        }
    }

    std::uint64_t count() const { return m_Count; }
    // The pixels of the region of rank (from 0).
    std::uint64_t at(std::uint64_t rank) const
    {
        // The first end greater than rank belongs to the size that holds it. With 2 regions of 3
        // pixels and 1 of 7, m_Ends is 2, 3: ranks 0 and 1 give 3 pixels, rank 2 gives 7. rank
        // must be below count(), or the search ends past the last size.
        const auto end = std::upper_bound(m_Ends.begin(), m_Ends.end(), rank);
        return m_Pixels[std::size_t(end - m_Ends.begin())];
    }

private:
    std::vector<std::uint64_t> m_Pixels;
    // The rank after the last region of each size.
    std::vector<std::uint64_t> m_Ends;
    std::uint64_t m_Count = 0;
};

// The p-th percentile of count values, value(rank) ascending in rank.
template <typename Value> double percentile(std::uint64_t count, int p, const Value& value)
{
    // count must be at least 1, since count - 1 is unsigned and would wrap. For the values 10, 20,
    // 30, 40 and p = 25, h is 0.75, so k = 0 and t = 0.75, and the result is 20 - 10 x 0.25 =
    // 17.5.
    const double h = double(count - 1) * (double(p) / 100.0);
    const double k = std::floor(h);
    const auto lower = static_cast<std::uint64_t>(k);
    // At the last rank there is no upper neighbour to read; a single value always ends here.
    if (lower + 1 >= count)
        return value(count - 1);
    const double t = h - k;
    const double a = value(lower);
    const double b = value(lower + 1);
    const double difference = b - a;
    // Both forms are equal in exact arithmetic and differ only in rounding, so merging them could
    // change the last bits of a result.
    return t < 0.5 ? a + difference * t : b - difference * (1.0 - t);
}

// The summaries of the sizes, each pixel counting cell, in dimensions.
void summarise(const RankedSizes& ranked, double cell, int dimensions, ParticleReportRow* row)
{
    // n must not be 0: the means divide by it and percentile() needs a value. rows() sees to this
    // by asking measured() first.
    const std::uint64_t n = ranked.count();
    auto size = [&](std::uint64_t rank) { return double(ranked.at(rank)) * cell; };
    auto diameter = [&](std::uint64_t rank) {
        return ParticleCensus::equivalentDiameter(size(rank), dimensions);
    };
    std::uint64_t pixels = 0;
    double diameters = 0.0;
    // Each rank is looked up by binary search, so the time grows with the number of regions, not
    // just with the number of distinct sizes.
    for (std::uint64_t rank = 0; rank < n; ++rank) {
        pixels += ranked.at(rank);
        diameters += diameter(rank);
    }
    row->size.mean = double(pixels) / double(n) * cell;
    row->diameter.mean = diameters / double(n);
    for (std::size_t q = 0; q < ParticleReportRow::Percentiles.size(); ++q) {
        const int p = ParticleReportRow::Percentiles[q];
        row->size.percentiles[q] = percentile(n, p, size);
        row->diameter.percentiles[q] = percentile(n, p, diameter);
    }
}

// The regions of sizes of at least minimum pixels, and the number of the
// smaller ones.
Sizes atLeast(const Sizes& sizes, std::uint64_t minimum, std::uint64_t* dropped)
{
    // *dropped is added to and never reset, so that several calls can share one total.
    Sizes kept;
    for (const auto& [pixels, regions] : sizes) {
        if (pixels < minimum)
            *dropped += regions;
        else
            kept.emplace(pixels, regions);
    }
    return kept;
}

std::uint64_t regionsOf(const Sizes& sizes)
{
    std::uint64_t regions = 0;
    for (const auto& entry : sizes)
        regions += entry.second;
    return regions;
}

} // namespace

double ParticleCensus::equivalentDiameter(double size, int dimensions)
{
    return dimensions == 3 ? std::cbrt(6.0 * size / Pi) : std::sqrt(4.0 * size / Pi);
}

std::vector<ParticleReportRow> ParticleCensus::rows(const RegionCensus& census,
                                                    const Context& context)
{
    const PixelCalibration& calibration = context.calibration;
    const bool volume = census.depth > 1;
    const bool calibrated = calibration.isKnown() && (!volume || context.pageSpacing > 0.0);
    // With pixels of 0.5 x 0.5 and pages 2 apart, a voxel counts 0.5. A volume with a known pixel
    // size but no page spacing is measured in voxels, and its row then keeps an empty unit.
    const double cell = !calibrated ? 1.0
        : volume                    ? calibration.width * calibration.height * context.pageSpacing
                                    : calibration.width * calibration.height;
    const int classes = int(census.classes.size());

    std::vector<ParticleReportRow> rows;
    rows.reserve(census.classes.size());
    for (int l = 0; l < classes; ++l) {
        const RegionCensus::ClassRegions& regions = census.classes[std::size_t(l)];
        ParticleReportRow row;
        row.file = context.file;
        row.page = context.page;
        row.width = census.width;
        row.height = census.height;
        row.depth = census.depth;
        row.neighbourhood = census.neighbourhood;
        row.classIndex = l;
        row.gray = SegmentationKernel::grayOfClass(l, classes);
        row.minimumSize = context.minimumSize;
        if (calibrated) {
            row.pixelWidth = calibration.width;
            row.pixelHeight = calibration.height;
            row.pixelDepth = volume ? context.pageSpacing : 0.0;
            row.unit = calibration.unit;
        }
        // Both calls add to the same total, so small regions at the border count among the dropped
        // too.
        const Sizes inner = atLeast(regions.inner, context.minimumSize, &row.droppedRegions);
        const Sizes border = atLeast(regions.border, context.minimumSize, &row.droppedRegions);
        row.borderRegions = regionsOf(border);
        row.regions = regionsOf(inner) + row.borderRegions;
        // measured() compares regions with borderRegions, so both must be set by now.
        if (row.measured())
            summarise(RankedSizes(inner), cell, volume ? 3 : 2, &row);
        rows.push_back(std::move(row));
    }
    return rows;
}

std::vector<ParticleReportRow> ParticleCensus::count(const LabelVolume& volume,
                                                     const Context& context, int neighbourhood)
{
    ConnectedRegions::Options options;
    options.neighbourhood = neighbourhood;
    return rows(ConnectedRegions::census(volume, options), context);
}
