#include "internal/VolumeSampler.h"

#include "internal/VolumeSweep.h"

#include <algorithm>
#include <cstdint>

namespace SegmentationKernel {

namespace {

using VolumeSweep::PosteriorDecision;
using VolumeSweep::RowSampler;
using VolumeSweep::ThresholdDecision;

template <typename Decision> TaskKernel kernelFor()
{
    return taskKernelFor<RowSampler<Decision>>();
}

template <typename Count> TaskKernel volumeKernelFor(int classes, bool thresholds)
{
    if (thresholds) {
        switch (classes) {
        case 1:
            return kernelFor<ThresholdDecision<Count, 1>>();
        case 2:
            return kernelFor<ThresholdDecision<Count, 2>>();
        default:
            return kernelFor<ThresholdDecision<Count, 3>>();
        }
    }
    switch (classes) {
    case 3:
        return kernelFor<PosteriorDecision<Count, 3>>();
    case 4:
        return kernelFor<PosteriorDecision<Count, 4>>();
    default:
        break;
    }
    return kernelFor<PosteriorDecision<Count, 0>>();
}

TaskKernel volumeKernelFor(MarginalCounts::Width width, int classes, bool thresholds)
{
    switch (width) {
    case MarginalCounts::Width::Byte:
        return volumeKernelFor<std::uint8_t>(classes, thresholds);
    case MarginalCounts::Width::Short:
        return volumeKernelFor<std::uint16_t>(classes, thresholds);
    case MarginalCounts::Width::Word:
        break;
    }
    return volumeKernelFor<std::uint32_t>(classes, thresholds);
}

// Each label value's share of a count vector: inUnit x digits^(classes - 1
// - label) for a class, 0 for the border, and for a label of no class a
// share that takes every vector out of the table's range.
void fillCodes(const VolumeField& field, int classes, std::int32_t* codes)
{
    std::int32_t weight = std::int32_t(field.inUnit());
    for (int v = 0; v < 256; ++v)
        codes[v] = ThresholdDecision<std::uint8_t, 1>::Unclassed;
    codes[LabelGrid::Border] = 0;
    // Only the threshold table's few classes read these shares; beyond them
    // the weights would overflow, so they stop at a share out of any range.
    const std::int64_t outOfRange = ThresholdDecision<std::uint8_t, 1>::Unclassed;
    for (int l = classes - 1; l >= 0; --l) {
        codes[l] = weight;
        weight = std::int32_t(std::min(std::int64_t(weight) * field.digits(), outOfRange));
    }
}

// Whether some label of grid is of no class: classes .. 254.
bool holdsUnclassed(const LabelGrid& grid, int classes)
{
    const auto first = static_cast<unsigned char>(classes);
    const auto span = static_cast<unsigned char>(LabelGrid::Border - classes);
    for (std::size_t r = 0; r < grid.rows(); ++r) {
        const unsigned char* const row = grid.row(r);
        unsigned char low = LabelGrid::Border;
        for (std::size_t x = 0; x < grid.width(); ++x)
            low = std::min(low, static_cast<unsigned char>(row[x] - first));
        if (low < span)
            return true;
    }
    return false;
}

// The columns between two synchronisations: a row of fewer chunks than the
// team has members would leave members idle, and one of as many makes each
// member wait for the one before at every chunk, so that a member held up
// holds up all. A volume's pages are often narrower than an image, so the
// chunks shrink until a row has two per member (as an image of 2048 columns
// has on eight threads), down to a block of counts.
std::size_t chunkFor(std::size_t width, int members)
{
    std::size_t chunk = RowSweep::ChunkColumns;
    while (chunk > VolumeSweep::BlockColumns
           && (width + chunk - 1) / chunk < 2 * std::size_t(members))
        chunk /= 2;
    return chunk;
}

} // namespace

bool sampleVolume(const ChainRequest& chain, MpmWorkspace& tables, Random& random,
                  SweepCounter& counter, const SegmentationCallbacks& callbacks, WorkerTeam& team,
                  MeanSums* sums, int blocks)
{
    const VolumeField& field = *tables.volume();
    const int classes = tables.numberOfClasses();
    std::int32_t codes[256];
    fillCodes(field, classes, codes);

    VolumeSweep::Sweep sweep;
    sweep.share(tables, chain.input, chain.width, random);
    sweep.field = &field;
    sweep.codes = codes;
    sweep.unclassed = holdsUnclassed(tables.labels(), classes);
    const TaskKernel kernel = volumeKernelFor(tables.counts().width(), classes,
                                              sweep.thresholds != nullptr);
    ChainRequest request = chain;
    request.chunk = chunkFor(chain.width, team.size());
    return runTaskChain(request, kernel, &sweep, random, counter, callbacks, team, sums, blocks);
}

} // namespace SegmentationKernel
