#pragma once

#include "internal/RowSweep.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The row sampler of the threshold decision (up to three classes), the
// sampler's inner loop for most runs. Internal to the sampler; included at
// the end of RowSweep.h, whose contract it keeps.
namespace SegmentationKernel::RowSweep {

// One row of one sweep with the threshold decision. A pixel's entry lies at
// an offset that adds up the codes of its eight neighbours, and all of them
// but the left one are known before the chunk starts: the row above has
// finished the chunk's columns and one more, the row below and the pixels to
// the right still hold the previous sweep's labels. So each chunk first
// forms those offsets for all its columns in one pass that the compiler
// turns into vector code, and the loop along the row then adds only the code
// of the label it has just drawn: a handful of loads per pixel instead of a
// dozen.
template <typename Count, int Classes> class RowSampler<ThresholdDecision<Count, Classes>> final
{
    using Decision = ThresholdDecision<Count, Classes>;

public:
    using Shared = Sweep;

    // state: the generator state before the row's first draw; clearCounts
    // starts the row's counts at 0 (the call's first sweep).
    RowSampler(const Sweep& sweep, std::size_t y, std::int64_t state, bool clearCounts)
        : m_Decision(sweep),
          m_Cells(sweep, y, std::size_t(Classes), state, clearCounts),
          m_Above(m_Cells.labels - sweep.labels->stride()),
          m_Below(m_Cells.labels + sweep.labels->stride())
    {
        // In-image neighbours: rows x columns of the 3 x 3 block, less the
        // pixel.
        const unsigned rows = 1u + (y > 0 ? 1u : 0u) + (y + 1 < sweep.height ? 1u : 0u);
        const unsigned char* const entries = m_Decision.entries();
        m_Inner = std::uint32_t(m_Decision.contextFor(3u * rows - 1u) - entries);
        m_Edge = std::uint32_t(m_Decision.contextFor(m_Cells.width > 1 ? 2u * rows - 1u : rows - 1u)
                               - entries);
    }

    // Samples columns x0 .. x1 - 1 (at most ChunkColumns), x0 being where the
    // previous call ended.
    void sample(std::size_t x0, std::size_t x1)
    {
        m_Cells.prefetchAfter(x0, x1, m_Below);
        std::int32_t states[ChunkColumns];
        m_Cells.random.fillStates(states, x1 - x0);
        std::uint32_t offsets[ChunkColumns];
        prepare(x0, x1, offsets);

        // Everything the loop reads lives in locals: the byte stores to the
        // labels and counts could alias anything reached through memory.
        unsigned char* const labels = m_Cells.labels;
        const unsigned char* const gray = m_Cells.gray;
        Count* const counts = m_Cells.counts;
        const unsigned char* const entries = m_Decision.entries();
        std::size_t left = m_LeftCode;
        for (std::size_t x = x0; x < x1; ++x) {
            const std::size_t i = x - x0;
            const unsigned label = m_Decision.chooseAt(entries + offsets[i] - left, gray[x],
                                                       states[i], labels[x],
                                                       counts + x * std::size_t(Classes));
            labels[x] = static_cast<unsigned char>(label);
            left = codeOf(label);
        }
        m_LeftCode = left;
    }

private:
    static constexpr std::size_t codeOf(unsigned label)
    {
        return ThresholdTable::labelCode(Classes, label);
    }

    // offsets[x - x0]: the offset from the table's entries of the entry of
    // pixel x, for a left neighbour of no class.
    void prepare(std::size_t x0, std::size_t x1, std::uint32_t* offsets) const
    {
        const std::size_t n = x1 - x0;
        formOffsets(m_Above + x0 - 1, m_Below + x0 - 1, m_Cells.labels + x0 + 1, m_Cells.gray + x0,
                    m_Inner, n, offsets);
        // The edge columns have fewer neighbours in the image.
        if (x0 == 0)
            offsets[0] += m_Edge - m_Inner;
        if (x1 == m_Cells.width && (x0 > 0 || n > 1))
            offsets[n - 1] += m_Edge - m_Inner;
    }

    // The loop of prepare(): above and below from the column left of the
    // chunk's first, right from the column right of it. Sixteen columns at
    // a time in vector registers where the processor has them: each label
    // byte is compared with every class, and the counts of the neighbours
    // of each class make the offset.
    static void formOffsets(const unsigned char* above, const unsigned char* below,
                            const unsigned char* right, const unsigned char* gray,
                            std::uint32_t context, std::size_t n, std::uint32_t* offsets)
    {
        constexpr std::uint32_t VectorShift = log2(Decision::VectorBytes);
        constexpr std::uint32_t EntryShift = log2(Decision::EntryBytes);
        std::size_t i = 0;
#if defined(__SSE2__)
        const __m128i zero = _mm_setzero_si128();
        const __m128i base = _mm_set1_epi32(int(context));
        for (; i + 16 <= n; i += 16) {
            const __m128i rows[7] = {load(above + i), load(above + i + 1), load(above + i + 2),
                                     load(below + i), load(below + i + 1), load(below + i + 2),
                                     load(right + i)};
            // units = the sum over classes of count x 9^(Classes - 1 - l),
            // at most 7 x 81: 16 bits.
            __m128i unitsLow = zero;
            __m128i unitsHigh = zero;
            for (int l = 0; l < Classes; ++l) {
                const __m128i label = _mm_set1_epi8(char(l));
                __m128i count = zero;
                for (const __m128i& row : rows)
                    count = _mm_sub_epi8(count, _mm_cmpeq_epi8(row, label));
                const __m128i weight = _mm_set1_epi16(
                    short(codeOf(unsigned(l)) / Decision::VectorBytes));
                unitsLow = _mm_add_epi16(unitsLow,
                                         _mm_mullo_epi16(_mm_unpacklo_epi8(count, zero), weight));
                unitsHigh = _mm_add_epi16(unitsHigh,
                                          _mm_mullo_epi16(_mm_unpackhi_epi8(count, zero), weight));
            }
            const __m128i grays = load(gray + i);
            const __m128i grayLow = _mm_unpacklo_epi8(grays, zero);
            const __m128i grayHigh = _mm_unpackhi_epi8(grays, zero);
            const __m128i units16[2] = {unitsLow, unitsHigh};
            const __m128i grays16[2] = {grayLow, grayHigh};
            for (int half = 0; half < 2; ++half) {
                for (int quarter = 0; quarter < 2; ++quarter) {
                    const __m128i u = quarter == 0 ? _mm_unpacklo_epi16(units16[half], zero)
                                                   : _mm_unpackhi_epi16(units16[half], zero);
                    const __m128i g = quarter == 0 ? _mm_unpacklo_epi16(grays16[half], zero)
                                                   : _mm_unpackhi_epi16(grays16[half], zero);
                    const __m128i offset =
                        _mm_sub_epi32(_mm_add_epi32(base, _mm_slli_epi32(g, int(EntryShift))),
                                      _mm_slli_epi32(u, int(VectorShift)));
                    _mm_storeu_si128(
                        reinterpret_cast<__m128i*>(offsets + i + 8 * half + 4 * quarter), offset);
                }
            }
        }
#endif
        const auto units = [](unsigned label) {
            return std::uint32_t(codeOf(label) / Decision::VectorBytes);
        };
        for (; i < n; ++i) {
            const std::uint32_t neighbours = units(above[i]) + units(above[i + 1])
                + units(above[i + 2]) + units(below[i]) + units(below[i + 1]) + units(below[i + 2])
                + units(right[i]);
            offsets[i] = context + (std::uint32_t(gray[i]) << EntryShift)
                - (neighbours << VectorShift);
        }
    }

#if defined(__SSE2__)
    static __m128i load(const unsigned char* at)
    {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    }
#endif

    static constexpr std::uint32_t log2(std::size_t powerOfTwo)
    {
        std::uint32_t shift = 0;
        while ((std::size_t(1) << shift) < powerOfTwo)
            ++shift;
        return shift;
    }

    Decision m_Decision;
    RowCells<Count> m_Cells;
    const unsigned char* const m_Above;
    const unsigned char* const m_Below;
    std::uint32_t m_Inner = 0;
    std::uint32_t m_Edge = 0;
    // The code of the label left of the next column: the border's at the
    // row's start.
    std::size_t m_LeftCode = 0;
};

} // namespace SegmentationKernel::RowSweep
