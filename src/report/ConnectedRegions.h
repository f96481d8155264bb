#pragma once

#include "report/LabelVolume.h"
#include "report/RegionCensus.h"

#include <atomic>
#include <cstdint>

// The connected regions of each class of a labelled page or volume: two
// pixels of one class belong to one region when a chain of neighbours of
// that class joins them.
//
// A pixel's neighbours on its page are the eight that touch it by an edge
// or a corner. In a volume of several pages it also has neighbours on the
// pages right above and below it, by the neighbourhood chosen: 6 takes the
// pixel right above and the one right below, 18 adds the four that share
// an edge with each of them, 26 the whole 3 x 3 block on each page; the
// eight on its own page count in all three. A volume of one page is an
// image: its regions are those of the page.
//
// The census reads the pages in order and holds the region numbers of two
// pages at a time, with the regions they meet: time linear in the pixels,
// and memory in proportion to a page (two pages of 4-byte numbers, and a
// few words for each region a page meets), beyond the volume itself and
// the sizes counted. A region is finished once a page holds none of it.
class ConnectedRegions final
{
public:
    struct Options
    {
        // 6, 18 or 26 (isNeighbourhood); used for volumes of several pages.
        int neighbourhood = 26;
        // Whether the census lists every region (RegionCensus::regions).
        bool listRegions = false;
        // Stops the census between rows; may be null.
        const std::atomic<bool>* cancel = nullptr;
    };

    ConnectedRegions() = delete;

    static constexpr int PageNeighbourhood = 8;
    // The most pixels of a page: region numbers are 32 bits wide.
    static constexpr std::uint64_t MaximumPagePixels = (std::uint64_t(1) << 31) - 1;
    static bool isNeighbourhood(int neighbourhood);

    // The regions of volume, which must be at least 1 x 1 x 1 with pages
    // of at most MaximumPagePixels and options.neighbourhood one of
    // isNeighbourhood(). Cancelled, it comes back incomplete and empty.
    static RegionCensus census(const LabelVolume& volume, const Options& options);
};
