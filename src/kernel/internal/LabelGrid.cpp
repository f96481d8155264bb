/*
 * Sets the grid's border and copies labels between packed rows and the grid's rows, which are two
 * cells longer.
 */
#include "internal/LabelGrid.h"

#include <cstring>

LabelGrid::LabelGrid(std::size_t width, std::size_t height, std::size_t depth, bool rowEnds)
    : m_Width(width),
      m_Height(height),
      m_Depth(depth),
      m_Cells(LargeArray::allocate<unsigned char>(bytes()))
{
    for (std::size_t z = 0; z < depth; ++z)
        std::memset(m_Cells.get() + z * pageStride(), Border, stride());
    // One page 4 wide and 3 high has stride 6: this fills 6 + 64 bytes from offset 24, ending
    // exactly at bytes() = 94.
    std::memset(m_Cells.get() + depth * pageStride(), Border, stride() + Padding);
    if (rowEnds) {
        for (std::size_t r = 0; r < rows(); ++r)
            fillRowEnds(r);
    }
}

void LabelGrid::copyFrom(const unsigned char* labels)
{
    for (std::size_t r = 0; r < rows(); ++r)
        std::memcpy(row(r), labels + r * m_Width, m_Width);
}

void LabelGrid::copyTo(unsigned char* labels) const
{
    for (std::size_t r = 0; r < rows(); ++r)
        std::memcpy(labels + r * m_Width, row(r), m_Width);
}
