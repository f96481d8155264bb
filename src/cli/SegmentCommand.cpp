/*
 * Carries out a varnix-segment command, from its arguments to the exit code. run answers help,
 * version and usage errors itself and hands the rest to segment, which checks the files for
 * clashes, makes the destinations ready, runs the batch and finishes the table files. During the
 * batch one of two observers turns events into lines on standard error: SingleFileLines for the
 * INPUT OUTPUT form, BatchLines for the folder form. Both build their failure, warning and choice
 * lines with the same helpers, so the wording agrees. The order in segment matters: a signal is
 * acted on only after the tables are finished, so an interrupted run still leaves them.
 */
#include "cli/SegmentCommand.h"

#include "batch/BatchObserver.h"
#include "batch/BatchPlan.h"
#include "batch/BatchRunner.h"
#include "batch/SameFileCheck.h"
#include "batch/SegmentationBatch.h"
#include "cli/BatchProgress.h"
#include "cli/ConsoleProgress.h"
#include "cli/SegmentCommandLine.h"
#include "cli/StopSignals.h"
#include "imageio/LocalFileName.h"

#include <QElapsedTimer>

#include <cstdio>

namespace {

const char* const ProgramName = "varnix-segment";

// Names go out as the bytes they came in as (LocalFileName).
void printTo(std::FILE* stream, const QString& text)
{
    std::fputs(LocalFileName::encode(text).constData(), stream);
    // Standard output is buffered when it goes to a file or a pipe; flushing after each text keeps
    // it in step with what goes to standard error.
    std::fflush(stream);
}

QString failureLine(const QString& file, const QString& reason)
{
    // One arg call fills all three places in a single pass, so a file name that itself holds "%3"
    // is printed as it is. Chained calls would put the reason into the name.
    return QStringLiteral("%1: %2: %3").arg(QLatin1String(ProgramName), file, reason);
}

// The table files of the command, as its failure lines name them.
struct TableFiles
{
    QString report;
    QString objects;
    QString pageReport;
};

QString tableFailureLine(const QString& table, const QString& what, const QString& reason)
{
    // For example "varnix-segment: r.csv: cannot write the report: REASON": the table takes the
    // place of the file at fault.
    return failureLine(table, QStringLiteral("cannot write %1: %2").arg(what, reason));
}

QString reportFailureLine(const TableFiles& tables, const QString& reason)
{
    return tableFailureLine(tables.report, QStringLiteral("the report"), reason);
}

QString objectsFailureLine(const TableFiles& tables, const QString& reason)
{
    return tableFailureLine(tables.objects, QStringLiteral("the particle table"), reason);
}

QString pageReportFailureLine(const TableFiles& tables, const QString& reason)
{
    return tableFailureLine(tables.pageReport, QStringLiteral("the page report"), reason);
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

// The evidence of a file's choice of parameters, in the form of the
// warning lines: "varnix-segment: FILE: chose ...", then its table.
QStringList choiceLines(const BatchPlan::Entry& entry, const SegmentationJob::Result& result)
{
    QStringList lines;
    // A line that starts with a space is a row of the evidence table and stays without the prefix,
    // which would push its columns out of line. Any other line gets the program and the input in
    // front.
    for (const QString& line : result.choices)
        lines.append(
            line.startsWith(QLatin1Char(' '))
                ? line
                : QStringLiteral("%1: %2: %3").arg(QLatin1String(ProgramName), entry.input, line));
    return lines;
}

// The outputs of a finished file as its line names them.
QString outputsOf(const BatchPlan::Entry& entry)
{
    if (entry.masks.isEmpty())
        return entry.output;
    // Masks are counted, not named: three of them beside a.tif give "a.tif and 3 masks".
    return QStringLiteral("%1 and %2 masks").arg(entry.output).arg(entry.masks.size());
}

// The one-input form reports as it always has: percents and failures.
class SingleFileLines final : public BatchObserver
{
public:
    SingleFileLines(ConsoleProgress& console, const TableFiles& tables, bool quiet)
        : m_Console(console),
          m_Tables(tables),
          m_Quiet(quiet)
    {
    }

    void fileProgress(qsizetype, const BatchPlan::Entry&,
                      const SegmentationJob::Progress& state) override
    {
        const QString doing = state.choosing ? QStringLiteral("Choosing parameters")
                                             : QStringLiteral("Segmenting");
        // The label is set before the percent is reported, so the two belong together. The place
        // is added only when there is more than one to tell apart; a single flat image gets the
        // bare word.
        m_Console.setLabel(state.count > 1 || state.depth > 1
                               ? doing + QLatin1Char(' ') + BatchProgress::placeOf(state)
                               : doing);
        m_Console.report(state.percent);
    }
    void fileFinished(qsizetype, const BatchPlan::Entry& entry,
                      const SegmentationJob::Result& result, double) override
    {
        // Must come before anything is printed below, or the first message would be appended to
        // the open percent line.
        m_Console.finish();
        // A stopped file is no failure and gets no line here; the stop line at the end of segment
        // speaks for it.
        if (!result.ok && !result.stopped)
            printTo(stderr, failureLine(result.failedFile, result.reason) + QLatin1Char('\n'));
        // Quiet drops the evidence of the choice but not the warnings that follow.
        for (const QString& line : m_Quiet ? QStringList() : choiceLines(entry, result))
            printTo(stderr, line + QLatin1Char('\n'));
        for (const QString& line : warningLines(entry, result))
            printTo(stderr, line + QLatin1Char('\n'));
    }
    // Takes the failures the batch announces while it runs; those that finishReport returns are
    // printed by segment.
    void reportFailed(const QString& reason) override
    {
        printTo(stderr, reportFailureLine(m_Tables, reason) + QLatin1Char('\n'));
    }
    void objectsFailed(const QString& reason) override
    {
        printTo(stderr, objectsFailureLine(m_Tables, reason) + QLatin1Char('\n'));
    }
    void pageReportFailed(const QString& reason) override
    {
        printTo(stderr, pageReportFailureLine(m_Tables, reason) + QLatin1Char('\n'));
    }

private:
    // Held by reference, so the console has to outlive this observer; segment declares it first.
    ConsoleProgress& m_Console;
    const TableFiles m_Tables;
    const bool m_Quiet;
};

// The --output-dir form: BatchProgress's lines.
class BatchLines final : public BatchObserver
{
public:
    BatchLines(BatchProgress& progress, const TableFiles& tables)
        : m_Progress(progress),
          m_Tables(tables)
    {
    }

    void fileProgress(qsizetype, const BatchPlan::Entry& entry,
                      const SegmentationJob::Progress& state) override
    {
        m_Progress.progress(entry.input, state);
    }
    void fileFinished(qsizetype, const BatchPlan::Entry& entry,
                      const SegmentationJob::Result& result, double seconds) override
    {
        // There are three outcomes: finished, failed, or stopped, and the last prints nothing
        // here.
        if (result.ok)
            m_Progress.finished(entry.input, outputsOf(entry), result.pages, seconds);
        else if (!result.stopped)
            m_Progress.failed(failureLine(result.failedFile, result.reason));
        // In one piece, so that another file's lines cannot come between.
        const QStringList choice = choiceLines(entry, result);
        // Quiet is not tested here, unlike in SingleFileLines: BatchProgress was given it when it
        // was made.
        if (!choice.isEmpty())
            m_Progress.note(choice.join(QLatin1Char('\n')));
        for (const QString& line : warningLines(entry, result))
            m_Progress.error(line);
    }
    void reportFailed(const QString& reason) override
    {
        m_Progress.error(reportFailureLine(m_Tables, reason));
    }
    void objectsFailed(const QString& reason) override
    {
        m_Progress.error(objectsFailureLine(m_Tables, reason));
    }
    void pageReportFailed(const QString& reason) override
    {
        m_Progress.error(pageReportFailureLine(m_Tables, reason));
    }

private:
    BatchProgress& m_Progress;
    const TableFiles m_Tables;
};

QString stopLine(int signal, const BatchRunner::Totals& totals, const QList<BatchPlan::Entry>& plan,
                 bool batch)
{
    QString line = QStringLiteral("%1: stopped by %2")
                       .arg(QLatin1String(ProgramName), StopSignals::nameOf(signal));
    // The signal may come when the last file is already done; the line then ends after the
    // signal's name.
    if (totals.stopped == 0)
        return line;
    // first() needs a plan that is not empty, which holds here because at least one of its files
    // was counted as stopped.
    if (!batch)
        return line + QStringLiteral(": %1 is not segmented").arg(plan.first().input);
    return line
        + QStringLiteral(": %1 of %2 files not segmented").arg(totals.stopped).arg(plan.size());
}

int segment(const SegmentCommandLine& commandLine)
{
    // First of all: from here on a signal ends the command in order.
    const StopSignals stop;
    // Started before the checks, so the time in the summary includes them and the writing of the
    // tables.
    QElapsedTimer timer;
    timer.start();
    SegmentationBatch batch(commandLine.request());
    const QString clash = batch.clash(SameFileCheck::Naming::commandLine());
    if (!clash.isEmpty()) {
        // A clash is a fault of the command itself, so it is answered like any other usage error,
        // with the help text.
        printTo(stderr,
                QStringLiteral("%1: %2\n\n%3")
                    .arg(QLatin1String(ProgramName), clash, commandLine.helpText()));
        return SegmentCommand::UsageError;
    }
    QString unusableFile;
    QString unusable;
    if (!batch.prepareDestinations(&unusableFile, &unusable)) {
        // The command is well formed but a destination refuses it: exit code 1 and no help text.
        printTo(stderr, failureLine(unusableFile, unusable) + QLatin1Char('\n'));
        return SegmentCommand::Failure;
    }

    const bool folderBatch = batch.request().isFolderBatch();
    const TableFiles tables{commandLine.reportPath(), commandLine.objectsPath(),
                            commandLine.pageReportPath()};
    ConsoleProgress console(stderr, !commandLine.quiet());
    // Needed in the one-input form too: the table failures and the stop line below go through it
    // in either form.
    BatchProgress progress(stderr, commandLine.quiet(), int(batch.plan().size()));
    SingleFileLines single(console, tables, commandLine.quiet());
    BatchLines lines(progress, tables);
    // The two observers are unrelated types to the conditional operator; casting one to the base
    // lets the other convert. The flag belongs to stop, which lives until segment returns.
    const BatchRunner::Totals totals =
        batch.run(folderBatch ? static_cast<BatchObserver&>(lines) : single, &stop.flag());

    // Also after a signal: the tables then list every file that finished.
    QString reportError;
    // Each table is finished whatever became of the one before, so one bad file does not cost the
    // user the others.
    bool reported = batch.finishReport(&reportError);
    if (!reported)
        progress.error(reportFailureLine(tables, reportError));
    QString objectsError;
    const bool counted = batch.finishObjects(&objectsError);
    if (!counted)
        progress.error(objectsFailureLine(tables, objectsError));
    // reportError can be used again because the report's own failure has been printed by now.
    // Clearing reported makes the exit code a failure.
    if (!batch.finishPageReport(&reportError)) {
        progress.error(pageReportFailureLine(tables, reportError));
        reported = false;
    }
    // Read once, so that the stop line and the exit code speak of the same signal even if another
    // arrives.
    const int signal = stop.received();
    if (signal != 0)
        progress.error(stopLine(signal, totals, batch.plan(), folderBatch));
    if (folderBatch)
        progress.summary(totals, timer.elapsed() / 1000.0);
    // A signal outranks failures: the caller sees its code even when some inputs failed as well.
    if (signal != 0)
        return StopSignals::exitCodeOf(signal);
    // Success needs all of it: with 9 of 10 inputs segmented, or with every input done but one
    // table unwritten, the code is 1.
    return totals.failed == 0 && reported && counted ? SegmentCommand::Success
                                                     : SegmentCommand::Failure;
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
        // The help goes to standard error here, so that a pipe reading standard output does not
        // take it for a result.
        printTo(stderr,
                QStringLiteral("%1: %2\n\n%3")
                    .arg(QLatin1String(ProgramName), commandLine.errorText(),
                         commandLine.helpText()));
        return UsageError;
    case SegmentCommandLine::Action::Run:
        break;
    }
    // Reached only for Run; the other actions have returned above.
    return segment(commandLine);
}
