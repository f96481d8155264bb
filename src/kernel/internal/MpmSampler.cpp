/*
 * Runs one sampler call: it fills the tables that depend on the gray value, then hands the sweeps
 * to the volume sampler or to a row kernel picked by count width and class count. The tables come
 * first because both paths sample from the same workspace. Cancellation and a call without sweeps
 * are settled before any table is filled.
 */
#include "internal/MpmSampler.h"

#include "internal/RowSweep.h"
#include "internal/VolumeSampler.h"

#include <algorithm>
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

// Turns the class count into a template argument, so that up to 8 classes get a kernel of fixed
// size; 0 leaves the count to run time. The kernel goes by the class count but the label codes by
// whether a threshold table exists, so the workspace must hold that table for just the counts that
// use ThresholdDecision here.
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

// Count must be the type the counts were allocated in, since data() returns null for the others.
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
    // Values that are no class keep code 0, among them the grid's border label 255, so such a
    // neighbour adds to no class's sum.
    for (unsigned v = 0; v < 256; ++v)
        codes[v] = 0;
    if (baseNine) {
        for (int l = 0; l < classes; ++l)
            codes[l] = ThresholdTable::labelCode(classes, unsigned(l));
    } else if (classes <= CodeNeighbours::MaximumClasses) {
        // Class 2 has code 0x100; two neighbours of class 0 and one of class 2 sum to 0x102. The
        // shift needs the 64-bit one, as class 15 sits at bit 60.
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
    // Returns before the generator, the counter or sums are touched.
    if (request.sweeps == 0) {
        // Every marginal is then 0 / 0.
        tables.counts().clear();
        return true;
    }
    // Gray values are independent: each member fills the exponentials and
    // the thresholds of some of the gray values the image holds, in runs of
    // consecutive values. A small image holds few of them, and forming the
    // others would cost more than its sweeps.
    ExponentTable& exponents = tables.exponents();
    ThresholdTable* thresholds = tables.thresholds();
    UniformTable* uniform = tables.uniform();
    unsigned char allGrays[256];
    const unsigned char* grays = request.grays;
    std::size_t grayCount = request.grayCount;
    if (!grays) {
        for (unsigned g = 0; g < 256; ++g)
            allGrays[g] = static_cast<unsigned char>(g);
        grays = allGrays;
        grayCount = 256;
    }
    // A few pieces per member, so that a member the system holds up leaves
    // its share to the others.
    const std::size_t fillers = std::size_t(team.membersFor(width * height, 16));
    // Four members and 200 grays make 16 pieces, but three members and 10 grays only 10, so that
    // no piece is empty.
    const std::size_t pieces = fillers > 1 ? std::min(4 * fillers, grayCount) : 1;
    shareAmong(team, request.roster, pieces, [&](int, std::size_t piece) {
        // Each piece ends where the next begins: 10 grays in 4 pieces split at 0, 2, 5, 7 and 10,
        // so every gray is filled once.
        const std::size_t end = grayCount * (piece + 1) / pieces;
        for (std::size_t i = grayCount * piece / pieces; i < end;) {
            // Grays 3, 4, 5, 9 give the runs 3 to 6 and 9 to 10, the end excluded. Runs are found
            // only where the list ascends by one.
            std::size_t j = i + 1;
            while (j < end && grays[j] == grays[j - 1] + 1)
                ++j;
            const unsigned first = grays[i];
            const unsigned last = unsigned(grays[j - 1]) + 1;
            exponents.fill(model, request.beta, first, last);
            if (thresholds)
                thresholds->fill(first, last);
            if (uniform)
                uniform->fill(first, last);
            i = j;
        }
    });
    ChainRequest chain{request.input, width, height, request.sweeps};
    chain.roster = request.roster;
    if (tables.volume())
        return sampleVolume(chain, tables, random, counter, callbacks, team, sums, blocks);

    // The sweep refers to these local arrays, so the chain has to be finished with them when this
    // function returns.
    std::uint64_t codes[256];
    std::uint64_t patterns[256];
    fillCodes(classes, thresholds != nullptr, codes);
    // The product repeats the byte v in all eight bytes: 3 becomes 0x0303030303030303.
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
