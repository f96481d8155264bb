#pragma once

#include <array>
#include <cstdint>
#include <string>

// One row of the particle table: the connected regions of one class of one
// page, or of one volume, of one input (ParticleCensus). Texts are UTF-8.
struct ParticleReportRow
{
    // The percentiles that Summary gives, in its order; the median is the
    // third.
    static constexpr std::array<int, 5> Percentiles{10, 25, 50, 75, 90};

    // The mean and the percentiles of a size of the measured regions.
    struct Summary
    {
        double mean = 0.0;
        std::array<double, Percentiles.size()> percentiles{};
    };

    std::string file; // the input as it was named
    // The page, counted from 1; 0 for a volume, whose pages are depth.
    int page = 1;
    int width = 0;
    int height = 0;
    int depth = 1;
    // 8 for a page; 6, 18 or 26 for a volume (ConnectedRegions).
    int neighbourhood = 8;
    int classIndex = 0;
    int gray = 0; // the gray value the class is written as
    // Regions of fewer pixels are not counted.
    std::uint64_t minimumSize = 0;
    // The regions of at least minimumSize pixels, those of them that touch
    // the border, and the regions left out as smaller.
    std::uint64_t regions = 0;
    std::uint64_t borderRegions = 0;
    std::uint64_t droppedRegions = 0;
    // The size of a pixel, and for a volume the spacing of its pages, in
    // unit; unit empty when the sizes are in pixels (or voxels). A volume
    // is measured in unit only when its page spacing is known too.
    double pixelWidth = 0.0;
    double pixelHeight = 0.0;
    double pixelDepth = 0.0;
    std::string unit;
    // The regions that do not touch the border, regions - borderRegions of
    // them, are measured: their area (a volume's regions: their volume), in
    // unit squared (cubed) or in pixels, and their equivalent diameter, of
    // the circle (sphere) of that area (volume), in unit or pixels. Without
    // measured regions the summaries have no value.
    bool measured() const { return regions > borderRegions; }
    Summary size;
    Summary diameter;
};
