#include "internal/MpmSampler.h"

#include "internal/RowSweep.h"
#include "internal/SpinWait.h"
#include "internal/SweepChain.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace SegmentationKernel {

namespace {

using RowSweep::ByteNeighbours;
using RowSweep::CodeNeighbours;
using RowSweep::PosteriorDecision;
using RowSweep::ThresholdDecision;
using RowFunction = bool (*)(const RowSweep::Sweep&, const RowSweep::Task&, RowSweep::Gate&);

// How the tasks of a sampler call are swept: the function, and the rows of
// a task it takes at most.
struct RowKernel
{
    RowFunction sweep;
    std::size_t taskRows;
};

template <typename Decision> RowKernel kernelFor()
{
    return {&RowSweep::sweepTask<Decision>, RowSweep::taskRowsFor<Decision>()};
}

template <typename Count> RowKernel rowKernelFor(int classes)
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

RowKernel rowKernelFor(MarginalCounts::Width width, int classes)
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
        for (int l = 0; l < classes; ++l)
            codes[l] = ThresholdTable::labelCode(classes, unsigned(l));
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

// The chain of one sampler call: tasks of taskRows consecutive rows of one
// sweep, in raster order, sweep after sweep. The members claim them in
// chain order from a shared counter, so that no member waits for a task
// that a later member could have taken. Each task follows the one before
// by at least a chunk, so a row of c chunks holds at most c tasks at once:
// more members than chunks would only wait. One member sweeps row after
// row, as the raster order itself.
struct ChainLayout
{
    ChainLayout(std::size_t width, std::size_t height, int sweeps, std::size_t teamSize,
                std::size_t taskRows)
    {
        // Members in flight hold tasks one after another along a row; with
        // more than half a row's chunks, each task follows the one before it
        // by about a chunk and waits for it at every chunk (measured on
        // 2048 x 2048, sixteen chunks: fifteen threads slower than eight).
        const std::size_t chunks = (width + RowSweep::ChunkColumns - 1) / RowSweep::ChunkColumns;
        members = std::min(sweepingMembers(width, teamSize), std::max<std::size_t>(1, chunks / 2));
        rows = members == 1 ? 1 : std::min(taskRows, height);
        tasksPerSweep = (height + rows - 1) / rows;
        tasks = tasksPerSweep * std::size_t(sweeps);
        members = std::max<std::size_t>(1, std::min(members, tasks));
    }

    std::size_t members = 1; // members that sweep
    std::size_t rows = 1; // rows per task
    std::size_t tasksPerSweep = 1;
    std::size_t tasks = 0;
};

} // namespace

std::size_t sweepingMembers(std::size_t width, std::size_t teamSize)
{
    const std::size_t chunks = (width + RowSweep::ChunkColumns - 1) / RowSweep::ChunkColumns;
    return std::max<std::size_t>(1, std::min(teamSize, chunks));
}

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
    const std::uint64_t pixels = std::uint64_t(width) * std::uint64_t(height);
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
    const std::size_t pieces = fillers > 1 ? std::min(4 * fillers, grayCount) : 1;
    shareAmong(team, request.roster, pieces, [&](int, std::size_t piece) {
        const std::size_t end = grayCount * (piece + 1) / pieces;
        for (std::size_t i = grayCount * piece / pieces; i < end;) {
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
    sweep.uniform = uniform;
    sweep.codes = codes;
    sweep.patterns = patterns;
    sweep.counts = countsOf(tables.counts());
    sweep.classes = classes;
    sweep.width = width;
    sweep.height = height;
    sweep.firstState = random.state();
    sweep.rowJump = Random::advanced(1, width);
    const RowKernel kernel = rowKernelFor(tables.counts().width(), classes);
    const RowFunction sweepRow = kernel.sweep;

    const ChainLayout layout(width, height, request.sweeps, std::size_t(team.size()),
                             kernel.taskRows);
    const std::size_t members = layout.members;
    // Task k publishes in slot k mod slots. A task waits only for the one
    // before it and tasks finish in chain order, so while a task waits, the
    // task before and the ones after it that have started (fewer than the
    // members) have slots of their own.
    const std::size_t slots = members + 1;
    std::unique_ptr<RowSweep::Position[]> positions(new RowSweep::Position[slots]);
    std::atomic<std::size_t> next{0};
    std::atomic<bool> stop{false};
    const auto abandon = [&] {
        stop.store(true, std::memory_order_release);
        for (std::size_t p = 0; p < slots; ++p)
            positions[p].wakeAll();
    };
    // Sweeps reported so far; the calling thread reports a sweep when it
    // claims a task of it or, at the latest, when the chain has ended. Once
    // cancelled, the run begins no further sweep, and reports none.
    int reported = 0;
    const auto reportUpTo = [&](int sweeps) {
        for (; reported < sweeps && !callbacks.cancelRequested(); ++reported) {
            counter.current += 1;
            if (callbacks.progress)
                callbacks.progress({counter.current, counter.total,
                                    SweepProgress::percentOf(counter.current, counter.total)});
        }
    };
    const std::uint64_t span = std::uint64_t(width) + 1;
    // Member b adds the rows of the last sweep to block b of sums, task by
    // task in chain order, between the tasks it samples and, once none is
    // left, until the chain ends: the EM update's first pass then overlaps
    // the sampling, and several members share it. A task has finished once
    // its last row has published the whole width (or the slot has passed
    // on to a later task).
    const int summing = members > 1 ? std::min(blocks, int(members)) : 0;
    const auto addFinishedTasks = [&](MeanSums& block, std::size_t& summed, bool wait) {
        for (; summed < layout.tasks; ++summed) {
            RowSweep::Position& position = positions[summed % slots];
            const std::uint64_t target = summed * span + width;
            const auto finished = [&] {
                return position.value.load(std::memory_order_acquire) >= target
                    || stop.load(std::memory_order_acquire);
            };
            if (!finished()) {
                if (!wait)
                    return;
                SpinWait::waitUntil(finished, position.mutex, position.changed,
                                    RowSweep::Gate::Overdue, &position.sleepers);
            }
            if (stop.load(std::memory_order_relaxed))
                return;
            const std::size_t rowsDone =
                std::min(height, (summed + layout.tasksPerSweep + 1 - layout.tasks) * layout.rows);
            block.addUpTo(request.input, rowsDone * width);
        }
    };
    SweepRoster* const roster = members > 1 ? request.roster : nullptr;
    const auto sweepTasks = [&](int member) {
        MeanSums* const own = member < summing ? &sums[member] : nullptr;
        std::size_t summed = layout.tasks - layout.tasksPerSweep;
        for (;;) {
            if (stop.load(std::memory_order_relaxed))
                return;
            if (own)
                addFinishedTasks(*own, summed, false);
            if (roster && !roster->takesPart(member)) {
                // Sitting out, it still adds its block of the first sums.
                if (own)
                    addFinishedTasks(*own, summed, true);
                return;
            }
            const std::size_t k = next.fetch_add(1, std::memory_order_relaxed);
            if (k >= layout.tasks) {
                if (own)
                    addFinishedTasks(*own, summed, true);
                return;
            }
            const std::size_t s = k / layout.tasksPerSweep;
            if (member == 0)
                reportUpTo(int(s) + 1);
            RowSweep::Task task;
            task.first = (k % layout.tasksPerSweep) * layout.rows;
            task.count = std::min(layout.rows, height - task.first);
            task.drawsBefore = std::uint64_t(s) * pixels;
            task.clearCounts = s == 0;
            task.skewed = members > 1;
            task.shift = (s * height + task.first) % RowSweep::ChunkColumns;
            task.cancel = callbacks.cancel;
            RowSweep::Gate gate;
            if (members > 1)
                gate = RowSweep::Gate(k > 0 ? &positions[(k - 1) % slots] : nullptr, (k - 1) * span,
                                      &positions[k % slots], k * span, &stop);
            if (!sweepRow(sweep, task, gate)) {
                abandon();
                return;
            }
        }
    };
    if (roster)
        roster->startCall(int(members));
    team.run(sweepTasks, int(members));
    if (stop.load(std::memory_order_relaxed))
        return false;
    reportUpTo(request.sweeps);
    random.skip(std::uint64_t(request.sweeps) * pixels);
    return true;
}

} // namespace SegmentationKernel
