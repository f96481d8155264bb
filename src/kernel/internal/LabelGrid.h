#pragma once

#include "internal/LargeArray.h"

#include <cstddef>
#include <memory>

// The labels of a running segmentation: depth pages of width x height bytes
// (one page for an image), with a border of one cell round every page that
// holds LabelGrid::Border. No class has that label (there are at most 255
// classes, 0 .. 254), so a neighbour in the border never agrees with a
// pixel and the sampler needs no bounds tests. Rows are stride() bytes
// apart; two pages share the border row between them, so page z + 1 begins
// pageStride() bytes after page z. The first and the last row of the grid
// are border rows, and stand for the pages beyond the first and the last.
class LabelGrid final
{
public:
    static constexpr unsigned char Border = 255;
    // Cells past the last row, also Border, so that a sweep may read a few
    // vectors of cells from any row on without running off the grid.
    static constexpr std::size_t Padding = 64;

    // Allocates the grid and fills its border; the labels themselves start
    // uninitialised. With rowEnds false the border cells at the ends of the
    // rows are left to the caller, who sets them (fillRowEnds()) as it first
    // writes the rows: filling them here would touch every page of the
    // grid, one after the other, before the rows are shared out. Throws
    // std::bad_alloc.
    LabelGrid(std::size_t width, std::size_t height, std::size_t depth = 1, bool rowEnds = true);

    std::size_t width() const { return m_Width; }
    std::size_t height() const { return m_Height; }
    std::size_t depth() const { return m_Depth; }
    // Rows of all pages: depth x height.
    std::size_t rows() const { return m_Height * m_Depth; }
    std::size_t stride() const { return m_Width + 2; }
    std::size_t pageStride() const { return (m_Height + 1) * stride(); }
    // The bytes the grid holds, border and padding included.
    std::size_t bytes() const { return stride() * (m_Depth * (m_Height + 1) + 1) + Padding; }

    // The first label of row r (0 .. rows() - 1) of the pages taken in
    // order: row r % height() of page r / height(). The border is at
    // row(r)[-1] and row(r)[width], and the rows above the first and below
    // the last of a page are row(r) - stride() and row(r) + stride().
    unsigned char* row(std::size_t r) { return m_Cells.get() + offsetOf(r); }
    const unsigned char* row(std::size_t r) const { return m_Cells.get() + offsetOf(r); }

    // Column 0 of the border row above the first page and of the one below
    // the last: every cell from [-1] to [width] holds Border.
    const unsigned char* borderAbove() const { return m_Cells.get() + 1; }
    const unsigned char* borderBelow() const { return m_Cells.get() + m_Depth * pageStride() + 1; }

    unsigned char label(std::size_t x, std::size_t r) const { return row(r)[x]; }

    // Sets the border cells at both ends of row r.
    void fillRowEnds(std::size_t r)
    {
        row(r)[-1] = Border;
        row(r)[m_Width] = Border;
    }

    // Copies rows() x width labels, row after row, in and out.
    void copyFrom(const unsigned char* labels);
    void copyTo(unsigned char* labels) const;

private:
    std::size_t offsetOf(std::size_t r) const { return (1 + r + r / m_Height) * stride() + 1; }

    std::size_t m_Width;
    std::size_t m_Height;
    std::size_t m_Depth;
    LargeArray::Pointer<unsigned char> m_Cells;
};
