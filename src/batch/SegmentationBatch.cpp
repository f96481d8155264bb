/*
 * Carries out one request as a batch. The constructor plans the outputs and sets up three tables;
 * run() hands the plan to BatchRunner with one set of settings for all files, and an observer
 * placed between the runner and the caller's observer adds the rows of each successful file to the
 * tables. The finish methods then write the tables a last time. run() makes neither the check of
 * clash() nor that of prepareDestinations(), so both belong before it.
 */
#include "batch/SegmentationBatch.h"

#include "batch/BatchObserver.h"
#include "batch/Destinations.h"
#include "batch/ThreadShare.h"
#include "imageio/LocalFileName.h"
#include "report/ClassReportWriter.h"
#include "report/ParticleReportWriter.h"

#include <algorithm>

namespace {

QList<BatchPlan::Entry> planOf(const BatchRequest& request)
{
    const BatchPlan::Outputs outputs{request.labels, request.masks,
                                     request.parameters.numberOfClasses};
    // value(0) gives an empty name when there is no input, where indexing would go out of bounds.
    if (!request.isFolderBatch())
        return BatchPlan::forOutput(request.inputs.value(0), request.outputPath, outputs);
    return BatchPlan::forFolder(request.inputs, request.outputFolder, request.overwrite,
                                request.overwriteOption, outputs);
}

// The tables a batch keeps current, null for those it does not write.
struct Tables
{
    LiveReport* report = nullptr;
    LiveReport* objects = nullptr;
    LiveReport* pageReport = nullptr;
};

// Passes everything on, and adds each finished file's rows to the report,
// the particle table and the page report.
class ReportingObserver final : public BatchObserver
{
public:
    ReportingObserver(BatchObserver& observer, const Tables& tables)
        : m_Observer(observer),
          m_Report(tables.report),
          m_Objects(tables.objects),
          m_PageReport(tables.pageReport)
    {
    }

    void fileStarted(qsizetype index, const BatchPlan::Entry& entry) override
    {
        m_Observer.fileStarted(index, entry);
    }
    void fileProgress(qsizetype index, const BatchPlan::Entry& entry,
                      const SegmentationJob::Progress& state) override
    {
        m_Observer.fileProgress(index, entry, state);
    }
    void fileFinished(qsizetype index, const BatchPlan::Entry& entry,
                      const SegmentationJob::Result& result, double seconds) override
    {
        m_Observer.fileFinished(index, entry, result, seconds);
        // Only a file that succeeded adds rows; one that failed or was stopped does not touch the
        // tables.
        if (!result.ok)
            return;
        // The file's own result has been passed on by now, so a table that cannot be rewritten
        // does not fail the file: the error goes to the observer by the call for that table.
        if (m_Report) {
            const QString error =
                m_Report->add(index, ClassReportWriter::rowsText(m_Report->format(), result.rows));
            if (!error.isEmpty())
                m_Observer.reportFailed(error);
        }
        if (m_Objects) {
            const QString error = m_Objects->add(
                index, ParticleReportWriter::rowsText(m_Objects->format(), result.particles));
            if (!error.isEmpty())
                m_Observer.objectsFailed(error);
        }
        // Uses the same writer as the report, but with the rows of the single pages.
        if (m_PageReport) {
            const QString error = m_PageReport->add(
                index, ClassReportWriter::rowsText(m_PageReport->format(), result.pageRows));
            if (!error.isEmpty())
                m_Observer.pageReportFailed(error);
        }
    }
    void reportFailed(const QString& reason) override { m_Observer.reportFailed(reason); }
    void objectsFailed(const QString& reason) override { m_Observer.objectsFailed(reason); }
    void pageReportFailed(const QString& reason) override { m_Observer.pageReportFailed(reason); }

private:
    BatchObserver& m_Observer;
    LiveReport* const m_Report;
    LiveReport* const m_Objects;
    LiveReport* const m_PageReport;
};

} // namespace

// Members are built in the order the class declares them: the pool takes its size from m_Budget
// and the tables their number of entries from m_Plan, so those two must stay declared first. A
// table without a path is built as well, but run() does not pass it to the observer.
SegmentationBatch::SegmentationBatch(const BatchRequest& request)
    : m_Request(request),
      m_Plan(planOf(request)),
      m_Budget(ImageSizeBudget::forThisProcess()),
      m_Memory(m_Budget.bytes()),
      m_Report(request.reportPath, m_Plan.size(), ClassReportWriter::document),
      m_Objects(request.objectsPath, m_Plan.size(), ParticleReportWriter::document),
      m_PageReport(request.pageReportPath, m_Plan.size(), ClassReportWriter::document)
{
    // Run again into the same folder, a batch keeps the results it finds;
    // its tables keep their rows, so that they still list every result.
    if (!request.isFolderBatch() || request.overwrite)
        return;
    std::vector<LiveReport::Kept> kept;
    for (qsizetype i = 0; i < m_Plan.size(); ++i) {
        const BatchPlan::Entry& entry = m_Plan[i];
        // An entry counts as kept when it was refused for its output itself and for the reason
        // that this exists. The reason is recognised by its text, so the plan has to word it
        // through existsReason() with the same arguments. An entry refused for another file, or
        // for another reason, brings no earlier rows along.
        if (entry.refusedFile == entry.output
            && entry.refusal == BatchPlan::existsReason(entry.input, request.overwriteOption))
            kept.push_back({i, LocalFileName::readable(entry.input).toStdString()});
    }
    for (LiveReport* table : {&m_Report, &m_Objects, &m_PageReport})
        table->keepEarlierRows(kept);
}

int SegmentationBatch::runningJobs() const
{
    // A request for less than one job counts as one: 0 jobs and 3 files give 1, 8 jobs and 3 files
    // give 3, and an empty plan gives 0.
    return int(std::min<qsizetype>(std::max(m_Request.jobs, 1), m_Plan.size()));
}

QString SegmentationBatch::clash(const SameFileCheck::Naming& naming) const
{
    return SameFileCheck::problem(m_Request, m_Plan, naming);
}

bool SegmentationBatch::prepareDestinations(QString* file, QString* reason) const
{
    return Destinations::prepare(m_Request, file, reason);
}

BatchRunner::Totals SegmentationBatch::run(BatchObserver& observer, const std::atomic<bool>* cancel,
                                           const std::atomic<int>* otherRuns)
{
    SegmentationJob::Settings settings;
    settings.parameters = m_Request.parameters;
    settings.pages = m_Request.pages;
    settings.initialLabels = m_Request.initialLabels;
    settings.budget = m_Budget;
    // All files point to the same pool, so the memory claimed by files running at once is counted
    // together.
    settings.memory = &m_Memory;
    settings.range = m_Request.range;
    // The one-input form replaces its output, as asked; a folder batch
    // keeps what it did not plan to replace.
    settings.existing = !m_Request.isFolderBatch() || m_Request.overwrite
        ? AtomicFileWriter::Existing::Replace
        : AtomicFileWriter::Existing::Keep;
    settings.overwriteOption = m_Request.overwriteOption;
    settings.labels = m_Request.labels;
    settings.masks = m_Request.masks;
    // Particles are counted only when there is a table to put them in.
    settings.objects = !m_Request.objectsPath.isEmpty();
    settings.minimumSize = m_Request.minimumSize;
    settings.cancel = cancel;

    const int jobs = runningJobs();
    const int requested = m_Request.parameters.threads;
    // The count of other runs is loaded at each call rather than once, so a file that starts later
    // sees the current number. With 4 jobs and 1 other run the cores are shared among 5. otherRuns
    // is held as a pointer and has to stay valid throughout the run.
    const BatchRunner::ThreadsPerFile threads = [requested, jobs, otherRuns] {
        return ThreadShare::threadsPerRun(requested, jobs + (otherRuns ? otherRuns->load() : 0));
    };
    const Tables tables{m_Request.reportPath.isEmpty() ? nullptr : &m_Report,
                        m_Request.objectsPath.isEmpty() ? nullptr : &m_Objects,
                        m_Request.pageReportPath.isEmpty() ? nullptr : &m_PageReport};
    // Lives on this stack frame, so it can be used only until BatchRunner::run() returns.
    ReportingObserver reporting(observer, tables);
    return BatchRunner::run(m_Plan, settings, jobs, reporting, threads);
}

bool SegmentationBatch::finishReport(QString* error)
{
    // Without a path there is nothing to write: this counts as success and leaves error untouched.
    return m_Request.reportPath.isEmpty() || m_Report.finish(error);
}

bool SegmentationBatch::finishObjects(QString* error)
{
    return m_Request.objectsPath.isEmpty() || m_Objects.finish(error);
}

bool SegmentationBatch::finishPageReport(QString* error)
{
    return m_Request.pageReportPath.isEmpty() || m_PageReport.finish(error);
}

QString SegmentationBatch::summaryText(const BatchRunner::Totals& totals, double seconds)
{
    // Stopped files count towards the total: 4 done, 1 failed and 15 stopped give "20 files: 4
    // segmented, 1 failed, 15 not segmented", followed by the time.
    const int files = totals.done + totals.failed + totals.stopped;
    const QString notDone = totals.stopped > 0
        ? QStringLiteral(", %1 not segmented").arg(totals.stopped)
        : QString();
    return QStringLiteral("%1 %2: %3 segmented, %4 failed%5, %6 s")
        .arg(files)
        .arg(files == 1 ? QStringLiteral("file") : QStringLiteral("files"))
        .arg(totals.done)
        .arg(totals.failed)
        .arg(notDone)
        .arg(seconds, 0, 'f', 1);
}
