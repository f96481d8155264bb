#include "cli/SegmentCommand.h"

#include "cli/BatchPlan.h"
#include "cli/BatchProgress.h"
#include "cli/BatchRunner.h"
#include "cli/ConsoleProgress.h"
#include "cli/Destinations.h"
#include "cli/JobMemoryPool.h"
#include "cli/LiveReport.h"
#include "cli/SameFileCheck.h"
#include "cli/SegmentCommandLine.h"
#include "cli/StopSignals.h"
#include "cli/ThreadShare.h"
#include "imageio/ImageSizeBudget.h"
#include "imageio/LocalFileName.h"

#include <QElapsedTimer>

#include <cstdio>

namespace {

const char* const ProgramName = "varnix-segment";

// Names go out as the bytes they came in as (LocalFileName).
void printTo(std::FILE* stream, const QString& text)
{
    std::fputs(LocalFileName::encode(text).constData(), stream);
    std::fflush(stream);
}

QString failureLine(const QString& file, const QString& reason)
{
    return QStringLiteral("%1: %2: %3").arg(QLatin1String(ProgramName), file, reason);
}

QString reportFailureLine(const QString& report, const QString& reason)
{
    return failureLine(report, QStringLiteral("cannot write the report: %1").arg(reason));
}

// The warnings of a finished file, one line each, in the form of the
// failure lines: "varnix-segment: warning: FILE: text".
QStringList warningLines(const BatchPlan::Entry& entry, const SegmentationJob::Result& result)
{
    QStringList lines;
    for (const QString& warning : result.warnings)
        lines.append(QStringLiteral("%1: warning: %2: %3")
                         .arg(QLatin1String(ProgramName), entry.input, warning));
    return lines;
}

QList<BatchPlan::Entry> planOf(const SegmentCommandLine& commandLine)
{
    if (commandLine.outputFolder().isEmpty())
        return BatchPlan::forOutput(commandLine.inputPaths().first(), commandLine.outputPath());
    return BatchPlan::forFolder(commandLine.inputPaths(), commandLine.outputFolder(),
                                commandLine.overwrite());
}

QString pageLabel(const SegmentationJob::Progress& state)
{
    return QStringLiteral("page %1 (%2 of %3)")
        .arg(state.page)
        .arg(state.position)
        .arg(state.count);
}

// The one-input form reports as it always has: percents and failures.
BatchRunner::Reporting singleReporting(ConsoleProgress& console)
{
    BatchRunner::Reporting reporting;
    reporting.progress = [&console](const QString&, const SegmentationJob::Progress& state) {
        console.setLabel(state.count > 1 ? QStringLiteral("Segmenting ") + pageLabel(state)
                                         : QStringLiteral("Segmenting"));
        console.report(state.percent);
    };
    reporting.finished = [&console](qsizetype, const BatchPlan::Entry& entry,
                                    const SegmentationJob::Result& result, double) {
        console.finish();
        if (!result.ok && !result.stopped)
            printTo(stderr, failureLine(result.failedFile, result.reason) + QLatin1Char('\n'));
        for (const QString& line : warningLines(entry, result))
            printTo(stderr, line + QLatin1Char('\n'));
    };
    return reporting;
}

BatchRunner::Reporting batchReporting(BatchProgress& progress)
{
    BatchRunner::Reporting reporting;
    reporting.progress = [&progress](const QString& input, const SegmentationJob::Progress& state) {
        progress.progress(input, state);
    };
    reporting.finished = [&progress](qsizetype, const BatchPlan::Entry& entry,
                                     const SegmentationJob::Result& result, double seconds) {
        if (result.ok)
            progress.finished(entry.input, entry.output, result.pages, seconds);
        else if (!result.stopped)
            progress.failed(failureLine(result.failedFile, result.reason));
        for (const QString& line : warningLines(entry, result))
            progress.error(line);
    };
    return reporting;
}

// Adds each finished file's rows to report as it finishes.
BatchRunner::Reporting keepingReport(BatchRunner::Reporting reporting, LiveReport& report,
                                     const QString& path, BatchProgress& progress)
{
    const auto told = reporting.finished;
    reporting.finished = [told, &report, path,
                          &progress](qsizetype index, const BatchPlan::Entry& entry,
                                     const SegmentationJob::Result& result, double seconds) {
        told(index, entry, result, seconds);
        if (!result.ok)
            return;
        const QString error = report.add(index, result.rows);
        if (!error.isEmpty())
            progress.error(reportFailureLine(path, error));
    };
    return reporting;
}

SegmentationJob::Settings settingsOf(const SegmentCommandLine& commandLine, int runningJobs,
                                     const ImageSizeBudget& budget, JobMemoryPool* memory,
                                     const std::atomic<bool>* cancel)
{
    SegmentationJob::Settings settings;
    settings.parameters = commandLine.parameters();
    settings.parameters.threads = ThreadShare::threadsPerRun(commandLine.parameters().threads,
                                                             runningJobs);
    settings.pages = commandLine.pages();
    settings.initialLabels = commandLine.initialLabelsPath();
    settings.budget = budget;
    settings.memory = memory;
    settings.range = commandLine.range();
    // The one-input form replaces OUTPUT, as asked; a batch keeps what it
    // did not plan to replace.
    settings.existing = commandLine.outputFolder().isEmpty() || commandLine.overwrite()
        ? AtomicFileWriter::Existing::Replace
        : AtomicFileWriter::Existing::Keep;
    settings.cancel = cancel;
    return settings;
}

QString stopLine(int signal, const BatchRunner::Totals& totals, const QList<BatchPlan::Entry>& plan,
                 bool batch)
{
    QString line = QStringLiteral("%1: stopped by %2")
                       .arg(QLatin1String(ProgramName), StopSignals::nameOf(signal));
    if (totals.stopped == 0)
        return line;
    if (!batch)
        return line + QStringLiteral(": %1 is not segmented").arg(plan.first().input);
    return line
        + QStringLiteral(": %1 of %2 files not segmented").arg(totals.stopped).arg(plan.size());
}

int segment(const SegmentCommandLine& commandLine)
{
    // First of all: from here on a signal ends the command in order.
    const StopSignals stop;
    QElapsedTimer timer;
    timer.start();
    const QList<BatchPlan::Entry> plan = planOf(commandLine);
    const QString clash = SameFileCheck::problem(commandLine, plan);
    if (!clash.isEmpty()) {
        printTo(stderr,
                QStringLiteral("%1: %2\n\n%3")
                    .arg(QLatin1String(ProgramName), clash, commandLine.helpText()));
        return SegmentCommand::UsageError;
    }
    QString unusableFile;
    QString unusable;
    if (!Destinations::prepare(commandLine, &unusableFile, &unusable)) {
        printTo(stderr, failureLine(unusableFile, unusable) + QLatin1Char('\n'));
        return SegmentCommand::Failure;
    }
    const int runningJobs = int(std::min<qsizetype>(commandLine.jobs(), plan.size()));
    // One budget for the whole batch: whether a file fits must not depend
    // on what else happens to be running.
    const ImageSizeBudget budget = ImageSizeBudget::forThisProcess();
    JobMemoryPool memory(budget.bytes());

    const bool batch = !commandLine.outputFolder().isEmpty();
    ConsoleProgress console(stderr, !commandLine.quiet());
    BatchProgress progress(stderr, commandLine.quiet(), int(plan.size()));
    const QString reportPath = commandLine.reportPath();
    LiveReport report(reportPath, plan.size());
    BatchRunner::Reporting reporting = batch ? batchReporting(progress) : singleReporting(console);
    if (!reportPath.isEmpty())
        reporting = keepingReport(reporting, report, reportPath, progress);
    const BatchRunner::Totals totals =
        BatchRunner::run(plan, settingsOf(commandLine, runningJobs, budget, &memory, &stop.flag()),
                         runningJobs, reporting);

    // Also after a signal: the report then lists every file that finished.
    QString reportError;
    const bool reported = reportPath.isEmpty() || report.finish(&reportError);
    if (!reported)
        progress.error(reportFailureLine(reportPath, reportError));
    const int signal = stop.received();
    if (signal != 0)
        progress.error(stopLine(signal, totals, plan, batch));
    if (batch)
        progress.summary(totals.done, totals.failed, totals.stopped, timer.elapsed() / 1000.0);
    if (signal != 0)
        return StopSignals::exitCodeOf(signal);
    return totals.failed == 0 && reported ? SegmentCommand::Success : SegmentCommand::Failure;
}

} // namespace

int SegmentCommand::run(const QStringList& arguments, const QString& version)
{
    const SegmentCommandLine commandLine(arguments);
    switch (commandLine.action()) {
    case SegmentCommandLine::Action::ShowHelp:
        printTo(stdout, commandLine.helpText());
        return Success;
    case SegmentCommandLine::Action::ShowVersion:
        printTo(stdout, QStringLiteral("%1 %2\n").arg(QLatin1String(ProgramName), version));
        return Success;
    case SegmentCommandLine::Action::UsageError:
        printTo(stderr,
                QStringLiteral("%1: %2\n\n%3")
                    .arg(QLatin1String(ProgramName), commandLine.errorText(),
                         commandLine.helpText()));
        return UsageError;
    case SegmentCommandLine::Action::Run:
        break;
    }
    return segment(commandLine);
}
