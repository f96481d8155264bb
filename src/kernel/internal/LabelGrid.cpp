#include "internal/LabelGrid.h"

#include <cstring>

LabelGrid::LabelGrid(std::size_t width, std::size_t height, bool rowEnds)
    : m_Width(width),
      m_Height(height),
      m_Cells(LargeArray::allocate<unsigned char>((width + 2) * (height + 2)))
{
    unsigned char* first = m_Cells.get();
    std::memset(first, Border, stride());
    std::memset(first + (height + 1) * stride(), Border, stride());
    if (rowEnds) {
        for (std::size_t y = 0; y < height; ++y)
            fillRowEnds(y);
    }
}

void LabelGrid::copyFrom(const unsigned char* labels)
{
    for (std::size_t y = 0; y < m_Height; ++y)
        std::memcpy(row(y), labels + y * m_Width, m_Width);
}

void LabelGrid::copyTo(unsigned char* labels) const
{
    for (std::size_t y = 0; y < m_Height; ++y)
        std::memcpy(labels + y * m_Width, row(y), m_Width);
}
