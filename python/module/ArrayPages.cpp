/*
 * Hands out the pages of a strided array, as pointers into the caller's memory where the samples
 * are packed, else gathered one by one into the caller's scratch buffer. pagesContiguous() makes
 * that choice from the row and column strides alone, since gaps between pages do not matter to a
 * single page.
 */
#include "module/ArrayPages.h"

#include <cstring>

ArrayPages::ArrayPages(const void* data, int sampleBytes, std::size_t pages, std::size_t height,
                       std::size_t width, std::ptrdiff_t pageStride, std::ptrdiff_t rowStride,
                       std::ptrdiff_t columnStride)
    : m_Data(static_cast<const unsigned char*>(data)),
      m_SampleBytes(sampleBytes),
      m_Pages(pages),
      m_Height(height),
      m_Width(width),
      m_PageStride(pageStride),
      m_RowStride(rowStride),
      m_ColumnStride(columnStride)
{
}

bool ArrayPages::pagesContiguous() const
{
    // The stride of a dimension of extent 1 is never used, whatever it is.
    const std::ptrdiff_t sample = m_SampleBytes;
    const bool columns = m_Width == 1 || m_ColumnStride == sample;
    // Rows of 4 two-byte samples are packed when the row stride is 8.
    const bool rows = m_Height == 1 || m_RowStride == std::ptrdiff_t(m_Width) * sample;
    return columns && rows;
}

const void* ArrayPages::page(std::size_t page, std::vector<unsigned char>& scratch) const
{
    // The index is made signed first, so that a negative stride steps backwards.
    const unsigned char* first = m_Data + std::ptrdiff_t(page) * m_PageStride;
    if (pagesContiguous())
        return first;
    const std::size_t sample = std::size_t(m_SampleBytes);
    scratch.resize(pixelsPerPage() * sample);
    unsigned char* out = scratch.data();
    for (std::size_t y = 0; y < m_Height; ++y) {
        const unsigned char* in = first + std::ptrdiff_t(y) * m_RowStride;
        for (std::size_t x = 0; x < m_Width; ++x, out += sample)
            std::memcpy(out, in + std::ptrdiff_t(x) * m_ColumnStride, sample);
    }
    return scratch.data();
}
