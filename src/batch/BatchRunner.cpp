/*
 * Spreads the entries of a plan over several threads and counts how they ended. The workers share
 * one atomic counter: each takes the next index, passes that entry to runEntry, stores the result
 * in the slot of that index and tells the observer. The slots need no lock, because no two workers
 * share one and the totals are counted after the join.
 */
#include "batch/BatchRunner.h"

#include "batch/BatchObserver.h"

#include <QElapsedTimer>

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>
#include <vector>

namespace {

SegmentationJob::Result runEntry(qsizetype index, const BatchPlan::Entry& entry,
                                 SegmentationJob::Settings settings, BatchObserver& observer,
                                 const BatchRunner::ThreadsPerFile& threadsPerFile)
{
    if (!entry.refusal.isEmpty()) {
        SegmentationJob::Result refused;
        refused.failedFile = entry.refusedFile;
        refused.reason = entry.refusal;
        return refused;
    }
    // settings is this call's own copy, so the thread count set here does not reach the files
    // running beside it.
    if (threadsPerFile)
        settings.parameters.threads = threadsPerFile();
    observer.fileStarted(index, entry);
    const SegmentationJob::ProgressReport progress = [&](const SegmentationJob::Progress& state) {
        observer.fileProgress(index, entry, state);
    };
    return SegmentationJob(entry.input, entry.output, settings).run(progress);
}

} // namespace

BatchRunner::Totals BatchRunner::run(const QList<BatchPlan::Entry>& entries,
                                     const SegmentationJob::Settings& settings, int jobs,
                                     BatchObserver& observer, const ThreadsPerFile& threadsPerFile)
{
    std::vector<SegmentationJob::Result> results(std::size_t(entries.size()));
    // An entry that no worker reaches keeps this mark and is counted as stopped, not as failed.
    for (SegmentationJob::Result& result : results)
        result.stopped = true;
    std::atomic<qsizetype> next{0};
    const auto stopping = [&settings] { return settings.cancel && settings.cancel->load(); };
    auto work = [&] {
        // The cancel flag is read after an index is taken; that entry is then not started and
        // stays marked as stopped.
        for (qsizetype i = next++; i < entries.size() && !stopping(); i = next++) {
            QElapsedTimer timer;
            timer.start();
            results[std::size_t(i)] = runEntry(i, entries[i], settings, observer, threadsPerFile);
            observer.fileFinished(i, entries[i], results[std::size_t(i)], timer.elapsed() / 1000.0);
        }
    };
    // jobs below 1 counts as 1, and 8 jobs for 3 entries give 3 threads: two started here and the
    // caller. With no entries, work returns at once.
    const qsizetype threads = std::min<qsizetype>(std::max(jobs, 1), entries.size());
    std::vector<std::thread> workers;
    for (qsizetype t = 1; t < threads; ++t) {
        try {
            workers.emplace_back(work);
        } catch (const std::system_error&) {
            // Fewer workers only make the batch slower.
            break;
        }
    }
    // The calling thread is one of the workers.
    work();
    for (std::thread& worker : workers)
        worker.join();

    Totals totals;
    for (const SegmentationJob::Result& result : results) {
        if (result.ok)
            ++totals.done;
        else if (result.stopped)
            ++totals.stopped;
        else
            ++totals.failed;
    }
    return totals;
}
