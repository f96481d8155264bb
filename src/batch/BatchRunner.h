#pragma once

#include "batch/BatchPlan.h"
#include "batch/SegmentationJob.h"

#include <QList>

#include <functional>

class BatchObserver;

// Runs the entries of a plan, jobs files at once, the calling thread among
// the threads that run them, and returns once every one has ended. Once
// settings.cancel is set no file is started any more, and the runs under
// way stop.
class BatchRunner final
{
public:
    struct Totals
    {
        int done = 0;
        int failed = 0;
        // Stopped by the cancel flag, or never started because of it.
        int stopped = 0;
    };

    // The threads of one file's run, asked as the file starts.
    using ThreadsPerFile = std::function<int()>;

    BatchRunner() = delete;

    // Tells observer of every file (BatchObserver). Each file's run uses
    // threadsPerFile() threads, or settings.parameters.threads as it is
    // when threadsPerFile is empty; the threads never change a result.
    static Totals run(const QList<BatchPlan::Entry>& entries,
                      const SegmentationJob::Settings& settings, int jobs, BatchObserver& observer,
                      const ThreadsPerFile& threadsPerFile = {});
};
