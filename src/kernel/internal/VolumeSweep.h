#pragma once

#include "internal/ExponentTable.h"
#include "internal/InverseSampling.h"
#include "internal/LabelGrid.h"
#include "internal/NeighbourCounts.h"
#include "internal/RowCells.h"
#include "internal/SharedSweep.h"
#include "internal/SweepChain.h"
#include "internal/ThresholdTable.h"
#include "internal/UniformTable.h"
#include "internal/VolumeField.h"
#include "kernel/Random.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

// One sweep over one row of a volume, the volume sampler's inner loop: the
// counterpart of RowSweep.h for voxels, run on the same chain of row tasks
// (SweepChain.h) with the rows of all pages in order. Internal to the
// sampler; see MpmSampler.h for the contract.
namespace SegmentationKernel::VolumeSweep {

// What every row of one volume sweep shares; the uniform table serves
// posterior decisions up to 16 classes.
struct Sweep : RowSweep::SharedSweep
{
    const VolumeField* field = nullptr;
    // With threshold decisions: each label value's share of a count vector
    // (ThresholdDecision).
    const std::int32_t* codes = nullptr;
    // Whether the labels may hold a value of no class (classes .. 254); once
    // none is left, none comes back.
    bool unclassed = true;
};

// The context of a voxel for the decisions: its exponent digit with every
// neighbour disagreeing, and whether all its neighbours lie in the volume.
struct Context
{
    unsigned digit = 0;
    bool inside = false;
    std::int32_t base = 0; // threshold decisions: the count vector of no agreeing neighbour
};

// Room for the posteriors of a voxel and their running sums: in locals
// that stay in registers with a few classes fixed at compile time, in the
// caller's block otherwise.
template <int Classes> struct PosteriorRoom
{
    double posteriors[Classes];
    double sums[Classes];
};

// The class of a voxel from its posteriors, formed from its counts: the
// exponent of class l at digit digit - (partial[l x BlockColumns] + inUnit x
// the left and right neighbours of class l), their running sum and inverse
// cumulative sampling; current stays when no class is taken. posteriors and
// sums have room for the classes.
template <int FixedClasses, typename Count>
unsigned choosePosterior(const double* exponents, std::size_t digits, int classes,
                         const unsigned char* partial, unsigned digit, unsigned inUnit,
                         unsigned left, unsigned right, std::int32_t state, unsigned current,
                         Count* pixel, double* posteriors, double* sums)
{
    if constexpr (FixedClasses > 0)
        classes = FixedClasses;
    double sum = 0.0;
    for (int l = 0; l < classes; ++l) {
        const unsigned sides = (left == unsigned(l) ? 1u : 0u) + (right == unsigned(l) ? 1u : 0u);
        const unsigned agreeing = partial[std::size_t(l) * BlockColumns] + inUnit * sides;
        const double e = exponents[std::size_t(l) * digits + (digit - agreeing)];
        posteriors[l] = e;
        // 0.0 + e equals e for every value exp() returns.
        sum = l == 0 ? e : sum + e;
        sums[l] = sum;
    }
    unsigned label = current;
    InverseSampling::takeClasses<FixedClasses>(posteriors, sums, classes, state, [&](int cls) {
        label = unsigned(cls);
        ++pixel[cls];
    });
    return label;
}

// The decision from the posteriors (any number of classes; FixedClasses > 0
// fixes it at compile time). A voxel inside the volume whose neighbours
// all have one class takes its class from the uniform table, where the
// sweep has one.
template <typename Count, int FixedClasses> class PosteriorDecision final
{
public:
    using CountType = Count;
    static constexpr int Room = FixedClasses > 0 ? FixedClasses : 255;

    struct Block
    {
        unsigned char partial[Room * BlockColumns];
        // Room for the posteriors with the classes not fixed.
        double posteriors[FixedClasses > 0 ? 1 : Room];
        double sums[FixedClasses > 0 ? 1 : Room];
    };

    explicit PosteriorDecision(const Sweep& sweep)
        : m_Exponents(sweep.exponents),
          m_Uniform(sweep.uniform),
          m_Classes(FixedClasses > 0 ? FixedClasses : sweep.classes),
          m_Digits(std::size_t(sweep.exponents->digits())),
          m_InUnit(sweep.field->inUnit()),
          m_Neighbours(sweep.field->neighbours()),
          m_Unclassed(sweep.unclassed)
    {
    }

    int classes() const { return m_Classes; }
    Context contextFor(unsigned digit, bool inside) const { return {digit, inside, 0}; }

    void prepare(const NeighbourRows& rows, std::size_t b0, const ColumnTotals& totals,
                 Block& block) const
    {
        if (FixedClasses > 0 && !m_Unclassed)
            countClassesOfFullRows(m_Neighbours, rows, b0, FixedClasses, m_InUnit, totals,
                                   block.partial);
        else
            countClasses(m_Neighbours, rows, b0, m_Classes, m_InUnit, block.partial);
    }

    unsigned choose(Block& block, std::size_t i, const Context& context, unsigned gray,
                    unsigned left, unsigned right, std::int32_t state, unsigned current,
                    Count* pixel) const
    {
        const int classes = FixedClasses > 0 ? FixedClasses : m_Classes;
        const unsigned char* const partial = block.partial + i;
        if (m_Uniform && context.inside && left < unsigned(classes)) {
            const unsigned agreeing = partial[std::size_t(left) * BlockColumns]
                + m_InUnit * (right == left ? 2u : 1u);
            if (agreeing == context.digit) {
                const std::uint32_t* const entry = m_Uniform->entry(int(left), gray);
                if (!ThresholdTable::isExact(entry))
                    return ThresholdTable::takeAnyClass<FixedClasses>(entry, classes, state, pixel);
            }
        }
        PosteriorRoom<(FixedClasses > 0 ? FixedClasses : 1)> room;
        double* const posteriors = FixedClasses > 0 ? room.posteriors : block.posteriors;
        double* const sums = FixedClasses > 0 ? room.sums : block.sums;
        return choosePosterior<FixedClasses>(m_Exponents->forGray(gray), m_Digits, classes, partial,
                                             context.digit, m_InUnit, left, right, state, current,
                                             pixel, posteriors, sums);
    }

private:
    const ExponentTable* const m_Exponents;
    const UniformTable* const m_Uniform;
    const int m_Classes;
    const std::size_t m_Digits;
    const unsigned m_InUnit;
    const int m_Neighbours;
    const bool m_Unclassed;
};

// The decision from the threshold table (up to three classes) for a voxel
// whose neighbours all have a class: its count vector is the context's base
// less the share of every agreeing neighbour (an in-plane neighbour of
// class l: inUnit x digits^(classes - 1 - l), Sweep::codes for the left
// and the right one; an out-of-plane one: digits^(classes - 1 - l)), then
// one integer comparison per class boundary. A voxel beside a label of no
// class, whose vector the table does not hold, is decided from its
// posteriors, as is the rare entry marked exact.
template <typename Count, int Classes> class ThresholdDecision final
{
public:
    using CountType = Count;
    // The code of a label of no class: it takes any vector out of range.
    static constexpr std::int32_t Unclassed = std::int32_t(1) << 20;

    struct Block
    {
        unsigned char partial[Classes * BlockColumns];
        // The block's shares of the count vectors; 0xffff where a label of
        // no class is near.
        std::uint16_t vectors[BlockColumns];
    };

    explicit ThresholdDecision(const Sweep& sweep)
        : m_Entries(sweep.thresholds->entryBytes()),
          m_Exponents(sweep.exponents),
          m_Codes(sweep.codes),
          m_Vectors(std::uint32_t(sweep.thresholds->vectors())),
          m_Digits(unsigned(sweep.exponents->digits())),
          m_InUnit(sweep.field->inUnit()),
          m_Neighbours(sweep.field->neighbours()),
          m_Unclassed(sweep.unclassed)
    {
    }

    static constexpr int classes() { return Classes; }

    Context contextFor(unsigned digit, bool inside) const
    {
        std::int32_t repunit = 0;
        for (int l = 0; l < Classes; ++l)
            repunit = repunit * std::int32_t(m_Digits) + 1;
        return {digit, inside, std::int32_t(digit) * repunit};
    }

    void prepare(const NeighbourRows& rows, std::size_t b0, const ColumnTotals& totals,
                 Block& block) const
    {
        unsigned char unclassed[BlockColumns] = {};
        if (m_Unclassed) {
            findUnclassed(rows, b0, Classes, unclassed);
            countClasses(m_Neighbours, rows, b0, Classes, m_InUnit, block.partial);
        } else {
            countClassesOfFullRows(m_Neighbours, rows, b0, Classes, m_InUnit, totals,
                                   block.partial);
        }
        std::uint32_t weights[Classes];
        std::uint32_t weight = 1;
        for (int l = Classes - 1; l >= 0; --l) {
            weights[l] = weight;
            weight *= m_Digits;
        }
        for (std::size_t i = 0; i < BlockColumns; ++i) {
            std::uint32_t share = 0;
            for (int l = 0; l < Classes; ++l)
                share += weights[l] * block.partial[std::size_t(l) * BlockColumns + i];
            block.vectors[i] = unclassed[i] ? std::uint16_t(0xffff) : std::uint16_t(share);
        }
    }

    unsigned choose(Block& block, std::size_t i, const Context& context, unsigned gray,
                    unsigned left, unsigned right, std::int32_t state, unsigned current,
                    Count* pixel) const
    {
        const std::int32_t vector = context.base - std::int32_t(block.vectors[i]) - m_Codes[left]
            - m_Codes[right];
        if (__builtin_expect(std::uint32_t(vector) >= m_Vectors, 0))
            return choosePosteriorOf(block, i, context, gray, left, right, state, current, pixel);
        const unsigned char* const at = m_Entries + std::size_t(vector) * VectorBytes
            + std::size_t(gray) * EntryBytes;
        const auto* const entry = reinterpret_cast<const std::uint32_t*>(at);
        if (__builtin_expect(!ThresholdTable::isExact(entry), 1))
            return ThresholdTable::takeClass<Classes>(entry, state, pixel);
        // The entry's exponents are those of the counts: the posteriors
        // decide it as the table would.
        return choosePosteriorOf(block, i, context, gray, left, right, state, current, pixel);
    }

private:
    static constexpr std::size_t VectorBytes = ThresholdTable::vectorBytes(Classes);
    static constexpr std::size_t EntryBytes = ThresholdTable::entryWords(Classes)
        * sizeof(std::uint32_t);

    unsigned choosePosteriorOf(const Block& block, std::size_t i, const Context& context,
                               unsigned gray, unsigned left, unsigned right, std::int32_t state,
                               unsigned current, Count* pixel) const
    {
        PosteriorRoom<Classes> room;
        return choosePosterior<Classes>(m_Exponents->forGray(gray), m_Digits, Classes,
                                        block.partial + i, context.digit, m_InUnit, left, right,
                                        state, current, pixel, room.posteriors, room.sums);
    }

    const unsigned char* const m_Entries;
    const ExponentTable* const m_Exponents;
    const std::int32_t* const m_Codes;
    const std::uint32_t m_Vectors;
    const unsigned m_Digits;
    const unsigned m_InUnit;
    const int m_Neighbours;
    const bool m_Unclassed;
};

// One row of one volume sweep with Decision (one of the decisions above),
// sampled chunk by chunk from left to right; whoever drives it keeps the
// chain's order (SweepChain.h).
template <typename Decision> class RowSampler final
{
public:
    using Shared = Sweep;
    using Count = typename Decision::CountType;

    // Row r of the pages taken in order; state: the generator state before
    // the row's first draw; clearCounts starts the row's counts at 0.
    RowSampler(const Sweep& sweep, std::size_t r, std::int64_t state, bool clearCounts)
        : m_Decision(sweep),
          m_Cells(sweep, r, std::size_t(m_Decision.classes()), state, clearCounts)
    {
        const LabelGrid& grid = *sweep.labels;
        const std::size_t height = grid.height();
        const std::size_t z = r / height;
        const std::size_t stride = grid.stride();
        m_Rows.above = m_Cells.labels - stride;
        m_Rows.below = m_Cells.labels + stride;
        for (int k = 0; k < 3; ++k) {
            const std::ptrdiff_t row = std::ptrdiff_t(k - 1) * std::ptrdiff_t(stride);
            m_Rows.pageAbove[k] = z > 0 ? m_Cells.labels - grid.pageStride() + row
                                        : grid.borderAbove();
            m_Rows.pageBelow[k] = z + 1 < grid.depth() ? m_Cells.labels + grid.pageStride() + row
                                                       : grid.borderBelow();
        }
        const VolumeField& field = *sweep.field;
        const VolumeField::Context inner = field.context(z, r % height, false);
        const VolumeField::Context edge = field.context(z, r % height, true);
        m_Inner = m_Decision.contextFor(field.digitOf(inner), inner == field.inside());
        m_Edge = m_Decision.contextFor(field.digitOf(edge), false);
        // The left and the right neighbour, where they lie in the volume.
        const unsigned sides = m_Cells.width > 1 ? 1u : 0u;
        m_Totals.inner = field.digitOf(inner.inPlane - 2, inner.outOfPlane);
        m_Totals.edge = field.digitOf(edge.inPlane - sides, edge.outOfPlane);
        m_Totals.width = m_Cells.width;
    }

    // Samples columns x0 .. x1 - 1 (at most RowSweep::ChunkColumns), x0
    // being where the previous call ended.
    void sample(std::size_t x0, std::size_t x1)
    {
        if (x0 == 0)
            m_Current = m_Cells.labels[0];
        std::int32_t states[RowSweep::ChunkColumns];
        m_Cells.random.fillStates(states, x1 - x0);
        typename Decision::Block block;
        for (std::size_t b0 = x0; b0 < x1; b0 += BlockColumns) {
            const std::size_t b1 = std::min(x1, b0 + BlockColumns);
            NeighbourRows rows = m_Rows;
            rows.end = b1;
            m_Decision.prepare(rows, b0, m_Totals, block);
            // The edge columns have fewer neighbours; the loop in between
            // needs no test.
            const std::size_t inner0 = std::max<std::size_t>(b0, 1);
            const std::size_t inner1 = std::max(inner0, std::min(b1, m_Cells.width - 1));
            const std::int32_t* const drawn = states + (b0 - x0);
            sampleColumns(block, b0, b0, inner0, m_Edge, drawn);
            sampleColumns(block, b0, inner0, inner1, m_Inner, drawn);
            sampleColumns(block, b0, inner1, b1, m_Edge, drawn);
        }
    }

private:
    // Columns xa .. xb - 1 of the block that starts at b0, whose draws
    // begin at states.
    void sampleColumns(typename Decision::Block& block, std::size_t b0, std::size_t xa,
                       std::size_t xb, const Context& context, const std::int32_t* states)
    {
        // Everything the loop reads lives in locals, the decision too: the
        // byte stores to the labels and counts could alias anything reached
        // through memory.
        const Decision decision = m_Decision;
        const Context at = context;
        unsigned char* const labels = m_Cells.labels;
        const unsigned char* const gray = m_Cells.gray;
        Count* const counts = m_Cells.counts;
        const std::size_t classes = m_Cells.classes;
        unsigned left = m_Left;
        unsigned current = m_Current;
        for (std::size_t x = xa; x < xb; ++x) {
            // The left label is the one just drawn, the right one still the
            // previous sweep's.
            const unsigned right = labels[x + 1];
            const unsigned label = decision.choose(block, x - b0, at, gray[x], left, right,
                                                   states[x - b0], current, counts + x * classes);
            labels[x] = static_cast<unsigned char>(label);
            left = label;
            current = right;
        }
        m_Left = left;
        m_Current = current;
    }

    Decision m_Decision;
    RowSweep::RowCells<Count> m_Cells;
    NeighbourRows m_Rows;
    ColumnTotals m_Totals;
    Context m_Inner;
    Context m_Edge;
    unsigned m_Left = LabelGrid::Border;
    unsigned m_Current = 0;
};

} // namespace SegmentationKernel::VolumeSweep
