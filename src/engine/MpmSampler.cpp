/*
 * Runs the sampling sweeps over the label image on a team of workers and leaves the class counts
 * in the workspace. sampleMarginals first fills the likelihood tables from the model, then picks
 * one row function to suit the counter width and the number of classes. Within a sweep the rows
 * are dealt out to the members in turn, and each row is gated on the progress of the row above.
 * Rows locate their random draws by position, so random itself moves on only after the last sweep.
 */
#include "MpmSampler.h"

#include "RowSweep.h"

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
using RowFunction = bool (*)(const RowSweep::Sweep&, std::size_t, const RowSweep::Gate&);

// One slot per team member, each on a cache line of its own.
struct alignas(64) RowPosition
{
    // Counted in draws since the start of the call, the same scale as the gate's ownStart and
    // aboveStart.
    std::atomic<std::uint64_t> value{0};
};

// Choosing the instantiation once per call keeps the tests on the class count out of the pixel
// loop. Up to 4 classes the count is a template argument; 0 stands for a count known only at run
// time.
template <typename Count>
RowFunction rowFunctionFor(int classes)
{
    switch (classes) {
    case 1: return &RowSweep::sweepRow<ThresholdDecision<Count, 1>>;
    case 2: return &RowSweep::sweepRow<ThresholdDecision<Count, 2>>;
    case 3: return &RowSweep::sweepRow<ThresholdDecision<Count, 3>>;
    case 4: return &RowSweep::sweepRow<PosteriorDecision<Count, CodeNeighbours, 4>>;
    default: break;
    }
    if (classes <= CodeNeighbours::MaximumClasses)
        return &RowSweep::sweepRow<PosteriorDecision<Count, CodeNeighbours, 0>>;
    return &RowSweep::sweepRow<PosteriorDecision<Count, ByteNeighbours, 0>>;
}

RowFunction rowFunctionFor(MarginalCounts::Width width, int classes)
{
    switch (width) {
    case MarginalCounts::Width::Byte: return rowFunctionFor<std::uint8_t>(classes);
    case MarginalCounts::Width::Short: return rowFunctionFor<std::uint16_t>(classes);
    case MarginalCounts::Width::Word: break;
    }
    return rowFunctionFor<std::uint32_t>(classes);
}

// The code of every label value for the neighbour sums: base 9 for the
// threshold table, a nibble per class up to 16 classes, unused beyond.
void fillCodes(int classes, bool baseNine, std::uint64_t* codes)
{
    for (unsigned v = 0; v < 256; ++v)
        codes[v] = 0;
    if (baseNine) {
        std::uint64_t code = 1;
        // The last class gets the lowest digit: three classes get the codes 81, 9 and 1. A class
        // can hold at most 8 neighbours, so a digit of the sum never carries.
        for (int l = classes - 1; l >= 0; --l) {
            codes[l] = code;
            code *= ExponentTable::NeighbourCounts;
        }
    } else if (classes <= CodeNeighbours::MaximumClasses) {
        for (int l = 0; l < classes; ++l)
            codes[l] = std::uint64_t(1) << (4 * l);
    }
}

void *countsOf(MarginalCounts& counts)
{
    switch (counts.width()) {
    case MarginalCounts::Width::Byte: return counts.data<std::uint8_t>();
    case MarginalCounts::Width::Short: return counts.data<std::uint16_t>();
    case MarginalCounts::Width::Word: break;
    }
    return counts.data<std::uint32_t>();
}

} // namespace

bool sampleMarginals(const SamplerRequest& request, const ClassModel& model,
                     MpmWorkspace& tables, Random& random, SweepCounter& counter,
                     const SegmentationCallbacks& callbacks, WorkerTeam& team)
{
    if (callbacks.cancelRequested())
        return false;
    const int classes = tables.numberOfClasses();
    const std::size_t width = request.width;
    const std::size_t height = request.height;
    const std::uint64_t pixels = std::uint64_t(width) * std::uint64_t(height);
    // Returns before the tables are filled and leaves both counter and random as they were.
    if (request.sweeps == 0) {
        // Every marginal is then 0 / 0.
        tables.counts().clear();
        return true;
    }
    tables.exponents().fill(model, request.beta);
    ThresholdTable* thresholds = tables.thresholds();
    if (thresholds) {
        const unsigned members = unsigned(team.size());
        team.run([&](int member) {
            // The integer bounds meet without gap or overlap and end at 256: three members fill 0
            // to 85, 85 to 170 and 170 to 256, each end excluded.
            thresholds->fill(tables.exponents(), 256u * unsigned(member) / members,
                             256u * unsigned(member + 1) / members);
        });
    }

    std::uint64_t codes[256];
    std::uint64_t patterns[256];
    fillCodes(classes, thresholds != nullptr, codes);
    // Repeats the byte v in all eight bytes of the word: 2 becomes 0x0202020202020202.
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
    // The state before the first draw of this call; it holds for all sweeps because random is not
    // advanced until the end.
    sweep.firstState = random.state();
    const RowFunction sweepRow = rowFunctionFor(tables.counts().width(), classes);

    // Row y runs on member y mod members, behind the row above.
    const int members = int(std::min<std::size_t>(std::size_t(team.size()), height));
    std::unique_ptr<RowPosition[]> positions(new RowPosition[std::size_t(members)]);
    std::atomic<bool> stop{false};
    const auto sweepRows = [&](int member) {
        if (member >= members)
            return;
        // With 4 members, member 1 takes rows 1, 5, 9 and so on.
        for (std::size_t y = std::size_t(member); y < height; y += std::size_t(members)) {
            if (stop.load(std::memory_order_relaxed) || callbacks.cancelRequested()) {
                stop.store(true, std::memory_order_relaxed);
                return;
            }
            RowSweep::Gate gate;
            if (members > 1) {
                // With 100 x 50 pixels, row 3 of the third sweep starts at 10000 + 300 = 10300 and
                // the row above at 10200. These starts keep growing from sweep to sweep, and the
                // positions are not reset in between.
                const std::uint64_t start = sweep.drawsBefore + y * width;
                gate.own = &positions[std::size_t(member)].value;
                gate.ownStart = start;
                gate.stop = &stop;
                if (y > 0) {
                    // The row above belongs to the previous member, and for member 0 to the last
                    // one. Row 0 has none and keeps the gate's default.
                    gate.above = &positions[std::size_t((member + members - 1) % members)].value;
                    gate.aboveStart = start - width;
                }
            }
            if (!sweepRow(sweep, y, gate)) {
                stop.store(true, std::memory_order_relaxed);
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
        // Only the first sweep clears the counts; the later ones add to them.
        sweep.clearCounts = s == 0;
        team.run(sweepRows);
        if (stop.load(std::memory_order_relaxed))
            return false;
    }
    // Moves random past one draw per pixel and sweep, so the next call goes on where this one
    // ended. A cancelled call returns earlier and does not move it.
    random.skip(std::uint64_t(request.sweeps) * pixels);
    return true;
}

} // namespace SegmentationKernel
