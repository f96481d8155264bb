/*
 * Keeps the class counts in one of three tables, chosen once from the number of sweeps; the
 * pointers of the other two stay null. Each access switches on the stored width, so width and
 * table must stay paired. Quotients by the number of sweeps are formed once in the constructor,
 * and reading a marginal is then mostly a look-up.
 */
#include "internal/MarginalCounts.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

// A pixel may take the same class in every sweep, so a count can equal sweeps and the limits are
// inclusive: 255 sweeps fit a byte, 256 need two.
MarginalCounts::Width widthFor(int sweeps)
{
    if (sweeps <= std::numeric_limits<std::uint8_t>::max())
        return MarginalCounts::Width::Byte;
    if (sweeps <= std::numeric_limits<std::uint16_t>::max())
        return MarginalCounts::Width::Short;
    return MarginalCounts::Width::Word;
}

} // namespace

MarginalCounts::MarginalCounts(int numberOfClasses, std::size_t pixelCount, int sweeps)
    : m_Classes(numberOfClasses),
      m_Pixels(pixelCount),
      m_Sweeps(sweeps),
      m_Width(widthFor(sweeps)),
      // Counts above 65535 are rare enough to be divided when read.
      m_TableSize(std::uint32_t(std::clamp(sweeps, 0, 65535)) + 1u)
{
    const std::size_t cells = pixelCount * std::size_t(numberOfClasses);
    // Uninitialised: the sweeps write every count before it is read, and
    // pages left untouched until then commit no memory.
    switch (m_Width) {
    case Width::Byte:
        m_Bytes = LargeArray::allocate<std::uint8_t>(cells);
        break;
    case Width::Short:
        m_Shorts = LargeArray::allocate<std::uint16_t>(cells);
        break;
    case Width::Word:
        m_Words = LargeArray::allocate<std::uint32_t>(cells);
        break;
    }
    // Counts run from 0 to sweeps, hence one entry more than sweeps: 4 sweeps give 0, 0.25, 0.5,
    // 0.75 and 1.
    m_Fractions.reset(new double[m_TableSize]);
    for (std::uint32_t k = 0; k < m_TableSize; ++k)
        m_Fractions[k] = double(k) / double(sweeps);
}

void* MarginalCounts::cells()
{
    switch (m_Width) {
    case Width::Byte:
        return m_Bytes.get();
    case Width::Short:
        return m_Shorts.get();
    case Width::Word:
        break;
    }
    return m_Words.get();
}

std::size_t MarginalCounts::bytes() const
{
    const std::size_t cells = m_Pixels * std::size_t(m_Classes);
    switch (m_Width) {
    case Width::Byte:
        return cells;
    case Width::Short:
        return cells * sizeof(std::uint16_t);
    case Width::Word:
        break;
    }
    return cells * sizeof(std::uint32_t);
}

double MarginalCounts::marginal(int cls, std::size_t pixel) const
{
    // Class 2 of pixel 10 among 3 classes is cell 32.
    const std::size_t at = pixel * std::size_t(m_Classes) + std::size_t(cls);
    switch (m_Width) {
    case Width::Byte:
        return fraction(m_Bytes[at]);
    case Width::Short:
        return fraction(m_Shorts[at]);
    case Width::Word:
        break;
    }
    return fraction(m_Words[at]);
}

void MarginalCounts::clear()
{
    // memset counts bytes, so the wider types scale the number of cells by their size.
    const std::size_t cells = m_Pixels * std::size_t(m_Classes);
    switch (m_Width) {
    case Width::Byte:
        std::memset(m_Bytes.get(), 0, cells);
        break;
    case Width::Short:
        std::memset(m_Shorts.get(), 0, cells * sizeof(std::uint16_t));
        break;
    case Width::Word:
        std::memset(m_Words.get(), 0, cells * sizeof(std::uint32_t));
        break;
    }
}
