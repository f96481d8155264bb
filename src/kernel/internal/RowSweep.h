#pragma once

#include "internal/ExponentTable.h"
#include "internal/InverseSampling.h"
#include "internal/LabelGrid.h"
#include "internal/RowCells.h"
#include "internal/SharedSweep.h"
#include "internal/SweepChain.h"
#include "internal/ThresholdTable.h"
#include "internal/UniformTable.h"
#include "kernel/Random.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <type_traits>

// One sweep over one image row, the sampler's inner loop. Internal to the
// sampler; see MpmSampler.h for the contract.
namespace SegmentationKernel::RowSweep {

// What every row of one sweep shares; the uniform table serves
// CodeNeighbours beyond the threshold table.
struct Sweep : SharedSweep
{
    const std::uint64_t* codes = nullptr; // code of every label value
    const std::uint64_t* patterns = nullptr; // every class's label in all eight bytes
    std::size_t height = 0;
};

// The neighbours as the sum of their labels' codes (a table of 256 entries,
// 0 for a label of no class such as the border). The codes of the rows
// above and below are summed per column and slide along the row. With the
// code 1 << (4 x label) the sum holds every class's count in a nibble, for
// up to 16 classes; with 9^(classes - 1 - label) x ThresholdTable::
// vectorBytes() it is the base-9 count vector as an offset into the
// threshold table.
class CodeNeighbours final
{
public:
    static constexpr int MaximumClasses = 16;

    explicit CodeNeighbours(const Sweep& sweep) : m_Codes(sweep.codes) { }

    void start(const unsigned char* above, const unsigned char* below)
    {
        m_Previous = m_Codes[above[-1]] + m_Codes[below[-1]];
        m_Current = m_Codes[above[0]] + m_Codes[below[0]];
    }
    void move(unsigned aboveNext, unsigned belowNext, unsigned left, unsigned right)
    {
        const std::uint64_t next = m_Codes[aboveNext] + m_Codes[belowNext];
        m_Sum = m_Previous + m_Current + next + m_Codes[left] + m_Codes[right];
        m_Previous = m_Current;
        m_Current = next;
    }
    std::uint64_t sum() const { return m_Sum; }
    // With nibble codes.
    unsigned agreeing(int cls) const { return unsigned(m_Sum >> (4 * cls)) & 15u; }

private:
    const std::uint64_t* m_Codes;
    std::uint64_t m_Previous = 0;
    std::uint64_t m_Current = 0;
    std::uint64_t m_Sum = 0;
};

// Neighbour counts for any number of classes: the eight neighbour labels in
// the bytes of one word, and the bytes equal to a class counted at once.
class ByteNeighbours final
{
public:
    static constexpr int MaximumClasses = 255;

    explicit ByteNeighbours(const Sweep& sweep) : m_Patterns(sweep.patterns) { }

    void start(const unsigned char* above, const unsigned char* below)
    {
        m_Above = (std::uint64_t(above[-1]) << 8) | (std::uint64_t(above[0]) << 16);
        m_Below = (std::uint64_t(below[-1]) << 8) | (std::uint64_t(below[0]) << 16);
    }
    void move(unsigned aboveNext, unsigned belowNext, unsigned left, unsigned right)
    {
        m_Above = (m_Above >> 8) | (std::uint64_t(aboveNext) << 16);
        m_Below = (m_Below >> 8) | (std::uint64_t(belowNext) << 16);
        m_Packed = m_Above | (std::uint64_t(left) << 24) | (std::uint64_t(right) << 32)
            | (m_Below << 40);
    }
    unsigned agreeing(int cls) const
    {
        constexpr std::uint64_t Low = 0x7f7f7f7f7f7f7f7full;
        constexpr std::uint64_t High = 0x8080808080808080ull;
        constexpr std::uint64_t Ones = 0x0101010101010101ull;
        const std::uint64_t x = m_Packed ^ m_Patterns[cls];
        // The top bit of a byte of nonZero is set exactly when the byte of x
        // is not 0; no carry crosses a byte.
        const std::uint64_t nonZero = ((x & Low) + Low) | x;
        const std::uint64_t zero = (~nonZero & High) >> 7;
        return unsigned((zero * Ones) >> 56);
    }

private:
    const std::uint64_t* m_Patterns;
    std::uint64_t m_Above = 0;
    std::uint64_t m_Below = 0;
    std::uint64_t m_Packed = 0;
};

// The decision from the posteriors themselves (any number of classes):
// exponent table entries, their running sum and inverse cumulative sampling.
// A pixel whose eight neighbours all have one class takes its class from
// the uniform table, where the sweep has one. FixedClasses > 0 fixes the
// number of classes at compile time.
template <typename Count, typename Neighbours, int FixedClasses> class PosteriorDecision final
{
public:
    using Neighbourhood = Neighbours;
    using CountType = Count;

    explicit PosteriorDecision(const Sweep& sweep)
        : m_Classes(FixedClasses > 0 ? FixedClasses : sweep.classes),
          m_TableRow(FixedClasses > 0 ? std::size_t(FixedClasses) * ExponentTable::NeighbourCounts
                                      : sweep.exponents->rowSize()),
          m_Table(sweep.exponents->forGray(0)),
          m_Uniform(std::is_same_v<Neighbours, CodeNeighbours> && sweep.uniform
                        ? sweep.uniform->entry(0, 0)
                        : nullptr),
          m_UniformWords(ThresholdTable::entryWords(m_Classes))
    {
    }

    int classes() const { return m_Classes; }

    // The pixel's number of in-image neighbours.
    using Context = unsigned;
    static Context contextFor(unsigned inImage) { return inImage; }

    unsigned choose(Context inImage, unsigned gray, const Neighbours& neighbours,
                    std::int32_t state, unsigned current, Count* pixel)
    {
        constexpr std::size_t Entries = ExponentTable::NeighbourCounts;
        // With the classes fixed, the count and the row size are constants:
        // the members would be read again for every pixel, since the count
        // stores may alias them.
        const int classes = FixedClasses > 0 ? FixedClasses : m_Classes;
        const std::size_t tableRow = FixedClasses > 0 ? std::size_t(FixedClasses) * Entries
                                                      : m_TableRow;
        if (const std::uint32_t* const entry = uniformEntry(inImage, gray, neighbours)) {
            if (!ThresholdTable::isExact(entry))
                return ThresholdTable::takeAnyClass<FixedClasses>(entry, classes, state, pixel);
        }
        const double* const exponents = m_Table + std::size_t(gray) * tableRow;
        // The running sum starts at 0.0; 0.0 + e equals e for every value
        // exp() returns, so it starts at the first posterior.
        // With a few classes fixed, the posteriors and sums live in locals
        // the compiler keeps in registers; with more, registers run short and
        // the spills cost more than the arrays.
        constexpr bool InRegisters = FixedClasses > 0 && FixedClasses <= 4;
        constexpr int Local = InRegisters ? FixedClasses : 1;
        double localPosteriors[Local];
        double localPartial[Local];
        double* const posteriors = InRegisters ? localPosteriors : m_Posteriors;
        double* const partial = InRegisters ? localPartial : m_Partial;
        double sum = 0.0;
        for (int l = 0; l < classes; ++l) {
            const unsigned disagreeing = inImage - neighbours.agreeing(l);
            const double e = exponents[std::size_t(l) * Entries + disagreeing];
            posteriors[l] = e;
            sum = l == 0 ? e : sum + e;
            partial[l] = sum;
        }
        unsigned label = current;
        InverseSampling::takeClasses<FixedClasses>(posteriors, partial, classes, state,
                                                   [&](int cls) {
                                                       label = unsigned(cls);
                                                       ++pixel[cls];
                                                   });
        return label;
    }

private:
    // The uniform table's entry of a pixel whose eight neighbours all have
    // one class, null for any other pixel. With nibble codes their sum
    // holds 8 in the nibble of that class and 0 in every other, which is
    // a power of two in the top bit of a nibble: with fewer neighbours of a
    // class or labels of no class it is not.
    const std::uint32_t* uniformEntry(unsigned inImage, unsigned gray,
                                      const Neighbours& neighbours) const
    {
        if constexpr (std::is_same_v<Neighbours, CodeNeighbours>) {
            const std::uint64_t codes = neighbours.sum();
            if (!m_Uniform || inImage != 8 || codes == 0 || (codes & (codes - 1)) != 0)
                return nullptr;
            const unsigned bit = unsigned(__builtin_ctzll(codes));
            if ((bit & 3u) != 3u)
                return nullptr;
            const std::size_t words = FixedClasses > 0 ? ThresholdTable::entryWords(FixedClasses)
                                                       : m_UniformWords;
            return m_Uniform + UniformTable::offset(int(bit >> 2), gray, words);
        } else {
            return nullptr;
        }
    }

    const int m_Classes;
    const std::size_t m_TableRow;
    const double* const m_Table;
    const std::uint32_t* const m_Uniform; // entry (0, 0) of the uniform table, or null
    const std::size_t m_UniformWords;
    double m_Posteriors[Neighbours::MaximumClasses];
    double m_Partial[Neighbours::MaximumClasses];
};

// The decision from the threshold table (up to three classes): the
// pixel's entry from its gray value and the code sum of its neighbours, the
// codes being scaled to ThresholdTable::vectorBytes(), then one integer
// comparison per class boundary.
template <typename Count, int Classes> class ThresholdDecision final
{
public:
    using Neighbourhood = CodeNeighbours;
    using CountType = Count;
    // The entries of pixels with a given number of in-image neighbours,
    // shifted by the code sum of neighbours that all agree with no class.
    using Context = const unsigned char*;

    explicit ThresholdDecision(const Sweep& sweep)
        : m_Table(sweep.thresholds),
          m_Entries(sweep.thresholds->entryBytes())
    {
    }

    static constexpr int classes() { return Classes; }

    Context contextFor(unsigned inImage) const
    {
        // The count vector n = inImage - agreeing, digit by digit.
        std::size_t repunit = 0;
        for (int l = 0; l < Classes; ++l)
            repunit = repunit * ExponentTable::NeighbourCounts + 1;
        return m_Entries + std::size_t(inImage) * repunit * VectorBytes;
    }

    unsigned choose(Context base, unsigned gray, const CodeNeighbours& neighbours,
                    std::int32_t state, unsigned current, Count* pixel) const
    {
        return chooseAt(base - neighbours.sum() + std::size_t(gray) * EntryBytes, gray, state,
                        current, pixel);
    }

    // The same from the address of the pixel's entry.
    unsigned chooseAt(const unsigned char* at, unsigned gray, std::int32_t state, unsigned current,
                      Count* pixel) const
    {
        const auto* const entry = reinterpret_cast<const std::uint32_t*>(at);
        if (__builtin_expect(ThresholdTable::isExact(entry), 0))
            return chooseExactly(at, gray, state, current, pixel);
        return ThresholdTable::takeClass<Classes>(entry, state, pixel);
    }

    const unsigned char* entries() const { return m_Entries; }

    static constexpr std::size_t VectorBytes = ThresholdTable::vectorBytes(Classes);
    static constexpr std::size_t EntryBytes = ThresholdTable::entryWords(Classes)
        * sizeof(std::uint32_t);

private:
    unsigned chooseExactly(const unsigned char* at, unsigned gray, std::int32_t state,
                           unsigned current, Count* pixel) const
    {
        const auto vector = std::uint32_t(std::size_t(at - m_Entries) / VectorBytes);
        const unsigned taken = m_Table->takenClasses(vector, gray, state);
        unsigned label = current;
        for (int l = 0; l < Classes; ++l) {
            if (taken & (1u << l)) {
                label = unsigned(l);
                ++pixel[l];
            }
        }
        return label;
    }

    const ThresholdTable* const m_Table;
    const unsigned char* const m_Entries;
};

// One row of one sweep with Decision (one of the decisions above), sampled
// chunk by chunk from left to right. Whoever drives it makes sure that the
// row above has finished a column more than each chunk reaches, and that
// the row below has not yet started the columns this row still reads.
template <typename Decision> class RowSampler final
{
public:
    using Shared = Sweep;
    using Count = typename Decision::CountType;

    // state: the generator state before the row's first draw; clearCounts
    // starts the row's counts at 0 (the call's first sweep).
    RowSampler(const Sweep& sweep, std::size_t y, std::int64_t state, bool clearCounts)
        : m_Decision(sweep),
          m_Cells(sweep, y, std::size_t(m_Decision.classes()), state, clearCounts),
          m_Above(m_Cells.labels - sweep.labels->stride()),
          m_Below(m_Cells.labels + sweep.labels->stride()),
          m_Neighbours(sweep)
    {
        // In-image neighbours: rows x columns of the 3 x 3 block, less the
        // pixel.
        const unsigned rows = 1u + (y > 0 ? 1u : 0u) + (y + 1 < sweep.height ? 1u : 0u);
        m_Inner = m_Decision.contextFor(3u * rows - 1u);
        m_Edge = m_Decision.contextFor(m_Cells.width > 1 ? 2u * rows - 1u : rows - 1u);
    }

    // Samples columns x0 .. x1 - 1 (at most ChunkColumns), x0 being where the
    // previous call ended.
    void sample(std::size_t x0, std::size_t x1)
    {
        if (x0 == 0) {
            m_Neighbours.start(m_Above, m_Below);
            m_Current = m_Cells.labels[0];
        }
        m_Cells.prefetchAfter(x0, x1, m_Below);
        std::int32_t states[ChunkColumns];
        m_Cells.random.fillStates(states, x1 - x0);
        // The edge columns have fewer neighbours; the loop in between needs
        // no test.
        const std::size_t inner0 = std::max<std::size_t>(x0, 1);
        const std::size_t inner1 = std::max(inner0, std::min(x1, m_Cells.width - 1));
        sampleColumns(x0, inner0, m_Edge, states, x0);
        sampleColumns(inner0, inner1, m_Inner, states, x0);
        sampleColumns(inner1, x1, m_Edge, states, x0);
    }

private:
    using Context = typename Decision::Context;

    // states[x - first] is the state of column x.
    void sampleColumns(std::size_t x0, std::size_t x1, Context context, const std::int32_t* states,
                       std::size_t first)
    {
        // Everything the loop reads lives in locals: the byte stores to the
        // labels and counts could alias anything reached through memory.
        unsigned char* const labels = m_Cells.labels;
        const unsigned char* const above = m_Above;
        const unsigned char* const below = m_Below;
        const unsigned char* const gray = m_Cells.gray;
        Count* const counts = m_Cells.counts;
        const std::size_t classes = m_Cells.classes;
        typename Decision::Neighbourhood neighbours = m_Neighbours;
        unsigned left = m_Left;
        unsigned current = m_Current;
        for (std::size_t x = x0; x < x1; ++x) {
            // The left label is the one just drawn, the right one and the
            // row below are still the previous sweep's.
            const unsigned right = labels[x + 1];
            neighbours.move(above[x + 1], below[x + 1], left, right);
            const unsigned label = m_Decision.choose(
                context, gray[x], neighbours, states[x - first], current, counts + x * classes);
            labels[x] = static_cast<unsigned char>(label);
            left = label;
            current = right;
        }
        m_Neighbours = neighbours;
        m_Left = left;
        m_Current = current;
    }

    Decision m_Decision;
    RowCells<Count> m_Cells;
    const unsigned char* const m_Above;
    const unsigned char* const m_Below;
    typename Decision::Neighbourhood m_Neighbours;
    Context m_Inner;
    Context m_Edge;
    unsigned m_Left = LabelGrid::Border;
    unsigned m_Current = 0;
};

} // namespace SegmentationKernel::RowSweep

#include "internal/ThresholdRowSampler.h"
