#include "internal/VarianceSums.h"

#include "internal/RoundedSteps.h"
#include "internal/SquaredDeviation.h"

#include <algorithm>

namespace {

namespace Steps = SegmentationKernel::RoundedSteps;

constexpr std::size_t GrayLevels = 256;
// Blocks: at least this many pixels, so that the figures kept per block
// stay few beside the pixels, and at most MaximumBlocks of them.
constexpr std::size_t MinimumBlockPixels = 8192;
constexpr std::size_t MaximumBlocks = 256;
// Pixels whose steps are added in 64 bits before they join their block's
// total: a pixel's steps are at most Limit (2^52).
constexpr std::size_t StretchPixels = 2048;

// The binades tabled per class. The blocks taken in steps begin where a
// sum has reached about 2^-(SteppedBinades - 1) of its total, so that it
// spans as many binades from there on; the blocks before, where it passes
// power after power of two, are added term by term.
constexpr int SteppedBinades = 4;
// Blocks taken in steps per job: jobs small enough for the members to
// share them evenly, whatever the numbers of classes and members.
constexpr std::size_t BlocksPerJob = 4;

std::size_t firstSteppedFor(std::size_t blocks)
{
    constexpr std::size_t fraction = std::size_t(1) << (SteppedBinades - 1);
    return (blocks + fraction - 1) / fraction;
}

std::size_t blockPixelsFor(std::size_t pixels)
{
    return std::max(MinimumBlockPixels, (pixels + MaximumBlocks - 1) / MaximumBlocks);
}

} // namespace

bool VarianceSums::serves(const MarginalCounts& counts, const WorkerTeam& team)
{
    const std::size_t classes = std::size_t(counts.numberOfClasses());
    return counts.width() == MarginalCounts::Width::Byte && counts.sweeps() >= 1
        && counts.sweeps() <= MaximumSweeps && std::size_t(team.size()) > classes
        && counts.pixelCount() >= 8 * MinimumBlockPixels;
}

VarianceSums::VarianceSums(const MarginalCounts& counts, WorkerTeam& team)
    : m_Counts(counts),
      m_Team(team),
      m_Classes(std::size_t(counts.numberOfClasses())),
      m_Sweeps(counts.sweeps()),
      m_Pixels(counts.pixelCount()),
      m_BlockPixels(blockPixelsFor(m_Pixels)),
      m_Blocks((m_Pixels + m_BlockPixels - 1) / m_BlockPixels),
      m_Pairs(std::size_t(m_Sweeps + 1) * GrayLevels),
      m_FirstStepped(firstSteppedFor(m_Blocks)),
      m_TablesPerClass(SteppedBinades),
      m_Squares(m_Classes * GrayLevels),
      m_Boundaries(m_Classes * (m_Blocks + 1)),
      m_Steps(m_Classes * m_Blocks),
      m_Tables(m_Classes * std::size_t(m_TablesPerClass) * m_Pairs),
      m_Lowest(m_Classes),
      m_FirstPieces(m_Classes),
      m_Scratch(m_Classes * m_Pairs),
      m_ScratchBinades(m_Classes, Steps::NoBinade)
{
}

void VarianceSums::fillSquares(const double* means)
{
    for (std::size_t k = 0; k < m_Classes; ++k) {
        for (std::size_t g = 0; g < GrayLevels; ++g)
            m_Squares[k * GrayLevels + g] = SegmentationKernel::squaredDeviation(unsigned(g),
                                                                                 means[k]);
    }
}

void VarianceSums::fillTable(int cls, int binade, std::uint64_t* table) const
{
    if (binade > Steps::HighestBinade) {
        std::fill(table, table + m_Pairs, Steps::Limit);
        return;
    }
    // The terms exactly as one thread computes them; pairs with count 0 or
    // gray 0 are never added.
    const double* squares = m_Squares.data() + std::size_t(cls) * GrayLevels;
    const double* fractions = m_Counts.fractions();
    const double scale = Steps::scaleOf(binade);
    std::fill(table, table + m_Pairs, 0);
    for (std::size_t c = 1; c <= std::size_t(m_Sweeps); ++c) {
        for (std::size_t g = 1; g < GrayLevels; ++g)
            table[c * GrayLevels + g] =
                Steps::stepsOf(SegmentationKernel::varianceTerm(squares[g], fractions[c]), scale);
    }
}

std::uint64_t VarianceSums::blockSteps(const unsigned char* input, int cls, std::size_t block,
                                       const std::uint64_t* table) const
{
    const std::uint8_t* const cells = m_Counts.data<std::uint8_t>() + cls;
    std::uint64_t total = 0;
    const std::size_t end = std::min(m_Pixels, (block + 1) * m_BlockPixels);
    for (std::size_t from = block * m_BlockPixels; from < end; from += StretchPixels) {
        const std::size_t to = std::min(end, from + StretchPixels);
        std::uint64_t steps = 0;
        for (std::size_t i = from; i < to; ++i)
            steps += table[std::size_t(cells[i * m_Classes]) * GrayLevels + input[i]];
        total = Steps::addSteps(total, steps);
    }
    return total;
}

void VarianceSums::prepareSteps(std::size_t firstBlock)
{
    for (std::size_t k = 0; k < m_Classes; ++k) {
        const double* boundaries = m_Boundaries.data() + k * (m_Blocks + 1);
        // The sums grow along the blocks: the highest binades matter most.
        int highest = Steps::NoBinade;
        for (std::size_t b = firstBlock; b < m_Blocks; ++b)
            highest = std::max(highest, Steps::binadeOf(boundaries[b]));
        m_Lowest[k] = highest == Steps::NoBinade
            ? Steps::NoBinade
            : std::max(Steps::LowestBinade, highest - (m_TablesPerClass - 1));
        // Each block's binade: that of the previous update's sum before it,
        // where it has a table.
        for (std::size_t b = firstBlock; b < m_Blocks; ++b) {
            const int predicted = Steps::binadeOf(boundaries[b]);
            const bool tabled = predicted != Steps::NoBinade && m_Lowest[k] != Steps::NoBinade
                && predicted >= m_Lowest[k] && predicted < m_Lowest[k] + m_TablesPerClass;
            m_Steps[k * m_Blocks + b].binade = tabled ? predicted : Steps::NoBinade;
        }
    }
}

double VarianceSums::addTerms(const unsigned char* input, int cls, std::size_t firstBlock,
                              std::size_t endBlock, double sum)
{
    const std::size_t k = std::size_t(cls);
    const double* squares = m_Squares.data() + k * GrayLevels;
    const double* fractions = m_Counts.fractions();
    double* boundaries = m_Boundaries.data() + k * (m_Blocks + 1);
    const std::uint8_t* const cells = m_Counts.data<std::uint8_t>() + k;
    for (std::size_t b = firstBlock; b < endBlock; ++b) {
        const std::size_t end = std::min(m_Pixels, (b + 1) * m_BlockPixels);
        for (std::size_t i = b * m_BlockPixels; i < end; ++i) {
            const unsigned g = input[i];
            if (g == 0)
                continue;
            const std::size_t c = cells[i * m_Classes];
            if (c == 0)
                continue;
            sum += SegmentationKernel::varianceTerm(squares[g], fractions[c]);
        }
        boundaries[b + 1] = sum;
    }
    return sum;
}

void VarianceSums::takeSteps(const unsigned char* input, int cls, std::size_t firstBlock,
                             std::size_t endBlock)
{
    const std::size_t k = std::size_t(cls);
    for (std::size_t b = firstBlock; b < endBlock; ++b) {
        BlockSteps& block = m_Steps[k * m_Blocks + b];
        block.steps = block.binade == Steps::NoBinade
            ? Steps::Limit
            : blockSteps(input, cls, b, tableOf(cls, block.binade - m_Lowest[k]));
    }
}

double VarianceSums::walk(const unsigned char* input, int cls, std::size_t firstBlock, double sum)
{
    const std::size_t k = std::size_t(cls);
    double* boundaries = m_Boundaries.data() + k * (m_Blocks + 1);
    for (std::size_t b = firstBlock; b < m_Blocks; ++b) {
        const BlockSteps& block = m_Steps[k * m_Blocks + b];
        const int binade = Steps::binadeOf(sum);
        bool taken = block.binade == binade && Steps::advance(sum, binade, block.steps);
        if (!taken && binade != block.binade && binade != Steps::NoBinade) {
            // The sum has left the binade it had here in the previous
            // update: count the block's steps in its binade now, which
            // costs less than adding the terms one by one.
            std::uint64_t* table = m_Scratch.data() + k * m_Pairs;
            if (m_ScratchBinades[k] != binade) {
                fillTable(cls, binade, table);
                m_ScratchBinades[k] = binade;
            }
            taken = Steps::advance(sum, binade, blockSteps(input, cls, b, table));
        }
        if (taken)
            boundaries[b + 1] = sum;
        else
            sum = addTerms(input, cls, b, b + 1, sum);
    }
    return sum;
}

void VarianceSums::estimateBoundaries(const unsigned char* input)
{
    // Each block's own sum, side by side, a few blocks per job; then each
    // class's running total over the blocks. Rounded differently from the
    // sums themselves, they serve only to predict binades.
    const std::size_t groups = (m_Blocks + BlocksPerJob - 1) / BlocksPerJob;
    m_Team.share(m_Classes * groups, [&](std::size_t job) {
        const int k = int(job % m_Classes);
        const std::size_t begin = job / m_Classes * BlocksPerJob;
        for (std::size_t b = begin; b < std::min(m_Blocks, begin + BlocksPerJob); ++b)
            addTerms(input, k, b, b + 1, 0.0);
    });
    for (std::size_t k = 0; k < m_Classes; ++k) {
        double* boundaries = m_Boundaries.data() + k * (m_Blocks + 1);
        boundaries[0] = 0.0;
        for (std::size_t b = 0; b < m_Blocks; ++b)
            boundaries[b + 1] += boundaries[b];
    }
}

void VarianceSums::sum(const unsigned char* input, const double* means, double* variances)
{
    fillSquares(means);
    std::fill(m_ScratchBinades.begin(), m_ScratchBinades.end(), Steps::NoBinade);
    const int classes = int(m_Classes);
    if (!m_HaveBoundaries) {
        estimateBoundaries(input);
        m_HaveBoundaries = true;
    }
    const std::size_t firstStepped = m_FirstStepped;
    prepareSteps(firstStepped);
    // The tables of steps, side by side: each class's jobs need all of its
    // tables.
    m_Team.share(m_Classes * std::size_t(m_TablesPerClass), [&](std::size_t t) {
        const int k = int(t / std::size_t(m_TablesPerClass));
        const int n = int(t % std::size_t(m_TablesPerClass));
        if (m_Lowest[std::size_t(k)] != Steps::NoBinade)
            fillTable(k, m_Lowest[std::size_t(k)] + n, tableOf(k, n));
    });
    // The classes' first blocks, term by term, come first, as they take
    // longest; then the members claim the other blocks' steps a few blocks
    // at a time. Then each class walks on from its first blocks.
    double* const firstPieces = m_FirstPieces.data();
    const std::size_t groups = (m_Blocks - firstStepped + BlocksPerJob - 1) / BlocksPerJob;
    m_Team.share(m_Classes * (groups + 1), [&](std::size_t job) {
        const int k = int(job % m_Classes);
        if (job < m_Classes) {
            firstPieces[k] = addTerms(input, k, 0, firstStepped, 0.0);
            return;
        }
        const std::size_t begin = firstStepped + (job / m_Classes - 1) * BlocksPerJob;
        takeSteps(input, k, begin, std::min(m_Blocks, begin + BlocksPerJob));
    });
    m_Team.run([&](int k) { variances[k] = walk(input, k, firstStepped, firstPieces[k]); },
               classes);
}
