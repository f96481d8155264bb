#include "kernel/MpmSampler.h"

#include "kernel/RowSweep.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>

namespace SegmentationKernel {

namespace {

using RowSweep::ByteNeighbours;
using RowSweep::CodeNeighbours;
using RowSweep::PosteriorDecision;
using RowSweep::ThresholdDecision;
using RowFunction = bool (*)(const RowSweep::Sweep&, std::size_t, std::size_t, RowSweep::Gate&,
                             std::size_t);

template <typename Count> RowFunction rowFunctionFor(int classes)
{
    switch (classes) {
    case 1:
        return &RowSweep::sweepBand<ThresholdDecision<Count, 1>>;
    case 2:
        return &RowSweep::sweepBand<ThresholdDecision<Count, 2>>;
    case 3:
        return &RowSweep::sweepBand<ThresholdDecision<Count, 3>>;
    case 4:
        return &RowSweep::sweepBand<PosteriorDecision<Count, CodeNeighbours, 4>>;
    default:
        break;
    }
    if (classes <= CodeNeighbours::MaximumClasses)
        return &RowSweep::sweepBand<PosteriorDecision<Count, CodeNeighbours, 0>>;
    return &RowSweep::sweepBand<PosteriorDecision<Count, ByteNeighbours, 0>>;
}

RowFunction rowFunctionFor(MarginalCounts::Width width, int classes)
{
    switch (width) {
    case MarginalCounts::Width::Byte:
        return rowFunctionFor<std::uint8_t>(classes);
    case MarginalCounts::Width::Short:
        return rowFunctionFor<std::uint16_t>(classes);
    case MarginalCounts::Width::Word:
        break;
    }
    return rowFunctionFor<std::uint32_t>(classes);
}

// The code of every label value for the neighbour sums: base 9 in units of
// the threshold table's vectors, a nibble per class up to 16 classes,
// unused beyond.
void fillCodes(int classes, bool baseNine, std::uint64_t* codes)
{
    for (unsigned v = 0; v < 256; ++v)
        codes[v] = 0;
    if (baseNine) {
        std::uint64_t code = ThresholdTable::VectorBytes;
        for (int l = classes - 1; l >= 0; --l) {
            codes[l] = code;
            code *= ExponentTable::NeighbourCounts;
        }
    } else if (classes <= CodeNeighbours::MaximumClasses) {
        for (int l = 0; l < classes; ++l)
            codes[l] = std::uint64_t(1) << (4 * l);
    }
}

void* countsOf(MarginalCounts& counts)
{
    switch (counts.width()) {
    case MarginalCounts::Width::Byte:
        return counts.data<std::uint8_t>();
    case MarginalCounts::Width::Short:
        return counts.data<std::uint16_t>();
    case MarginalCounts::Width::Word:
        break;
    }
    return counts.data<std::uint32_t>();
}

// Bands of consecutive rows run on the members in turn, each behind the
// band above. Rows shared between two members cost cache-line transfers
// between their cores, so a band is as tall as the members' share of the
// row allows without leaving a member idle: the first rows of two
// consecutive bands are (band - 1) + lag chunks apart, and the ring of
// members must not come back to a band before the one above it has gone on.
// Five eighths of the share leave room for the time a position takes to
// reach another core (up to microseconds here) and for jitter. Every member
// gets at least MinimumShare chunks of the row: more members would wait on
// each other more than they work, and a ring of many stalls whenever the
// machine preempts one of them.
struct BandLayout
{
    static constexpr std::size_t MinimumShare = 4;

    BandLayout(std::size_t width, std::size_t height, std::size_t teamSize)
    {
        const std::size_t chunks = (width + RowSweep::ChunkColumns - 1) / RowSweep::ChunkColumns;
        members = std::min<std::size_t>(
            {teamSize, height, std::max<std::size_t>(1, chunks / MinimumShare)});
        const std::size_t share = std::max<std::size_t>(1, chunks / members);
        const std::size_t budget = share * 5 / 8;
        const std::size_t lag = std::clamp<std::size_t>(share / 4, 2, 4);
        band = members == 1
            ? 1
            : std::clamp<std::size_t>(budget + 1 - std::min(budget, lag), 1, RowSweep::MaximumBand);
        lead = (lag - 2) * RowSweep::ChunkColumns;
        bands = (height + band - 1) / band;
        members = std::min(members, bands);
    }

    std::size_t members = 1; // members that sweep
    std::size_t band = 1; // rows per band
    std::size_t bands = 1;
    std::size_t lead = 0; // columns a band's first row waits for beyond its need
};

} // namespace

bool sampleMarginals(const SamplerRequest& request, const ClassModel& model, MpmWorkspace& tables,
                     Random& random, SweepCounter& counter, const SegmentationCallbacks& callbacks,
                     WorkerTeam& team)
{
    if (callbacks.cancelRequested())
        return false;
    const int classes = tables.numberOfClasses();
    const std::size_t width = request.width;
    const std::size_t height = request.height;
    const std::uint64_t pixels = std::uint64_t(width) * std::uint64_t(height);
    if (request.sweeps == 0) {
        // Every marginal is then 0 / 0.
        tables.counts().clear();
        return true;
    }
    tables.exponents().fill(model, request.beta);
    ThresholdTable* thresholds = tables.thresholds();
    if (thresholds) {
        // Gray values are independent.
        const unsigned members = unsigned(team.membersFor(width * height, 16));
        team.run(
            [&](int member) {
                thresholds->fill(256u * unsigned(member) / members,
                                 256u * unsigned(member + 1) / members);
            },
            int(members));
    }

    std::uint64_t codes[256];
    std::uint64_t patterns[256];
    fillCodes(classes, thresholds != nullptr, codes);
    for (unsigned v = 0; v < 256; ++v)
        patterns[v] = std::uint64_t(v) * 0x0101010101010101ull;

    RowSweep::Sweep sweep;
    sweep.input = request.input;
    sweep.labels = &tables.labels();
    sweep.exponents = &tables.exponents();
    sweep.thresholds = thresholds;
    sweep.codes = codes;
    sweep.patterns = patterns;
    sweep.counts = countsOf(tables.counts());
    sweep.classes = classes;
    sweep.width = width;
    sweep.height = height;
    sweep.firstState = random.state();
    sweep.rowJump = Random::advanced(1, width);
    const RowFunction sweepRow = rowFunctionFor(tables.counts().width(), classes);

    const BandLayout layout(width, height, std::size_t(team.size()));
    const std::size_t members = layout.members;
    const std::size_t band = layout.band;
    const std::size_t bands = layout.bands;
    const std::size_t lead = layout.lead;
    std::unique_ptr<RowSweep::Position[]> positions(new RowSweep::Position[members]);
    std::atomic<bool> stop{false};
    const auto abandon = [&] {
        stop.store(true, std::memory_order_release);
        for (std::size_t m = 0; m < members; ++m)
            positions[m].wakeAll();
    };
    sweep.cancel = callbacks.cancel;
    const auto sweepRows = [&](int member) {
        const std::size_t own = std::size_t(member);
        if (own >= members)
            return;
        for (std::size_t b = own; b < bands; b += members) {
            if (stop.load(std::memory_order_relaxed))
                return;
            const std::size_t first = b * band;
            const std::size_t rows = std::min(band, height - first);
            RowSweep::Gate gate;
            if (members > 1) {
                gate.own = &positions[own];
                gate.ownStart = sweep.drawsBefore + (first + rows - 1) * width;
                gate.stop = &stop;
                if (first > 0) {
                    gate.above = &positions[(own + members - 1) % members];
                    gate.aboveStart = sweep.drawsBefore + (first - 1) * width;
                }
            }
            if (!sweepRow(sweep, first, rows, gate, members > 1 ? lead : 0)) {
                abandon();
                return;
            }
        }
    };

    for (int s = 0; s < request.sweeps; ++s) {
        counter.current += 1;
        if (callbacks.progress)
            callbacks.progress({counter.current, counter.total,
                                SweepProgress::percentOf(counter.current, counter.total)});
        sweep.drawsBefore = std::uint64_t(s) * pixels;
        sweep.clearCounts = s == 0;
        team.run(sweepRows, int(members));
        if (stop.load(std::memory_order_relaxed))
            return false;
    }
    random.skip(std::uint64_t(request.sweeps) * pixels);
    return true;
}

} // namespace SegmentationKernel
