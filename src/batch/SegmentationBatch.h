#pragma once

#include "batch/BatchPlan.h"
#include "batch/BatchRequest.h"
#include "batch/BatchRunner.h"
#include "batch/JobMemoryPool.h"
#include "batch/LiveReport.h"
#include "batch/SameFileCheck.h"
#include "imageio/ImageSizeBudget.h"

#include <QList>
#include <QString>

#include <atomic>

class BatchObserver;

// One batch as varnix-segment and the window's batch dialog run it, so that
// the same request gives the same files and the same report from either:
// the plan of the request (BatchPlan), the checks before anything runs
// (SameFileCheck, Destinations), and the run (BatchRunner), in which the
// files at once share this process's size budget (JobMemoryPool) and the
// cores (ThreadShare), and the report is kept current as files finish
// (LiveReport), as is the particle table.
class SegmentationBatch final
{
public:
    explicit SegmentationBatch(const BatchRequest& request);

    SegmentationBatch(const SegmentationBatch&) = delete;
    SegmentationBatch& operator=(const SegmentationBatch&) = delete;

    const BatchRequest& request() const { return m_Request; }
    // One entry per input, in their order.
    const QList<BatchPlan::Entry>& plan() const { return m_Plan; }
    // The files segmented at once: the request's jobs, at most one per
    // entry.
    int runningJobs() const;

    // Why the batch must not run at all because two of its files are one
    // (SameFileCheck), the files called as naming says; empty when it may.
    QString clash(const SameFileCheck::Naming& naming) const;
    // Makes the output folder and checks every destination
    // (Destinations); false with the file at fault and why.
    bool prepareDestinations(QString* file, QString* reason) const;

    // Runs the plan (once) and returns how its files ended. Tells observer
    // of every file; with a report, adds each finished file's rows to it
    // right after observer has heard of the file, with a particle table
    // their particle rows to it, and with a page report their page rows.
    // cancel (may be null), once
    // set, starts no more files and stops the runs under way, which leave
    // nothing behind: the signal handler of varnix-segment and the dialog's
    // Cancel set it alike. Without threads in the request, each file's run
    // gets its share of the cores among the files at once and otherRuns
    // (may be null): the runs of this process outside the batch that use
    // the cores, read as each file starts.
    BatchRunner::Totals run(BatchObserver& observer, const std::atomic<bool>* cancel,
                            const std::atomic<int>* otherRuns = nullptr);
    // Rewrites the report once more, flushed to the disk: also after a
    // cancel, when it lists every finished file. True when it is written
    // or there is none; false with error.
    bool finishReport(QString* error);
    // The same for the particle table.
    bool finishObjects(QString* error);
    // The same for the page report.
    bool finishPageReport(QString* error);

    // "20 files: 19 segmented, 1 failed, 12.3 s", and ", 15 not segmented"
    // before the time when some were stopped.
    static QString summaryText(const BatchRunner::Totals& totals, double seconds);

private:
    const BatchRequest m_Request;
    const QList<BatchPlan::Entry> m_Plan;
    // One budget for the whole batch: whether a file fits must not depend
    // on what else happens to be running.
    const ImageSizeBudget m_Budget;
    JobMemoryPool m_Memory;
    LiveReport m_Report;
    LiveReport m_Objects;
    LiveReport m_PageReport;
};
