#include "report/ConnectedRegions.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

namespace {

// The region number of a pixel of no class, or outside the mask.
constexpr std::uint32_t Outside = std::numeric_limits<std::uint32_t>::max();

struct Step
{
    int dx;
    int dy;
};

// The neighbours on the page that come before a pixel in the order of the
// values: the one to its left and the three in the row above.
constexpr Step EarlierOnPage[] = {{-1, 0}, {-1, -1}, {0, -1}, {1, -1}};

// A pixel's neighbours on the page before it, by neighbourhood, but for
// the one at its own place there, which every neighbourhood has.
std::vector<Step> stepsToPageBefore(int neighbourhood)
{
    if (neighbourhood == 6)
        return {};
    if (neighbourhood == 18)
        return {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
    std::vector<Step> steps;
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            if (dx != 0 || dy != 0)
                steps.push_back({dx, dy});
        }
    }
    return steps;
}

// The regions that the pages being read meet, as a forest of numbers: each
// number leads to its region's root, which holds the region's class, size,
// first pixel and whether it touches the border.
class RegionTable final
{
public:
    std::size_t size() const { return m_Entries.size(); }
    bool isRoot(std::uint32_t r) const { return m_Entries[r].parent == r; }

    std::uint32_t add(int classIndex, std::uint64_t first)
    {
        const auto r = static_cast<std::uint32_t>(m_Entries.size());
        m_Entries.push_back({r, static_cast<unsigned char>(classIndex), 0, 0, first});
        return r;
    }

    // Region r as it stands in other, its number there a root, as a new
    // region of this table.
    std::uint32_t carry(const RegionTable& other, std::uint32_t r)
    {
        const auto n = static_cast<std::uint32_t>(m_Entries.size());
        m_Entries.push_back(other.m_Entries[r]);
        m_Entries.back().parent = n;
        return n;
    }

    std::uint32_t root(std::uint32_t r)
    {
        while (m_Entries[r].parent != r) {
            const std::uint32_t up = m_Entries[m_Entries[r].parent].parent;
            m_Entries[r].parent = up;
            r = up;
        }
        return r;
    }

    // Joins the region of root a with that of number b; returns the root of
    // the two.
    std::uint32_t unite(std::uint32_t a, std::uint32_t b)
    {
        b = root(b);
        if (a == b)
            return a;
        if (m_Entries[a].pixels < m_Entries[b].pixels)
            std::swap(a, b);
        Entry& kept = m_Entries[a];
        const Entry& joined = m_Entries[b];
        kept.pixels += joined.pixels;
        kept.first = std::min(kept.first, joined.first);
        kept.border = static_cast<unsigned char>(kept.border | joined.border);
        m_Entries[b].parent = a;
        return a;
    }

    void addPixel(std::uint32_t root, bool border)
    {
        Entry& entry = m_Entries[root];
        ++entry.pixels;
        if (border)
            entry.border = 1;
    }

    void touchBorder(std::uint32_t r) { m_Entries[root(r)].border = 1; }

    RegionCensus::Region region(std::uint32_t root) const
    {
        const Entry& entry = m_Entries[root];
        return {entry.classIndex, entry.pixels, entry.border != 0, entry.first};
    }

private:
    // A region's number leads through parent to its root; the rest holds
    // at the root.
    struct Entry
    {
        std::uint32_t parent;
        unsigned char classIndex;
        unsigned char border;
        std::uint64_t pixels;
        std::uint64_t first;
    };
    std::vector<Entry> m_Entries;
};

class Census final
{
public:
    Census(const LabelVolume& volume, const ConnectedRegions::Options& options)
        : m_Volume(volume),
          m_Options(options),
          m_PageBefore(stepsToPageBefore(options.neighbourhood)),
          m_Current(volume.pagePixels(), Outside)
    {
        m_Result.width = volume.width;
        m_Result.height = volume.height;
        m_Result.depth = volume.depth;
        m_Result.neighbourhood = volume.depth > 1 ? options.neighbourhood
                                                  : ConnectedRegions::PageNeighbourhood;
        m_Result.classes.resize(std::size_t(std::max(volume.classes, 0)));
        if (volume.depth > 1)
            m_Before.assign(volume.pagePixels(), Outside);
    }

    RegionCensus run()
    {
        for (int z = 0; z < m_Volume.depth; ++z) {
            if (!labelPage(z))
                return cancelled();
            if (z + 1 < m_Volume.depth)
                carryOver();
        }
        for (std::uint32_t r = 0; r < m_Table.size(); ++r) {
            if (m_Table.isRoot(r))
                finish(r);
        }
        std::sort(m_Result.regions.begin(), m_Result.regions.end(),
                  [](const RegionCensus::Region& a, const RegionCensus::Region& b) {
                      return a.first < b.first;
                  });
        return std::move(m_Result);
    }

private:
    int classAt(const unsigned char* values, const unsigned char* inside, std::size_t i) const
    {
        if (inside && inside[i] == 0)
            return LabelVolume::NoClass;
        return m_Volume.classOf[values[i]];
    }

    // Where page z lies, and the page before it (null on the first page).
    struct Page
    {
        std::size_t offset = 0;
        const unsigned char* values = nullptr;
        const unsigned char* inside = nullptr;
        const unsigned char* before = nullptr;
        // The pages of a volume beyond its first and last lie outside it.
        bool end = false;
    };

    // What a pixel of a class has found of its earlier neighbours so far.
    struct Joining
    {
        int classIndex;
        std::uint32_t region;
        bool border;
    };

    // Gives every pixel of page z its region in m_Current, joining the
    // regions its earlier neighbours belong to. False when cancelled.
    bool labelPage(int z)
    {
        Page page;
        page.offset = std::size_t(z) * m_Volume.pagePixels();
        page.values = m_Volume.values + page.offset;
        page.inside = m_Volume.inside ? m_Volume.inside + page.offset : nullptr;
        page.before = z > 0 ? page.values - m_Volume.pagePixels() : nullptr;
        page.end = m_Volume.depth > 1 && (z == 0 || z + 1 == m_Volume.depth);
        for (int y = 0; y < m_Volume.height; ++y) {
            if (m_Options.cancel && m_Options.cancel->load(std::memory_order_relaxed))
                return false;
            for (int x = 0; x < m_Volume.width; ++x)
                labelPixel(page, x, y);
        }
        return true;
    }

    std::size_t indexOf(int x, int y) const
    {
        return std::size_t(y) * std::size_t(m_Volume.width) + std::size_t(x);
    }

    bool onPage(int x, int y) const
    {
        return x >= 0 && y >= 0 && x < m_Volume.width && y < m_Volume.height;
    }

    // Joins the region of a neighbour of the same class, numbered
    // neighbour, its value at values[j]; true when it did. A neighbour
    // outside puts the pixel on the border.
    bool meet(Joining& joining, std::uint32_t neighbour, const unsigned char* values, std::size_t j)
    {
        if (neighbour == Outside) {
            joining.border = true;
            return false;
        }
        if (m_Volume.classOf[values[j]] != joining.classIndex)
            return false;
        joining.region = joining.region == Outside ? m_Table.root(neighbour)
                                                   : m_Table.unite(joining.region, neighbour);
        return true;
    }

    // Two earlier neighbours of a class that neighbour each other are in
    // one region already, and a pixel outside has put both on the border
    // if it touches either: a pixel meets the one and skips the other. The
    // pixel above a pixel neighbours its other earlier neighbours on the
    // page, the pixel at its place on the page before the others there.
    void labelPixel(const Page& page, int x, int y)
    {
        const std::size_t i = indexOf(x, y);
        const int classIndex = classAt(page.values, page.inside, i);
        if (classIndex == LabelVolume::NoClass) {
            m_Current[i] = Outside;
            touchEarlierNeighbours(page, x, y);
            return;
        }
        Joining joining{classIndex, Outside,
                        page.end || x == 0 || y == 0 || x + 1 == m_Volume.width
                            || y + 1 == m_Volume.height};
        if (page.before && !meet(joining, m_Before[i], page.before, i)) {
            for (const Step& step : m_PageBefore) {
                if (onPage(x + step.dx, y + step.dy)) {
                    const std::size_t j = indexOf(x + step.dx, y + step.dy);
                    meet(joining, m_Before[j], page.before, j);
                }
            }
        }
        const std::size_t above = i - std::size_t(m_Volume.width);
        if (y == 0 || !meet(joining, m_Current[above], page.values, above)) {
            if (x > 0 && !meet(joining, m_Current[i - 1], page.values, i - 1) && y > 0)
                meet(joining, m_Current[above - 1], page.values, above - 1);
            if (y > 0 && x + 1 < m_Volume.width)
                meet(joining, m_Current[above + 1], page.values, above + 1);
        }
        if (joining.region == Outside)
            joining.region = m_Table.add(classIndex, page.offset + i);
        m_Table.addPixel(joining.region, joining.border);
        m_Current[i] = joining.region;
    }

    // An outside pixel puts the regions of its earlier neighbours on the
    // border; its later ones find it themselves.
    void touchEarlierNeighbours(const Page& page, int x, int y)
    {
        auto touch = [this](std::uint32_t neighbour) {
            if (neighbour != Outside)
                m_Table.touchBorder(neighbour);
        };
        for (const Step& step : EarlierOnPage) {
            if (onPage(x + step.dx, y + step.dy))
                touch(m_Current[indexOf(x + step.dx, y + step.dy)]);
        }
        if (!page.before)
            return;
        touch(m_Before[indexOf(x, y)]);
        for (const Step& step : m_PageBefore) {
            if (onPage(x + step.dx, y + step.dy))
                touch(m_Before[indexOf(x + step.dx, y + step.dy)]);
        }
    }

    // Keeps the regions that the page just read holds, renumbered from 0,
    // and finishes the others: no later page can reach them.
    void carryOver()
    {
        RegionTable next;
        std::vector<std::uint32_t> renumbered(m_Table.size(), Outside);
        for (std::uint32_t& region : m_Current) {
            if (region == Outside)
                continue;
            const std::uint32_t r = m_Table.root(region);
            if (renumbered[r] == Outside)
                renumbered[r] = next.carry(m_Table, r);
            region = renumbered[r];
        }
        for (std::uint32_t r = 0; r < m_Table.size(); ++r) {
            if (m_Table.isRoot(r) && renumbered[r] == Outside)
                finish(r);
        }
        m_Table = std::move(next);
        std::swap(m_Current, m_Before);
    }

    void finish(std::uint32_t root)
    {
        const RegionCensus::Region region = m_Table.region(root);
        RegionCensus::ClassRegions& sizes = m_Result.classes[std::size_t(region.classIndex)];
        ++(region.border ? sizes.border : sizes.inner)[region.pixels];
        if (m_Options.listRegions)
            m_Result.regions.push_back(region);
    }

    RegionCensus cancelled()
    {
        RegionCensus census;
        census.width = m_Result.width;
        census.height = m_Result.height;
        census.depth = m_Result.depth;
        census.neighbourhood = m_Result.neighbourhood;
        census.complete = false;
        return census;
    }

    const LabelVolume& m_Volume;
    const ConnectedRegions::Options& m_Options;
    const std::vector<Step> m_PageBefore;
    RegionTable m_Table;
    // The region numbers of the page being read, and of the page before.
    std::vector<std::uint32_t> m_Current;
    std::vector<std::uint32_t> m_Before;
    RegionCensus m_Result;
};

} // namespace

bool ConnectedRegions::isNeighbourhood(int neighbourhood)
{
    return neighbourhood == 6 || neighbourhood == 18 || neighbourhood == 26;
}

RegionCensus ConnectedRegions::census(const LabelVolume& volume, const Options& options)
{
    return Census(volume, options).run();
}
