#pragma once

#include "cli/BatchPlan.h"
#include "cli/SegmentationJob.h"
#include "report/ClassReportRow.h"

#include <QList>

#include <functional>
#include <vector>

// Runs the entries of a plan, jobs files at once, and gathers their report
// rows in the order of the entries, whatever order the files finish in.
class BatchRunner final
{
public:
    struct Reporting
    {
        // From the thread that runs the file.
        std::function<void(const QString& input, const SegmentationJob::Progress&)> progress;
        // Once per entry, from the thread that ran it (refused entries
        // included, with a failed result).
        std::function<void(const BatchPlan::Entry&, const SegmentationJob::Result&, double seconds)>
            finished;
    };

    struct Totals
    {
        int done = 0;
        int failed = 0;
        std::vector<ClassReportRow> rows;
    };

    BatchRunner() = delete;

    // settings.parameters.threads is used as it is.
    static Totals run(const QList<BatchPlan::Entry>& entries,
                      const SegmentationJob::Settings& settings, int jobs,
                      const Reporting& reporting);
};
