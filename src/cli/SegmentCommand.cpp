#include "cli/SegmentCommand.h"

#include "cli/BatchPlan.h"
#include "cli/BatchProgress.h"
#include "cli/BatchRunner.h"
#include "cli/ConsoleProgress.h"
#include "cli/JobMemoryPool.h"
#include "cli/SegmentCommandLine.h"
#include "cli/ThreadShare.h"
#include "imageio/ImageSizeBudget.h"
#include "report/ClassReportWriter.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <string>
#include <vector>

namespace {

const char* const ProgramName = "varnix-segment";

void printTo(std::FILE* stream, const QString& text)
{
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fflush(stream);
}

QString failureLine(const QString& file, const QString& reason)
{
    return QStringLiteral("%1: %2: %3").arg(QLatin1String(ProgramName), file, reason);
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

// What must hold before the first image is read, so that a batch does not
// run for hours to fail at its end. Empty when it holds, else the failure
// line.
QString checkDestinations(const SegmentCommandLine& commandLine)
{
    const QString folder = commandLine.outputFolder();
    if (!folder.isEmpty()) {
        const QFileInfo info(folder);
        if (info.exists() && !info.isDir())
            return failureLine(folder, QStringLiteral("is not a folder"));
        if (!info.exists() && !QDir().mkpath(folder))
            return failureLine(folder, QStringLiteral("the folder cannot be made"));
    }
    const QString report = commandLine.reportPath();
    if (!report.isEmpty() && !QFileInfo(report).absoluteDir().exists())
        return failureLine(report,
                           QStringLiteral("cannot write the report: its folder does not "
                                          "exist"));
    return QString();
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
    reporting.finished = [&console](const BatchPlan::Entry& entry,
                                    const SegmentationJob::Result& result, double) {
        console.finish();
        if (!result.ok)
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
    reporting.finished = [&progress](const BatchPlan::Entry& entry,
                                     const SegmentationJob::Result& result, double seconds) {
        if (result.ok)
            progress.finished(entry.input, entry.output, result.pages, seconds);
        else
            progress.failed(failureLine(result.failedFile, result.reason));
        for (const QString& line : warningLines(entry, result))
            progress.error(line);
    };
    return reporting;
}

SegmentationJob::Settings settingsOf(const SegmentCommandLine& commandLine, int runningJobs,
                                     const ImageSizeBudget& budget, JobMemoryPool* memory)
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
    return settings;
}

// True when no report was asked for or it was written.
bool writeReport(const SegmentCommandLine& commandLine, const std::vector<ClassReportRow>& rows,
                 BatchProgress& progress)
{
    if (commandLine.reportPath().isEmpty())
        return true;
    std::string error;
    if (ClassReportWriter::write(QFile::encodeName(commandLine.reportPath()).toStdString(), rows,
                                 &error))
        return true;
    progress.error(failureLine(
        commandLine.reportPath(),
        QStringLiteral("cannot write the report: %1").arg(QString::fromLocal8Bit(error.c_str()))));
    return false;
}

int segment(const SegmentCommandLine& commandLine)
{
    const QString unusable = checkDestinations(commandLine);
    if (!unusable.isEmpty()) {
        printTo(stderr, unusable + QLatin1Char('\n'));
        return SegmentCommand::Failure;
    }
    QElapsedTimer timer;
    timer.start();
    const QList<BatchPlan::Entry> plan = planOf(commandLine);
    const int runningJobs = int(std::min<qsizetype>(commandLine.jobs(), plan.size()));
    // One budget for the whole batch: whether a file fits must not depend
    // on what else happens to be running.
    const ImageSizeBudget budget = ImageSizeBudget::forThisProcess();
    JobMemoryPool memory(budget.bytes());

    const bool batch = !commandLine.outputFolder().isEmpty();
    ConsoleProgress console(stderr, !commandLine.quiet());
    BatchProgress progress(stderr, commandLine.quiet(), int(plan.size()));
    const BatchRunner::Totals totals =
        BatchRunner::run(plan, settingsOf(commandLine, runningJobs, budget, &memory), runningJobs,
                         batch ? batchReporting(progress) : singleReporting(console));
    const bool reported = writeReport(commandLine, totals.rows, progress);
    if (batch)
        progress.summary(totals.done, totals.failed, timer.elapsed() / 1000.0);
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
