#pragma once

#include "batch/BatchPlan.h"
#include "batch/SegmentationJob.h"

#include <QString>

// What a batch tells about its files while it runs them, to whoever shows
// it: varnix-segment's progress lines or the window's batch dialog. Every
// call comes from a thread that runs the batch, several files may report at
// once, and a call must return soon, since the file waits for it. index is
// the entry's place in the plan, counted from 0. Each call does nothing
// unless overridden.
class BatchObserver
{
public:
    BatchObserver() = default;
    virtual ~BatchObserver();

    BatchObserver(const BatchObserver&) = delete;
    BatchObserver& operator=(const BatchObserver&) = delete;

    // The file is about to be read; not for an entry the plan refused.
    virtual void fileStarted(qsizetype index, const BatchPlan::Entry& entry);
    // Where the file's run stands.
    virtual void fileProgress(qsizetype index, const BatchPlan::Entry& entry,
                              const SegmentationJob::Progress& state);
    // Once per entry that was taken up, after its result is written or
    // given up: a refused entry with a failed result, one that the cancel
    // flag ended with a stopped one. seconds: how long it took. Entries
    // that the cancel flag kept from starting are told nothing.
    virtual void fileFinished(qsizetype index, const BatchPlan::Entry& entry,
                              const SegmentationJob::Result& result, double seconds);
    // The report could not be rewritten after a file finished, and why
    // ("No space left on device"); told once until a rewrite succeeds again.
    virtual void reportFailed(const QString& reason);
    // The same for the particle table.
    virtual void objectsFailed(const QString& reason);
    // The same for the page report.
    virtual void pageReportFailed(const QString& reason);
};
