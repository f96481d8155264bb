#pragma once

#include "kernel/RangeMapping.h"
#include "module/ArrayPages.h"

#include <atomic>
#include <cstddef>
#include <vector>

// The pages of an image array as the 8-bit gray values that the kernel
// segments: 8-bit samples as they are, samples of 16 bits through one
// RangeMapping shared by every page, so that the class means of a stack's
// pages compare, as varnix-segment maps a multi-page file.
class GrayPages final
{
public:
    // samples must outlive this object.
    GrayPages(const ArrayPages& samples, const RangeMapping::Mode& mode);

    // Chooses the mapping by the mode, before page() is called: for 16-bit
    // samples and a mode that looks at them, in one pass over every page.
    // Stops early, leaving the mapping unchosen, when cancel (may be null)
    // reads true.
    void chooseMapping(const std::atomic<bool>* cancel);
    // Unmapped for 8-bit samples.
    const RangeMapping& mapping() const { return m_Mapping; }

    // Page page's gray values, width x height bytes: the samples themselves
    // or a copy or mapping of them in scratch. Not to be called from two
    // threads at once.
    const unsigned char* page(std::size_t page, std::vector<unsigned char>& scratch) const;

private:
    const ArrayPages& m_Samples;
    RangeMapping::Mode m_Mode;
    RangeMapping m_Mapping;
    // A non-contiguous 16-bit page, copied before it is mapped.
    mutable std::vector<unsigned char> m_Wide;
};
