#pragma once

#include "internal/LargeArray.h"

#include <cstddef>
#include <cstdint>
#include <memory>

// In how many sweeps of one sampler call every pixel took every class. The
// marginal of a class is that count divided by the number of sweeps: the
// count of k sweeps equals k additions of 1.0, so count / sweeps is the
// same double as a running sum of 1.0 per sweep divided by the sweeps.
//
// The counts are as narrow as the number of sweeps allows (one byte up to
// 255 sweeps, two up to 65535, four beyond), stored pixel by pixel with the
// classes of a pixel side by side: count(pixel, cls) is at
// pixel x classes + cls.
class MarginalCounts final
{
public:
    enum class Width {
        Byte,
        Short,
        Word
    };

    // Throws std::bad_alloc. The counts start uninitialised.
    MarginalCounts(int numberOfClasses, std::size_t pixelCount, int sweeps);

    int numberOfClasses() const { return m_Classes; }
    std::size_t pixelCount() const { return m_Pixels; }
    int sweeps() const { return m_Sweeps; }
    Width width() const { return m_Width; }

    // The counts in the type of width(); null for the other types.
    template <typename Count> Count* data();
    template <typename Count> const Count* data() const;
    // The counts, whatever their type, and the bytes they take.
    void* cells();
    std::size_t bytes() const;

    // count / sweeps as a double, for any count up to sweeps. With no sweep
    // every marginal is 0 / 0, NaN.
    double fraction(std::uint32_t count) const
    {
        return count < m_TableSize ? m_Fractions[count] : double(count) / double(m_Sweeps);
    }
    // fraction() of a count held in Count: a table look-up for counts of
    // one or two bytes, which never exceed the table.
    template <typename Count> double fractionOf(Count count) const
    {
        if constexpr (sizeof(Count) < sizeof(std::uint32_t))
            return m_Fractions[count];
        else
            return fraction(count);
    }
    // fraction() of every count up to tableSize() - 1.
    const double* fractions() const { return m_Fractions.get(); }
    std::uint32_t tableSize() const { return m_TableSize; }

    double marginal(int cls, std::size_t pixel) const;

    // Sets every count to 0.
    void clear();

private:
    int m_Classes;
    std::size_t m_Pixels;
    int m_Sweeps;
    Width m_Width;
    LargeArray::Pointer<std::uint8_t> m_Bytes;
    LargeArray::Pointer<std::uint16_t> m_Shorts;
    LargeArray::Pointer<std::uint32_t> m_Words;
    std::uint32_t m_TableSize;
    std::unique_ptr<double[]> m_Fractions;
};

template <> inline std::uint8_t* MarginalCounts::data<std::uint8_t>()
{
    return m_Bytes.get();
}
template <> inline std::uint16_t* MarginalCounts::data<std::uint16_t>()
{
    return m_Shorts.get();
}
template <> inline std::uint32_t* MarginalCounts::data<std::uint32_t>()
{
    return m_Words.get();
}
template <> inline const std::uint8_t* MarginalCounts::data<std::uint8_t>() const
{
    return m_Bytes.get();
}
template <> inline const std::uint16_t* MarginalCounts::data<std::uint16_t>() const
{
    return m_Shorts.get();
}
template <> inline const std::uint32_t* MarginalCounts::data<std::uint32_t>() const
{
    return m_Words.get();
}
