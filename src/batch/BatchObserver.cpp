/*
 * Gives each notification of a batch an empty body, so an observer overrides just those it shows
 * and the code that runs the batch can call them without checks.
 */
#include "batch/BatchObserver.h"

BatchObserver::~BatchObserver() = default;

void BatchObserver::fileStarted(qsizetype, const BatchPlan::Entry&)
{
}

void BatchObserver::fileProgress(qsizetype, const BatchPlan::Entry&,
                                 const SegmentationJob::Progress&)
{
}

void BatchObserver::fileFinished(qsizetype, const BatchPlan::Entry&, const SegmentationJob::Result&,
                                 double)
{
}

void BatchObserver::pageReportFailed(const QString&)
{
}

void BatchObserver::reportFailed(const QString&)
{
}

void BatchObserver::objectsFailed(const QString&)
{
}
