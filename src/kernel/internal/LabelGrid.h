#pragma once

#include "internal/LargeArray.h"

#include <cstddef>
#include <memory>

// The labels of a running segmentation: width x height bytes with a border
// of one pixel all round that holds LabelGrid::Border. No class has that
// label (there are at most 255 classes, 0 .. 254), so a neighbour in the
// border never agrees with a pixel and the sampler needs no bounds tests.
// Rows are stride() bytes apart.
class LabelGrid final
{
public:
    static constexpr unsigned char Border = 255;

    // Allocates the grid and fills its border; the labels themselves start
    // uninitialised. With rowEnds false the border cells at the ends of the
    // rows are left to the caller, who sets them (fillRowEnds()) as it first
    // writes the rows: filling them here would touch every page of the
    // grid, one after the other, before the rows are shared out. Throws
    // std::bad_alloc.
    LabelGrid(std::size_t width, std::size_t height, bool rowEnds = true);

    std::size_t width() const { return m_Width; }
    std::size_t height() const { return m_Height; }
    std::size_t stride() const { return m_Width + 2; }

    // The first label of row y (0 .. height - 1). The border is at
    // row(y)[-1] and row(y)[width], and the rows above the first and below
    // the last are row(0) - stride() and row(height - 1) + stride().
    unsigned char* row(std::size_t y) { return m_Cells.get() + (y + 1) * stride() + 1; }
    const unsigned char* row(std::size_t y) const { return m_Cells.get() + (y + 1) * stride() + 1; }

    unsigned char label(std::size_t x, std::size_t y) const { return row(y)[x]; }

    // Sets the border cells at both ends of row y.
    void fillRowEnds(std::size_t y)
    {
        row(y)[-1] = Border;
        row(y)[m_Width] = Border;
    }

    // Copies width x height row-major labels in and out.
    void copyFrom(const unsigned char* labels);
    void copyTo(unsigned char* labels) const;

private:
    std::size_t m_Width;
    std::size_t m_Height;
    LargeArray::Pointer<unsigned char> m_Cells;
};
