#pragma once

#include "cli/BatchPlan.h"
#include "cli/SegmentationJob.h"

#include <QList>

#include <functional>

// Runs the entries of a plan, jobs files at once. Once settings.cancel is
// set no file is started any more, and the runs under way stop.
class BatchRunner final
{
public:
    struct Reporting
    {
        // From the thread that runs the file.
        std::function<void(const QString& input, const SegmentationJob::Progress&)> progress;
        // Once per entry that was started, from the thread that ran it, with
        // its place in the plan (refused entries included, with a failed
        // result; stopped ones with a stopped one).
        std::function<void(qsizetype index, const BatchPlan::Entry&, const SegmentationJob::Result&,
                           double seconds)>
            finished;
    };

    struct Totals
    {
        int done = 0;
        int failed = 0;
        // Stopped by the cancel flag, or never started because of it.
        int stopped = 0;
    };

    BatchRunner() = delete;

    // settings.parameters.threads is used as it is.
    static Totals run(const QList<BatchPlan::Entry>& entries,
                      const SegmentationJob::Settings& settings, int jobs,
                      const Reporting& reporting);
};
