#pragma once

#include <cstddef>
#include <vector>

// A 2-D (height, width) or 3-D (pages, height, width) array of unsigned
// samples of one or two bytes, with any strides in bytes (negative ones
// too), seen page by page. It does not own the samples; whoever hands them
// in keeps them alive and unchanged while it is used. Plain C++, so that a
// worker thread may read it without the Python interpreter.
class ArrayPages final
{
public:
    ArrayPages(const void* data, int sampleBytes, std::size_t pages, std::size_t height,
               std::size_t width, std::ptrdiff_t pageStride, std::ptrdiff_t rowStride,
               std::ptrdiff_t columnStride);

    int sampleBytes() const { return m_SampleBytes; }
    std::size_t pages() const { return m_Pages; }
    std::size_t height() const { return m_Height; }
    std::size_t width() const { return m_Width; }
    std::size_t pixelsPerPage() const { return m_Height * m_Width; }

    // True when every page lies in memory as height x width samples, row
    // after row, so that page() copies nothing.
    bool pagesContiguous() const;

    // Page page (0 .. pages() - 1) as height x width samples, row-major: a
    // pointer into the array when the page is contiguous, else into scratch,
    // which receives a copy.
    const void* page(std::size_t page, std::vector<unsigned char>& scratch) const;

private:
    const unsigned char* m_Data;
    int m_SampleBytes;
    std::size_t m_Pages;
    std::size_t m_Height;
    std::size_t m_Width;
    std::ptrdiff_t m_PageStride;
    std::ptrdiff_t m_RowStride;
    std::ptrdiff_t m_ColumnStride;
};
