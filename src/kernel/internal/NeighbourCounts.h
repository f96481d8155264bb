#pragma once

#include "internal/LabelGrid.h"
#include "internal/VolumeField.h"

#include <algorithm>
#include <cassert>
#include <cstddef>

// A volume row's neighbour counts, formed a block of columns at a time for
// the volume's row samplers (VolumeSweep.h): per class, the weighted digits
// of the neighbours that lie in other rows, and where labels of no class
// lie. Internal to the sampler.
namespace SegmentationKernel::VolumeSweep {

// Columns whose neighbour counts are formed together before their voxels
// are decided. Of a voxel's neighbours only the left and the right one
// change while its row is swept (the left one is drawn just before it):
// every other lies in a row that the chain holds still meanwhile, ahead or
// behind, so their counts of a block are formed at once, column by column.
constexpr std::size_t BlockColumns = 32;
// The columns a block reads, from its first column less one to its last
// plus one. No more: the columns beyond belong to the next chunk, which
// another member of the chain may be drawing.
constexpr std::size_t CountedColumns = BlockColumns + 2;

// The rows of a voxel's neighbours other than its left and right one: in its
// own page the rows above and below, on the pages above and below the rows
// y - 1, y and y + 1 (border rows beyond the volume). Each points at
// column 0.
struct NeighbourRows
{
    const unsigned char* above = nullptr;
    const unsigned char* below = nullptr;
    const unsigned char* pageAbove[3] = {};
    const unsigned char* pageBelow[3] = {};
    // The column after the last of the block being prepared (at most the
    // row's width): its counts read no column beyond this one. The chain
    // lets the row above draw the columns past it and the row below those
    // before the block meanwhile, and a chunk's last block may be short.
    std::size_t end = 0;

    // The columns that the block from column b0 on reads, from b0 - 1 on.
    std::size_t columnsFrom(std::size_t b0) const { return std::min(CountedColumns, end + 2 - b0); }

    // The same rows, each pointing at column x (-1: the border).
    NeighbourRows from(std::ptrdiff_t x) const
    {
        NeighbourRows rows = *this;
        rows.above += x;
        rows.below += x;
        for (int k = 0; k < 3; ++k) {
            rows.pageAbove[k] += x;
            rows.pageBelow[k] += x;
        }
        return rows;
    }
};

// For the columns b0 .. b0 + BlockColumns - 1 and the classes first ..
// first + Classes - 1: partial[k x BlockColumns + x - b0] = inUnit x (the
// neighbours of class first + k in the rows above and below, columns x - 1
// .. x + 1) + (its out-of-plane neighbours of that class), Neighbours being
// 6, 18 or 26; inUnit is 1 (UnitWeight) or VolumeField::pairUnitOf(
// Neighbours), a constant that spares the vectors a multiplication.
template <int Neighbours, int Classes, bool UnitWeight>
void countClasses(const NeighbourRows& rows, std::size_t b0, unsigned first, unsigned inUnit,
                  unsigned char* partial)
{
    constexpr unsigned Unit = UnitWeight ? 1u : VolumeField::pairUnitOf(Neighbours);
    assert(inUnit == Unit);
    (void)inUnit;
    const NeighbourRows at = rows.from(std::ptrdiff_t(b0) - 1);
    // Per class and column, from column b0 - 1 on, the neighbours that a
    // voxel has in that column when it lies beside it (side) and when it
    // lies in it (middle): the rows above and below weigh Unit in both; of
    // the pages, 26 takes rows y - 1 .. y + 1 in both, 18 row y beside and
    // all three in the middle, 6 row y in the middle only.
    unsigned char side[Classes][CountedColumns] = {};
    unsigned char middle[Classes][CountedColumns] = {};
    const std::size_t columns = rows.columnsFrom(b0);
    for (std::size_t i = 0; i < columns; ++i) {
        for (int k = 0; k < Classes; ++k) {
            const auto c = static_cast<unsigned char>(first + unsigned(k));
            const auto in = static_cast<unsigned char>((at.above[i] == c) + (at.below[i] == c));
            const auto centre = static_cast<unsigned char>((at.pageAbove[1][i] == c)
                                                           + (at.pageBelow[1][i] == c));
            const auto column = static_cast<unsigned char>(
                centre + (at.pageAbove[0][i] == c) + (at.pageAbove[2][i] == c)
                + (at.pageBelow[0][i] == c) + (at.pageBelow[2][i] == c));
            const auto plane = static_cast<unsigned char>(Unit * in);
            side[k][i] = static_cast<unsigned char>(plane
                                                    + (Neighbours == 26       ? column
                                                           : Neighbours == 18 ? centre
                                                                              : 0));
            middle[k][i] = static_cast<unsigned char>(plane + (Neighbours == 6 ? centre : column));
        }
    }
    for (int k = 0; k < Classes; ++k) {
        unsigned char* const to = partial + std::size_t(k) * BlockColumns;
        for (std::size_t i = 0; i < BlockColumns; ++i)
            to[i] = static_cast<unsigned char>(side[k][i] + middle[k][i + 1] + side[k][i + 2]);
    }
}

// The classes counted together at most.
constexpr int CountedClasses = 4;

template <int Neighbours, int Classes>
void countClasses(const NeighbourRows& rows, std::size_t b0, unsigned first, unsigned inUnit,
                  unsigned char* partial)
{
    if (inUnit == 1)
        countClasses<Neighbours, Classes, true>(rows, b0, first, inUnit, partial);
    else
        countClasses<Neighbours, Classes, false>(rows, b0, first, inUnit, partial);
}

template <int Neighbours>
void countClasses(const NeighbourRows& rows, std::size_t b0, unsigned first, int classes,
                  unsigned inUnit, unsigned char* partial)
{
    switch (classes) {
    case 1:
        countClasses<Neighbours, 1>(rows, b0, first, inUnit, partial);
        break;
    case 2:
        countClasses<Neighbours, 2>(rows, b0, first, inUnit, partial);
        break;
    case 3:
        countClasses<Neighbours, 3>(rows, b0, first, inUnit, partial);
        break;
    default:
        countClasses<Neighbours, CountedClasses>(rows, b0, first, inUnit, partial);
        break;
    }
}

// The counts of classes 0 .. classes - 1 (partial: classes x BlockColumns),
// CountedClasses at a time.
inline void countClasses(int neighbours, const NeighbourRows& rows, std::size_t b0, int classes,
                         unsigned inUnit, unsigned char* partial)
{
    for (int first = 0; first < classes; first += CountedClasses) {
        const int count = std::min(CountedClasses, classes - first);
        unsigned char* const to = partial + std::size_t(first) * BlockColumns;
        switch (neighbours) {
        case 6:
            countClasses<6>(rows, b0, unsigned(first), count, inUnit, to);
            break;
        case 18:
            countClasses<18>(rows, b0, unsigned(first), count, inUnit, to);
            break;
        default:
            countClasses<26>(rows, b0, unsigned(first), count, inUnit, to);
            break;
        }
    }
}

// The digit of a row's neighbours in other rows when all of them disagree
// (the context's digit less its left and right neighbours): in the inner
// columns, and in the first and the last one.
struct ColumnTotals
{
    unsigned inner = 0;
    unsigned edge = 0;
    std::size_t width = 0;
};

// The counts of classes 0 .. classes - 1 as countClasses() forms them, where
// every neighbour in the rows has a class: those of the last class are what
// the others leave of the totals, so only the others are counted.
inline void countClassesOfFullRows(int neighbours, const NeighbourRows& rows, std::size_t b0,
                                   int classes, unsigned inUnit, const ColumnTotals& totals,
                                   unsigned char* partial)
{
    const std::size_t last = std::size_t(classes - 1);
    countClasses(neighbours, rows, b0, int(last), inUnit, partial);
    const auto leftOf = [&](std::size_t i, unsigned total) {
        unsigned others = 0;
        for (std::size_t l = 0; l < last; ++l)
            others += partial[l * BlockColumns + i];
        return static_cast<unsigned char>(total - others);
    };
    unsigned char* const to = partial + last * BlockColumns;
    for (std::size_t i = 0; i < BlockColumns; ++i)
        to[i] = leftOf(i, totals.inner);
    if (b0 == 0)
        to[0] = leftOf(0, totals.edge);
    if (totals.width - 1 >= b0 && totals.width - 1 < b0 + BlockColumns)
        to[totals.width - 1 - b0] = leftOf(totals.width - 1 - b0, totals.edge);
}

// For the columns b0 .. b0 + BlockColumns - 1: whether a label of no class
// (classes .. 254: not yet drawn, or left when no class was taken) lies in
// columns x - 1 .. x + 1 of any of the rows; the border is a class's label
// no more than it is a neighbour.
inline void findUnclassed(const NeighbourRows& rows, std::size_t b0, int classes,
                          unsigned char* unclassed)
{
    const NeighbourRows at = rows.from(std::ptrdiff_t(b0) - 1);
    // v - classes, as a byte, lies below span exactly for v in classes ..
    // 254, so the smallest of such differences shows whether some v does.
    const auto first = static_cast<unsigned char>(classes);
    const auto span = static_cast<unsigned char>(LabelGrid::Border - classes);
    const auto shifted = [first](unsigned char v) { return static_cast<unsigned char>(v - first); };
    unsigned char column[CountedColumns];
    std::fill(column, column + CountedColumns, span);
    const std::size_t columns = rows.columnsFrom(b0);
    for (std::size_t i = 0; i < columns; ++i)
        column[i] = std::min({shifted(at.above[i]), shifted(at.below[i]),
                              shifted(at.pageAbove[0][i]), shifted(at.pageAbove[1][i]),
                              shifted(at.pageAbove[2][i]), shifted(at.pageBelow[0][i]),
                              shifted(at.pageBelow[1][i]), shifted(at.pageBelow[2][i])});
    for (std::size_t i = 0; i < BlockColumns; ++i) {
        const unsigned char low = std::min({column[i], column[i + 1], column[i + 2]});
        unclassed[i] = low < span ? 1 : 0;
    }
}

} // namespace SegmentationKernel::VolumeSweep
