#pragma once

#include "internal/MarginalCounts.h"
#include "kernel/WorkerTeam.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// The EM update's weighted sums of squared deviations on a team: each
// class's sum over the non-zero pixels in raster order, bit for bit as one
// thread adds it, with each class's pixels shared out among several
// members.
//
// The pixels fall into blocks. Each class adds its first eighth of the
// blocks term by term, on one member. The members turn the terms of every
// later block into integer steps (see RoundedSteps.h) of the binade that the
// sum is likely to be in while it adds the block: the one it was in at that
// block in the previous update of the run. Then the sum walks on through
// the blocks, taking a block's steps at once where it is in that binade and
// stays there. Where the sum has moved to another binade since, the walk
// counts the block's steps in that one; and it adds the block term by term
// where the sum passes a power of two inside it. The first update of a run
// predicts from the sums of the blocks on their own, which the members
// add first. The sums keep the previous update's values at the block
// boundaries, so one object serves one run.
class VarianceSums final
{
public:
    // Whether counts are summed this way on team: counts from 1 to
    // MaximumSweeps sweeps (one byte each), more members than classes, and
    // an image of several blocks.
    static constexpr int MaximumSweeps = 15;
    static bool serves(const MarginalCounts& counts, const WorkerTeam& team);

    // Takes everything it needs (throws std::bad_alloc); counts and team must
    // outlive it, and serves(counts, team) must hold.
    VarianceSums(const MarginalCounts& counts, WorkerTeam& team);

    // variances[k]: the sum, over the pixels i in raster order whose gray
    // value input[i] is not 0 and whose count of class k is not 0, of
    // (input[i] - means[k])^2 x the marginal.
    void sum(const unsigned char* input, const double* means, double* variances);

private:
    // A block's steps in the binade predicted for it (NoBinade: none).
    struct BlockSteps
    {
        int binade = 0;
        std::uint64_t steps = 0;
    };

    void fillSquares(const double* means);
    void fillTable(int cls, int binade, std::uint64_t* table) const;
    std::uint64_t blockSteps(const unsigned char* input, int cls, std::size_t block,
                             const std::uint64_t* table) const;
    void estimateBoundaries(const unsigned char* input);
    void prepareSteps(std::size_t firstBlock);
    double addTerms(const unsigned char* input, int cls, std::size_t firstBlock,
                    std::size_t endBlock, double sum);
    void takeSteps(const unsigned char* input, int cls, std::size_t firstBlock,
                   std::size_t endBlock);
    double walk(const unsigned char* input, int cls, std::size_t firstBlock, double sum);
    // Table n of class cls: the steps in binade m_Lowest[cls] + n.
    std::uint64_t* tableOf(int cls, int n)
    {
        return m_Tables.data()
            + (std::size_t(cls) * std::size_t(m_TablesPerClass) + std::size_t(n)) * m_Pairs;
    }

    const MarginalCounts& m_Counts;
    WorkerTeam& m_Team;
    std::size_t m_Classes;
    int m_Sweeps;
    std::size_t m_Pixels;
    std::size_t m_BlockPixels;
    std::size_t m_Blocks;
    std::size_t m_Pairs; // (count, gray) pairs: (sweeps + 1) x 256
    std::size_t m_FirstStepped; // the first block taken in steps
    int m_TablesPerClass; // the binades the stepped blocks may need
    bool m_HaveBoundaries = false;
    // (g - mean)^2 of every gray value, per class; a pixel's term is that
    // times its marginal.
    std::vector<double> m_Squares;
    // Each class's sum before every block and after the last, from the
    // latest update.
    std::vector<double> m_Boundaries;
    std::vector<BlockSteps> m_Steps; // per class and block
    // The steps of every pair in m_TablesPerClass consecutive binades from
    // m_Lowest[k], per class.
    std::vector<std::uint64_t> m_Tables;
    std::vector<int> m_Lowest;
    std::vector<double> m_FirstPieces; // each class's sum before m_FirstStepped
    // Per class, the steps in the binade of the latest block that the walk
    // found in another binade than predicted.
    std::vector<std::uint64_t> m_Scratch;
    std::vector<int> m_ScratchBinades;
};
