/*
 * Turns a volume's size and neighbourhood into the digits and count vectors that index the
 * exponent and threshold tables. The constructor fixes the unit of an in-plane neighbour, on which
 * the digits, their weighted counts and the vectors all rest. context() counts the neighbours at
 * one position, contexts() gathers the distinct results, and completeVectors() splits each of them
 * among the classes.
 */
#include "internal/VolumeField.h"

#include "internal/ThresholdTable.h"

#include <algorithm>
#include <functional>

namespace {

constexpr unsigned InPlaneNeighbours = 8;

// Calls visit(parts) for every way of writing total as a sum of parts.size()
// whole numbers, in order.
void forEachComposition(unsigned total, std::vector<unsigned>& parts, std::size_t from,
                        const std::function<void(const std::vector<unsigned>&)>& visit)
{
    // The last part takes what is left, so parts must not be empty. A total of 2 in two parts
    // gives 0+2, 1+1, 2+0.
    if (from + 1 == parts.size()) {
        parts[from] = total;
        visit(parts);
        return;
    }
    for (unsigned k = 0; k <= total; ++k) {
        parts[from] = k;
        forEachComposition(total - k, parts, from + 1, visit);
    }
}

} // namespace

VolumeField::VolumeField(const VolumeParameters& parameters, std::size_t width, std::size_t height,
                         std::size_t depth)
    : m_Width(width),
      m_Height(height),
      m_Depth(depth),
      m_Neighbours(parameters.neighbours),
      m_Weight(parameters.outOfPlaneWeight),
      m_OutOfPlaneMaximum(outOfPlaneMaximumOf(parameters.neighbours)),
      m_InUnit(parameters.outOfPlaneWeight == 1.0 ? 1u : pairUnitOf(parameters.neighbours))
{
}

int VolumeField::digits() const
{
    // The highest digit plus one: with 6 neighbours, 8 x 3 + 2 + 1 = 27 for unit 3, or 11 for unit
    // 1.
    return int(digitOf(InPlaneNeighbours, m_OutOfPlaneMaximum)) + 1;
}

std::vector<double> VolumeField::weightedCounts() const
{
    std::vector<double> counts(static_cast<std::size_t>(digits()));
    if (m_InUnit == 1) {
        for (std::size_t d = 0; d < counts.size(); ++d)
            counts[d] = double(d);
        return counts;
    }
    // The pairs fill every slot once, since outOfPlane stays below the unit.
    for (unsigned inPlane = 0; inPlane <= InPlaneNeighbours; ++inPlane) {
        for (unsigned outOfPlane = 0; outOfPlane <= m_OutOfPlaneMaximum; ++outOfPlane)
            counts[digitOf(inPlane, outOfPlane)] = double(inPlane) + m_Weight * double(outOfPlane);
    }
    return counts;
}

VolumeField::Context VolumeField::context(std::size_t z, std::size_t y, bool edgeColumn) const
{
    // Counts the voxel's own row; the voxel itself is taken off in the return.
    const unsigned rows = 1u + (y > 0 ? 1u : 0u) + (y + 1 < m_Height ? 1u : 0u);
    const unsigned pages = (z > 0 ? 1u : 0u) + (z + 1 < m_Depth ? 1u : 0u);
    const unsigned columns = edgeColumn ? (m_Width > 1 ? 2u : 1u) : 3u;
    unsigned perPage = 1;
    // Per page, 26 neighbours take the full block (3 x 3 = 9), 18 the cross (3 + 3 - 1 = 5), and 6
    // the single facing voxel.
    if (m_Neighbours == 26)
        perPage = rows * columns;
    else if (m_Neighbours == 18)
        perPage = rows + columns - 1;
    return {rows * columns - 1, pages * perPage};
}

std::vector<VolumeField::Context> VolumeField::contexts() const
{
    // A first, a second and a last page (or row) stand for all.
    const std::size_t pages[] = {0, std::min<std::size_t>(1, m_Depth - 1), m_Depth - 1};
    const std::size_t rows[] = {0, std::min<std::size_t>(1, m_Height - 1), m_Height - 1};
    std::vector<Context> found;
    for (const std::size_t z : pages) {
        for (const std::size_t y : rows) {
            for (const bool edge : {true, false}) {
                // Below three columns, every column is an edge.
                if (!edge && m_Width < 3)
                    continue;
                const Context c = context(z, y, edge);
                if (std::find(found.begin(), found.end(), c) == found.end())
                    found.push_back(c);
            }
        }
    }
    return found;
}

bool VolumeField::thresholdsServe(int classes) const
{
    if (!ThresholdTable::covers(classes))
        return false;
    std::size_t vectors = 1;
    for (int l = 0; l < classes; ++l)
        vectors *= std::size_t(digits());
    // 27 digits and three classes give 19683 vectors, which fit; 171 digits fit with two classes
    // (29241) but not three.
    return vectors <= MaximumVectors;
}

std::vector<std::uint32_t> VolumeField::completeVectors(int classes) const
{
    const std::size_t count = std::size_t(classes);
    const auto base = std::uint32_t(digits());
    std::vector<std::uint32_t> vectors;
    std::vector<unsigned> inPlane(count);
    std::vector<unsigned> outOfPlane(count);
    for (const Context& c : contexts()) {
        const unsigned all = digitOf(c);
        forEachComposition(c.inPlane, inPlane, 0, [&](const std::vector<unsigned>&) {
            forEachComposition(c.outOfPlane, outOfPlane, 0, [&](const std::vector<unsigned>&) {
                std::uint32_t vector = 0;
                // Class 0 is the most significant digit. In base 11 with all = 10, two classes and
                // every neighbour in class 0, the digits 0 and 10 give vector 10.
                for (std::size_t l = 0; l < count; ++l)
                    vector = vector * base + (all - digitOf(inPlane[l], outOfPlane[l]));
                vectors.push_back(vector);
            });
        });
    }
    // Different contexts or splits can give the same vector.
    std::sort(vectors.begin(), vectors.end());
    vectors.erase(std::unique(vectors.begin(), vectors.end()), vectors.end());
    return vectors;
}
