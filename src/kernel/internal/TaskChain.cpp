#include "internal/TaskChain.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>

namespace SegmentationKernel {

namespace {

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
                std::size_t taskRows, std::size_t chunk)
    {
        // Members in flight hold tasks one after another along a row; with
        // more than half a row's chunks, each task follows the one before it
        // by about a chunk and waits for it at every chunk (measured on
        // 2048 x 2048, sixteen chunks: fifteen threads slower than eight).
        const std::size_t chunks = (width + chunk - 1) / chunk;
        members = std::min(sweepingMembers(width, teamSize, chunk),
                           std::max<std::size_t>(1, chunks / 2));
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

std::size_t sweepingMembers(std::size_t width, std::size_t teamSize, std::size_t chunk)
{
    const std::size_t chunks = (width + chunk - 1) / chunk;
    return std::max<std::size_t>(1, std::min(teamSize, chunks));
}

bool runTaskChain(const ChainRequest& request, const TaskKernel& kernel, const void* sweep,
                  Random& random, SweepCounter& counter, const SegmentationCallbacks& callbacks,
                  WorkerTeam& team, MeanSums* sums, int blocks)
{
    const std::size_t width = request.width;
    const std::size_t height = request.rows;
    const std::uint64_t pixels = std::uint64_t(width) * std::uint64_t(height);
    const ChainLayout layout(width, height, request.sweeps, std::size_t(team.size()),
                             kernel.taskRows, request.chunk);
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
            task.chunk = request.chunk;
            task.shift = (s * height + task.first) % request.chunk;
            task.cancel = callbacks.cancel;
            RowSweep::Gate gate;
            if (members > 1)
                gate = RowSweep::Gate(k > 0 ? &positions[(k - 1) % slots] : nullptr, (k - 1) * span,
                                      &positions[k % slots], k * span, &stop);
            if (!kernel.sweep(sweep, task, gate)) {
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
