#pragma once

#include <cstdint>
#include <map>
#include <vector>

// The connected regions of each class of a labelled page or volume
// (ConnectedRegions::census): how many there are of each size, those that
// touch the border apart, and, when asked for, the regions one by one.
//
// A region touches the border when one of its pixels has a neighbour (in
// the neighbourhood the regions were found with) that lies outside the
// image or outside the mask, or that holds a value of no class: such a
// region may be cut off, and its size is not its whole size. The pages
// above the first and below the last page of a volume of several pages lie
// outside it; a single page has nothing above or below it.
struct RegionCensus
{
    // One region: its class, its size in pixels (voxels), whether it
    // touches the border, and the index of its first pixel in the order of
    // the values (page, row, column).
    struct Region
    {
        int classIndex = 0;
        std::uint64_t pixels = 0;
        bool border = false;
        std::uint64_t first = 0;
    };

    // The regions of one class: size in pixels to the number of regions of
    // that size.
    struct ClassRegions
    {
        std::map<std::uint64_t, std::uint64_t> inner;
        std::map<std::uint64_t, std::uint64_t> border;
    };

    int width = 0;
    int height = 0;
    int depth = 1;
    // The neighbourhood the regions were found with: 8 for a page, 6, 18
    // or 26 for a volume (see ConnectedRegions).
    int neighbourhood = 8;
    // One per class.
    std::vector<ClassRegions> classes;
    // Every region in the order of its first pixel, when they were asked
    // for; empty otherwise.
    std::vector<Region> regions;
    // False when the census was cancelled: it counts nothing then.
    bool complete = true;
};
