#pragma once

#include "internal/SpinWait.h"
#include "kernel/Random.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <new>

// The rows of all sweeps of one sampler call as one chain: sweep s + 1
// follows sweep s a few rows behind instead of waiting for it to end. Every
// pixel's draw is fixed in advance (each row starts the generator at its own
// draw), and each row waits only for the row before it in the chain: the
// row above in its sweep, or the last row of the previous sweep. A row may
// handle column x once the row before has finished column x + 1, so by
// induction every earlier row of the chain is further ahead still, and
// every pixel sees exactly the labels and counts of the raster order: the
// row below is still the previous sweep's, the row above already this
// one's. A volume's rows form the chain page after page, and the same
// holds for the rows of the pages above and below. Internal to the sampler;
// see MpmSampler.h for the contract.
namespace SegmentationKernel::RowSweep {

// Columns handled between two synchronisations with the neighbouring rows;
// also the length of a block of generator draws. Each synchronisation of
// two tasks on different cores moves a cache line between them; twice 64
// columns halves that traffic and still leaves a row of a large image many
// chunks for the tasks that follow one another along it.
constexpr std::size_t ChunkColumns = 128;

// Rows of one task at most: the rows that one thread sweeps side by side,
// so that only every TaskRows-th row's labels cross cores. Longer tasks
// also give each synchronisation more pixels, which evens out how long the
// tasks of the chain take from one chunk to the next, and so how often one
// waits for the one before.
constexpr std::size_t TaskRows = 32;

// The samplers of a task's rows live on the sweeping thread's stack;
// samplers with large per-row state (more than 16 classes) take fewer rows
// so that they stay within this.
constexpr std::size_t TaskStackBytes = 64 * 1024;

// Rows of one task for the row sampler Row: TaskRows, or fewer within
// TaskStackBytes.
template <typename Row> constexpr std::size_t taskRowsFor()
{
    return std::clamp<std::size_t>(TaskStackBytes / sizeof(Row), 1, TaskRows);
}

// How far the last row of a task has come. A slot serves the tasks of the
// chain in turn, each adding its own base, so its value only grows over a
// sampler call and a value beyond a task's range says that task has
// finished. A waiter that waits long sleeps; the publisher wakes it when it
// sees a sleeper, and a sleeper looks again every millisecond in case the
// publisher did not see it yet (no fence on the publisher's fast path).
struct alignas(64) Position
{
    std::atomic<std::uint64_t> value{0};
    std::atomic<int> sleepers{0};
    std::mutex mutex;
    std::condition_variable changed;

    void wakeAll()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        changed.notify_all();
    }
};

// A task's link to the task before it in the chain and to the one after. A
// gate without positions (one thread) never waits.
class Gate final
{
public:
    // A chunk takes a fraction of a microsecond, and waking a sleeping
    // thread takes tens of them, far more where an idle virtual processor
    // has to be woken: poll, and sleep only when the task before is long
    // overdue. Polling lets other threads run only after a while: on a
    // shared machine a thread that yields its core may wait for it for a
    // whole time slice, but another member of the team may be sharing the
    // core and be the one that is waited for.
    static constexpr SpinWait::Pattern Overdue{
        std::chrono::milliseconds(2), std::chrono::microseconds(200), std::chrono::milliseconds(1)};

    Gate() = default;
    // The task before publishes in before, the task itself in own, each
    // with its base.
    Gate(Position* before, std::uint64_t beforeBase, Position* own, std::uint64_t ownBase,
         const std::atomic<bool>* stop)
        : m_Before(before),
          m_BeforeBase(beforeBase),
          m_Own(own),
          m_OwnBase(ownBase),
          m_Stop(stop)
    {
    }

    // Whether the task before has finished its first columns columns.
    bool ready(std::size_t columns)
    {
        if (!m_Before)
            return true;
        const std::uint64_t target = m_BeforeBase + columns;
        // Reading the position costs a transfer of its cache line whenever
        // it has changed since; the task before is mostly far enough ahead
        // that one reading serves several chunks.
        if (m_Seen >= target)
            return true;
        m_Seen = m_Before->value.load(std::memory_order_acquire);
        return m_Seen >= target;
    }

    // Waits until ready(columns); false when the sweep is being abandoned.
    // It waits for exactly the columns it needs: the tasks of the chain
    // follow one another a chunk apart, and a row that waited for more
    // would hold every later task back by as much.
    bool await(std::size_t columns)
    {
        if (ready(columns))
            return true;
        const auto done = [&] { return ready(columns) || m_Stop->load(std::memory_order_acquire); };
        SpinWait::waitUntil(done, m_Before->mutex, m_Before->changed, Overdue, &m_Before->sleepers);
        return !m_Stop->load(std::memory_order_relaxed);
    }

    // The task's last row has finished its first columns columns.
    void publish(std::size_t columns) const
    {
        if (!m_Own)
            return;
        m_Own->value.store(m_OwnBase + columns, std::memory_order_release);
        std::atomic_thread_fence(std::memory_order_seq_cst);
        if (m_Own->sleepers.load(std::memory_order_relaxed) > 0)
            m_Own->wakeAll();
    }

private:
    Position* m_Before = nullptr;
    std::uint64_t m_BeforeBase = 0;
    Position* m_Own = nullptr;
    std::uint64_t m_OwnBase = 0;
    const std::atomic<bool>* m_Stop = nullptr;
    std::uint64_t m_Seen = 0;
};

// One task: rows first .. first + count - 1 (count <= taskRowsFor() of
// the decision) of one sweep.
struct Task
{
    std::size_t first = 0;
    std::size_t count = 1;
    std::uint64_t drawsBefore = 0; // draws of the call's earlier sweeps
    bool clearCounts = false; // the call's first sweep
    // Columns between two synchronisations, at most ChunkColumns.
    std::size_t chunk = ChunkColumns;
    // Whether the chunk ends move a column per row of the chain (when
    // several threads run it), and the chain position of the first row,
    // modulo chunk.
    bool skewed = false;
    std::size_t shift = 0;
    const std::atomic<bool>* cancel = nullptr; // may be null
};

// The end of the chunk that starts at column done of a row whose chunks
// end at columns k x chunk - shift.
inline std::size_t chunkEnd(std::size_t done, std::size_t shift, std::size_t width,
                            std::size_t chunk)
{
    const std::size_t k = (done + shift) / chunk + 1;
    return std::min(width, k * chunk - shift);
}

// Samples the rows of task with the row sampler Row (RowSweep.h,
// VolumeSweep.h), made as Row(sweep, row, state, clearCounts) and driven by
// Row::sample(x0, x1), chunk by chunk, each row as soon as the row above is
// a column ahead of the chunk's end. Sweep holds the width, the state before
// the call's first draw and the jump from one row's draws to the next.
// The chunk ends of each row lie a column before those of the row above, so
// a row follows the one above at a distance of one column, and a task's
// first row waits for exactly the columns that the last row of the task
// before publishes. Returns false when the sweep is being abandoned (the
// gate's stop, or cancel seen at a row's start).
template <typename Row, typename Sweep>
bool sweepTask(const Sweep& sweep, const Task& task, Gate& gate)
{
    constexpr std::size_t Rows = taskRowsFor<Row>();
    const std::size_t width = sweep.width;
    const std::size_t count = task.count;
    assert(count >= 1 && count <= Rows);
    alignas(Row) unsigned char storage[Rows][sizeof(Row)];
    Row* rows[Rows];
    std::size_t done[Rows];
    std::size_t shifts[Rows];
    for (std::size_t i = 0; i < count; ++i) {
        done[i] = 0;
        shifts[i] = task.skewed ? (task.shift + i) % task.chunk : 0;
    }
    std::size_t made = 0;
    std::size_t finished = 0;
    bool abandoned = false;
    std::int64_t state = Random::advanced(sweep.firstState, task.drawsBefore + task.first * width);
    while (finished < count && !abandoned) {
        // Rows finish in order: a row's last chunk needs the whole row
        // above.
        bool progressed = false;
        for (std::size_t i = finished; i < count; ++i) {
            const std::size_t end = chunkEnd(done[i], shifts[i], width, task.chunk);
            const std::size_t need = std::min(width, end + 1);
            if (i == 0 ? !gate.ready(need) : done[i - 1] < need)
                continue;
            if (done[i] == 0) {
                if (task.cancel && task.cancel->load(std::memory_order_relaxed)) {
                    abandoned = true;
                    break;
                }
                rows[i] = new (storage[i]) Row(sweep, task.first + i, state, task.clearCounts);
                state = Random::jumped(state, sweep.rowJump);
                made = i + 1;
            }
            rows[i]->sample(done[i], end);
            done[i] = end;
            progressed = true;
            if (i + 1 == count)
                gate.publish(end);
            if (end == width)
                finished = i + 1;
        }
        // Only the first row can be held up by something outside the task.
        if (!progressed && !abandoned
            && !gate.await(std::min(width, chunkEnd(done[0], shifts[0], width, task.chunk) + 1)))
            abandoned = true;
    }
    for (std::size_t i = 0; i < made; ++i)
        rows[i]->~Row();
    return !abandoned;
}

} // namespace SegmentationKernel::RowSweep
