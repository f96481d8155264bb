/*
 * Turns array pages into 8-bit gray: one-byte samples pass through, two-byte samples go through
 * one mapping that chooseMapping() settles beforehand.
 */
#include "module/GrayPages.h"

#include <cstdint>

GrayPages::GrayPages(const ArrayPages& samples, const RangeMapping::Mode& mode)
    : m_Samples(samples),
      m_Mode(mode),
      m_Mapping(RangeMapping::unmapped())
{
}

void GrayPages::chooseMapping(const std::atomic<bool>* cancel)
{
    if (m_Samples.sampleBytes() == 1)
        return;
    RangeMapping::Histogram histogram;
    // A mode that needs no samples skips the pass and chooses from an empty histogram.
    for (std::size_t p = 0; RangeMapping::needsSamples(m_Mode) && p < m_Samples.pages(); ++p) {
        if (cancel && cancel->load(std::memory_order_relaxed))
            return;
        const void* samples = m_Samples.page(p, m_Wide);
        histogram.add(static_cast<const std::uint16_t*>(samples), m_Samples.pixelsPerPage());
    }
    m_Mapping = RangeMapping::choose(m_Mode, histogram);
}

const unsigned char* GrayPages::page(std::size_t page, std::vector<unsigned char>& scratch) const
{
    // Two-byte samples are gathered in m_Wide because scratch is to receive the mapped bytes;
    // sharing one buffer would overwrite the source.
    const void* samples = m_Samples.page(page, m_Samples.sampleBytes() == 1 ? scratch : m_Wide);
    if (m_Samples.sampleBytes() == 1)
        return static_cast<const unsigned char*>(samples);
    scratch.resize(m_Samples.pixelsPerPage());
    m_Mapping.map(static_cast<const std::uint16_t*>(samples), scratch.data(), scratch.size());
    return scratch.data();
}
