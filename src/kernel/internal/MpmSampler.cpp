#include "internal/MpmSampler.h"

#include "internal/RowSweep.h"
#include "internal/VolumeSampler.h"

#include <cstdint>

namespace SegmentationKernel {

namespace {

using RowSweep::ByteNeighbours;
using RowSweep::CodeNeighbours;
using RowSweep::PosteriorDecision;
using RowSweep::RowSampler;
using RowSweep::ThresholdDecision;

template <typename Decision> TaskKernel kernelFor()
{
    return taskKernelFor<RowSampler<Decision>>();
}

template <typename Count> TaskKernel rowKernelFor(int classes)
{
    switch (classes) {
    case 1:
        return kernelFor<ThresholdDecision<Count, 1>>();
    case 2:
        return kernelFor<ThresholdDecision<Count, 2>>();
    case 3:
        return kernelFor<ThresholdDecision<Count, 3>>();
    case 4:
        return kernelFor<PosteriorDecision<Count, CodeNeighbours, 4>>();
    case 5:
        return kernelFor<PosteriorDecision<Count, CodeNeighbours, 5>>();
    case 6:
        return kernelFor<PosteriorDecision<Count, CodeNeighbours, 6>>();
    case 7:
        return kernelFor<PosteriorDecision<Count, CodeNeighbours, 7>>();
    case 8:
        return kernelFor<PosteriorDecision<Count, CodeNeighbours, 8>>();
    default:
        break;
    }
    if (classes <= CodeNeighbours::MaximumClasses)
        return kernelFor<PosteriorDecision<Count, CodeNeighbours, 0>>();
    return kernelFor<PosteriorDecision<Count, ByteNeighbours, 0>>();
}

TaskKernel rowKernelFor(MarginalCounts::Width width, int classes)
{
    switch (width) {
    case MarginalCounts::Width::Byte:
        return rowKernelFor<std::uint8_t>(classes);
    case MarginalCounts::Width::Short:
        return rowKernelFor<std::uint16_t>(classes);
    case MarginalCounts::Width::Word:
        break;
    }
    return rowKernelFor<std::uint32_t>(classes);
}

// The code of every label value for the neighbour sums: base 9 in units of
// the threshold table's vectors, a nibble per class up to 16 classes,
// unused beyond.
void fillCodes(int classes, bool baseNine, std::uint64_t* codes)
{
    for (unsigned v = 0; v < 256; ++v)
        codes[v] = 0;
    if (baseNine) {
        std::uint64_t code = ThresholdTable::vectorBytes(classes);
        for (int l = classes - 1; l >= 0; --l) {
            codes[l] = code;
            code *= ExponentTable::NeighbourCounts;
        }
    } else if (classes <= CodeNeighbours::MaximumClasses) {
        for (int l = 0; l < classes; ++l)
            codes[l] = std::uint64_t(1) << (4 * l);
    }
}

} // namespace

bool sampleMarginals(const SamplerRequest& request, const ClassModel& model, MpmWorkspace& tables,
                     Random& random, SweepCounter& counter, const SegmentationCallbacks& callbacks,
                     WorkerTeam& team)
{
    return sampleMarginals(request, model, tables, random, counter, callbacks, team, nullptr, 0);
}

bool sampleMarginals(const SamplerRequest& request, const ClassModel& model, MpmWorkspace& tables,
                     Random& random, SweepCounter& counter, const SegmentationCallbacks& callbacks,
                     WorkerTeam& team, MeanSums* sums, int blocks)
{
    if (callbacks.cancelRequested())
        return false;
    const int classes = tables.numberOfClasses();
    const std::size_t width = request.width;
    const std::size_t height = request.height;
    if (request.sweeps == 0) {
        // Every marginal is then 0 / 0.
        tables.counts().clear();
        return true;
    }
    // Gray values are independent: each member fills the exponentials and
    // the thresholds of a range of them.
    ExponentTable& exponents = tables.exponents();
    ThresholdTable* thresholds = tables.thresholds();
    UniformTable* uniform = tables.uniform();
    const unsigned fillers = unsigned(team.membersFor(width * height, 16));
    team.run(
        [&](int member) {
            const unsigned first = 256u * unsigned(member) / fillers;
            const unsigned last = 256u * unsigned(member + 1) / fillers;
            exponents.fill(model, request.beta, first, last);
            if (thresholds)
                thresholds->fill(first, last);
            if (uniform)
                uniform->fill(first, last);
        },
        int(fillers));
    const ChainRequest chain{request.input, width, height, request.sweeps};
    if (tables.volume())
        return sampleVolume(chain, tables, random, counter, callbacks, team, sums, blocks);

    std::uint64_t codes[256];
    std::uint64_t patterns[256];
    fillCodes(classes, thresholds != nullptr, codes);
    for (unsigned v = 0; v < 256; ++v)
        patterns[v] = std::uint64_t(v) * 0x0101010101010101ull;

    RowSweep::Sweep sweep;
    sweep.share(tables, request.input, width, random);
    sweep.codes = codes;
    sweep.patterns = patterns;
    sweep.height = height;
    return runTaskChain(chain, rowKernelFor(tables.counts().width(), classes), &sweep, random,
                        counter, callbacks, team, sums, blocks);
}

} // namespace SegmentationKernel
