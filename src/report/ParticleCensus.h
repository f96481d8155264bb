#pragma once

#include "report/LabelVolume.h"
#include "report/ParticleReportRow.h"
#include "report/PixelCalibration.h"
#include "report/RegionCensus.h"

#include <cstdint>
#include <string>
#include <vector>

// The particle table of a labelled page or volume: for every class, its
// connected regions (ConnectedRegions) counted and measured, one row per
// class (ParticleReportRow).
//
// A region of fewer than minimumSize pixels is dropped: counted only among
// the dropped. Of the others, those that touch the border are counted
// apart, and only the rest are measured, since a region cut off by the
// border or the mask is larger than it looks.
//
// Sizes: a page's region has the area pixels x pixel width x pixel height;
// a volume's region the volume voxels x pixel width x pixel height x page
// spacing; or pixels (voxels) alone when a length is not known. The
// equivalent diameter of area A is sqrt(4 A / pi), of volume V
// cbrt(6 V / pi), each formed in that order.
//
// Summaries of the n measured sizes s (and diameters d): the mean size is
// double(sum of the pixels) / n x (the size of one pixel); the mean
// diameter the sum of the n diameters, added from the smallest region to
// the largest, / n. The p-th percentile of n values x[0] <= ... <= x[n - 1]
// is, with h = (n - 1) x (p / 100), k = floor(h) and t = h - k:
// x[k] + (x[k + 1] - x[k]) x t when t < 0.5, x[k + 1] - (x[k + 1] - x[k]) x
// (1 - t) otherwise, and x[n - 1] when k = n - 1; the median is the 50th.
// This is numpy.percentile's default ("linear"), to the bit.
class ParticleCensus final
{
public:
    // What a table says of the page or volume besides its regions.
    struct Context
    {
        std::string file; // the input as named, UTF-8
        int page = 1; // counted from 1; 0 for a volume
        std::uint64_t minimumSize = 0;
        // The size of a pixel, and the spacing of a volume's pages in
        // calibration.unit (0: not known).
        PixelCalibration calibration;
        double pageSpacing = 0.0;
    };

    ParticleCensus() = delete;

    // The rows of census, one per class, in class order.
    static std::vector<ParticleReportRow> rows(const RegionCensus& census, const Context& context);

    // The rows of volume's regions, found with neighbourhood (6, 18 or 26
    // for a volume of several pages, see ConnectedRegions).
    static std::vector<ParticleReportRow> count(const LabelVolume& volume, const Context& context,
                                                int neighbourhood = 26);

    // The equivalent diameter of size in dimensions (2 or 3) dimensions.
    static double equivalentDiameter(double size, int dimensions);
};
