/*
 * Turns the dialog's form into a BatchRequest, hands it to BatchRun and shows what the run reports
 * back. readRequest() collects and checks the form, on_m_Start_clicked() starts or cancels, and
 * the signals connected in the constructor feed the list, the bar and the summary line. While
 * m_ListShowsBatch is set, a row of the list, an entry of the plan and a slot of m_FileProgress
 * share one index. Controls are locked by asking m_Run whether it runs, so enableControls() has to
 * follow a change of its state.
 */
#include "app/SegmentFilesDialog.h"

#include "app/BatchFileList.h"
#include "app/BatchRun.h"
#include "app/WindowDialogs.h"
#include "batch/SegmentationBatch.h"
#include "kernel/ParameterTable.h"
#include "report/ClassReportWriter.h"

#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QPalette>
#include <QRegularExpression>

#include <algorithm>
#include <numeric>

namespace {

// The parameters given as numbers, as the form's labels call them, and the
// labels of those chosen from the image.
QString parametersText(const SegmentationParameters& parameters, QStringList* chosen)
{
    QStringList parts;
    for (const ParameterTable::Declaration& parameter : ParameterTable::declarations()) {
        if (!parameter.settingsKey)
            continue;
        // An automatic parameter has no number before an image is read, so only its label is
        // passed on, through chosen. A declaration with a settings key thus ends up in exactly one
        // of the two lists.
        if (ParameterTable::isAutomatic(parameters, parameter)) {
            *chosen << QString::fromLatin1(parameter.label);
            continue;
        }
        // real points to a member of SegmentationParameters: a Real is read from the field itself
        // and goes through shortestDecimal(), the other kinds through valueOf().
        const double value = parameter.kind == ParameterTable::Kind::Real
            ? ParameterTable::shortestDecimal(parameters.*parameter.real)
            : ParameterTable::valueOf(parameters, parameter);
        parts << QStringLiteral("%1 %2").arg(QString::fromLatin1(parameter.label),
                                             QString::fromStdString(
                                                 ParameterTable::numberText(value)));
    }
    return parts.join(QStringLiteral(", "));
}

// Compares with the page of the first row, so it does not matter from which number pages count:
// rows of the pages 3, 3, 4, 4 give the first two. A result without rows gives an empty vector,
// since front() needs at least one row.
std::vector<ClassReportRow> firstPageRows(const SegmentationJob::Result& result)
{
    std::vector<ClassReportRow> rows;
    if (result.rows.empty())
        return rows;
    for (const ClassReportRow& row : result.rows) {
        if (row.page == result.rows.front().page)
            rows.push_back(row);
    }
    return rows;
}

QString finishedText(int finished, qsizetype files)
{
    return SegmentFilesDialog::tr("%1 of %2 files finished").arg(finished).arg(files);
}

QString reportProblemText(const QString& report, const QString& reason)
{
    // Both texts go into one arg() call, so that a "%2" inside the report's path is not taken for
    // a place to fill.
    return SegmentFilesDialog::tr("Cannot write the report %1: %2").arg(report, reason);
}

} // namespace

// setupUi() has to come first: it creates m_Files, which the list is built on, and connects the
// on_..._... slots by their names. The toggled slot is then called by hand, so that the controls
// and the list match the form before the first click; it uses both m_Run and m_List.
SegmentFilesDialog::SegmentFilesDialog(QWidget* parent) : QDialog(parent), m_Run(new BatchRun(this))
{
    setupUi(this);
    m_List = std::make_unique<BatchFileList>(m_Files);
    m_RangeControl->setNote(QString());
    on_m_FromFolder_toggled(true);
    connect(m_Run, &BatchRun::fileStarted, this, &SegmentFilesDialog::showFileStarted);
    connect(m_Run, &BatchRun::fileProgress, this, &SegmentFilesDialog::showFileProgress);
    connect(m_Run, &BatchRun::fileFinished, this, &SegmentFilesDialog::showFileFinished);
    connect(m_Run, &BatchRun::reportFailed, this, &SegmentFilesDialog::showReportFailure);
    connect(m_Run, &BatchRun::ended, this, &SegmentFilesDialog::showEnded);
}

// The batch's threads end with m_Run, a child, before the window they
// belong to goes.
SegmentFilesDialog::~SegmentFilesDialog() = default;

void SegmentFilesDialog::setDialogs(WindowDialogs* dialogs)
{
    m_Dialogs = dialogs;
}

// The source is asked at once, so the text matches it from the start. While a batch runs the
// source is stored, but the text keeps the running parameters.
void SegmentFilesDialog::setParameterSource(ParameterSource source)
{
    m_Parameters = std::move(source);
    showParameters();
}

void SegmentFilesDialog::setRangeMode(const RangeMapping::Mode& mode)
{
    if (!isRunning())
        m_RangeControl->setMode(mode);
}

void SegmentFilesDialog::showParameters()
{
    // While a batch runs, the parameters it runs with.
    if (isRunning())
        return;
    SegmentationParameters parameters;
    const QString problem = readParameters(&parameters);
    showParameters(parameters, problem);
}

// The parameters count only when problem is empty; otherwise the reason takes their place in the
// label.
void SegmentFilesDialog::showParameters(const SegmentationParameters& parameters,
                                        const QString& problem)
{
    m_ParametersText->setText(problem.isEmpty() ? parametersLine(parameters)
                                                : tr("Cannot segment: %1").arg(problem));
    // A dialog's smallest size leaves a wrapped label one line; the label
    // is never narrower than the check box above it, so at that width the
    // whole text shows however small the dialog is made.
    m_ParametersText->setMinimumHeight(
        m_ParametersText->heightForWidth(m_Auto->sizeHint().width()));
}

QString SegmentFilesDialog::parametersLine(const SegmentationParameters& parameters)
{
    QStringList chosen;
    // parametersText() also fills chosen, so it has to run before the test below.
    const QString given = tr("%1 (the window's form)").arg(parametersText(parameters, &chosen));
    if (chosen.isEmpty())
        return given;
    const QString last = chosen.takeLast();
    return tr("%1 and %2 chosen from each image; %3")
        .arg(chosen.join(QStringLiteral(", ")), last, given);
}

bool SegmentFilesDialog::isRunning() const
{
    return m_Run->isRunning();
}

void SegmentFilesDialog::stopBatch()
{
    m_Run->stop();
}

int SegmentFilesDialog::plannedFiles() const
{
    return int(m_Run->plan().size());
}

void SegmentFilesDialog::setWindowRunActive(bool active)
{
    m_Run->setOtherRunActive(active);
}

int SegmentFilesDialog::threadsForWindowRun() const
{
    return m_Run->threadsForOtherRun();
}

void SegmentFilesDialog::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    // ActivationChange is sent when the window loses the focus as well as when it gains it;
    // isActiveWindow() leaves only the second case.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && !isRunning())
        showParameters();
}

// The new state is not needed as an argument: enableControls() and chosenInputs() ask the buttons
// themselves, so one slot serves both directions.
void SegmentFilesDialog::on_m_FromFolder_toggled(bool)
{
    enableControls();
    listInputs();
}

void SegmentFilesDialog::on_m_BrowseInputFolder_clicked()
{
    if (!m_Dialogs)
        return;
    const QString folder = m_Dialogs->existingFolder(this, tr("Folder of the Images"),
                                                     startFolder(m_InputFolder->text()));
    if (folder.isEmpty())
        return;
    // setText() does not count as finished editing, so the list is filled by the call at the end
    // and not by the field's own slot.
    m_InputFolder->setText(folder);
    // Beside the images unless the user chose otherwise.
    if (m_OutputFolder->text().isEmpty())
        m_OutputFolder->setText(QDir(folder).filePath(QStringLiteral("segmented")));
    listInputs();
}

void SegmentFilesDialog::on_m_InputFolder_editingFinished()
{
    listInputs();
}

void SegmentFilesDialog::on_m_Pattern_editingFinished()
{
    listInputs();
}

void SegmentFilesDialog::on_m_AddFiles_clicked()
{
    if (!m_Dialogs)
        return;
    const QString start = m_AddedFiles.isEmpty() ? QDir::homePath()
                                                 : QFileInfo(m_AddedFiles.last()).path();
    const QStringList files =
        m_Dialogs->openFileNames(this, tr("Add Images"), start,
                                 tr("Images (*.tif *.tiff *.png *.pgm *.bmp);;All files (*)"));
    for (const QString& file : files) {
        // A file picked twice is listed once. The comparison is of the paths as text, and the
        // files keep the order in which they were added.
        if (!m_AddedFiles.contains(file))
            m_AddedFiles << file;
    }
    listInputs();
}

void SegmentFilesDialog::on_m_RemoveFiles_clicked()
{
    // Removing a file moves the later ones up by one row, so the loop relies on selectedRows()
    // giving the highest row first: of the rows 1 and 3, taking 3 away first leaves row 1 in its
    // place. Rows beyond the added files are skipped.
    for (const int row : m_List->selectedRows()) {
        if (row < m_AddedFiles.size())
            m_AddedFiles.removeAt(row);
    }
    listInputs();
}

void SegmentFilesDialog::on_m_BrowseOutputFolder_clicked()
{
    if (!m_Dialogs)
        return;
    const QString folder = m_Dialogs->existingFolder(this, tr("Output Folder"),
                                                     startFolder(m_OutputFolder->text()));
    if (!folder.isEmpty())
        m_OutputFolder->setText(folder);
}

void SegmentFilesDialog::on_m_BrowseReport_clicked()
{
    if (!m_Dialogs)
        return;
    // Without a report chosen so far, proposes classes.csv in the output folder, or in the home
    // folder when that field is empty too.
    const QString start = m_ReportPath->text().isEmpty()
        ? QDir(startFolder(m_OutputFolder->text())).filePath(QStringLiteral("classes.csv"))
        : m_ReportPath->text();
    const QString file = m_Dialogs->saveFileName(this, tr("Report"), start,
                                                 tr("CSV (*.csv);;JSON (*.json)"));
    if (!file.isEmpty())
        m_ReportPath->setText(file);
}

void SegmentFilesDialog::on_m_Auto_toggled(bool)
{
    showParameters();
}

void SegmentFilesDialog::on_m_Start_clicked()
{
    // The same button cancels. It stays disabled from here until showEnded() calls setRunning(),
    // so one batch is cancelled once.
    if (isRunning()) {
        m_Run->cancel();
        m_Start->setEnabled(false);
        showSummary(tr("Cancelling: the files under way stop and leave nothing behind"));
        return;
    }
    BatchRequest request;
    QString problem = readRequest(&request);
    // Texts of readRequest() are already whole sentences, while the reason from start() gets its
    // opening here. The list and the bar are not touched before start() has succeeded, so a
    // refused request leaves their earlier states on show.
    if (problem.isEmpty() && !m_Run->start(request, &problem))
        problem = tr("Cannot segment: %1").arg(problem);
    if (!problem.isEmpty()) {
        showSummary(problem, true);
        return;
    }
    // The request's own parameters are passed, because showParameters() without arguments returns
    // at once while a batch runs.
    showParameters(request.parameters, QString());
    const QList<BatchPlan::Entry>& plan = m_Run->plan();
    m_List->showWaiting(plan);
    m_ListShowsBatch = true;
    m_Finished = 0;
    // The progress slots index this without a check, so it gets one slot for each entry of the
    // plan.
    m_FileProgress.assign(std::size_t(plan.size()), 0);
    m_ReportProblem.clear();
    // A file is worth 100 steps: three files make a bar from 0 to 300. m_Finished and
    // m_FileProgress are reset before, as showSeriesProgress() adds them up.
    m_Progress->setRange(0, int(plan.size()) * 100);
    showSeriesProgress();
    showSummary(finishedText(0, plan.size()));
    setRunning(true);
}

void SegmentFilesDialog::on_m_Close_clicked()
{
    close();
}

void SegmentFilesDialog::on_m_Files_cellDoubleClicked(int row, int)
{
    // A row is an index into the plan only while the list shows the batch; after listInputs() it
    // is merely a chosen file. The result is null for a file that has not ended, and a failed one
    // has ok false.
    const SegmentationJob::Result* result = m_ListShowsBatch ? m_Run->result(row) : nullptr;
    if (!result || !result->ok) {
        showSummary(tr("Only a segmented file opens in the window"));
        return;
    }
    const BatchPlan::Entry& entry = m_Run->plan()[row];
    // The range mode comes from the request and not from the form, which may have been changed
    // since the batch ran.
    emit openRequested(entry.input, entry.output, m_Run->request().range, firstPageRows(*result));
}

void SegmentFilesDialog::showFileStarted(int index)
{
    m_List->showStarted(index);
}

void SegmentFilesDialog::showFileProgress(int index, int page, int position, int count, int percent,
                                          bool choosing)
{
    m_List->showProgress(index, page, position, count, percent, choosing);
    // A page whose parameters are chosen first is half choice, half run,
    // so that the bar never goes back.
    const int ofPage = m_Run->request().parameters.automatic ? (choosing ? 0 : 50) + percent / 2
                                                             : percent;
    // position counts from 1, so the pages before this one are full. Page 2 of 4, with its
    // parameters already chosen and the run at 50 percent: ofPage is 50 + 25 = 75, and (100 + 75)
    // / 4 gives 43, rounded down. std::max() keeps a count of 0 from dividing by zero.
    m_FileProgress[std::size_t(index)] = ((position - 1) * 100 + ofPage) / std::max(count, 1);
    showSeriesProgress();
}

void SegmentFilesDialog::showFileFinished(int index, double seconds)
{
    // The result is dereferenced without a test: it must be stored in m_Run before fileFinished
    // reaches this slot.
    m_List->showFinished(index, m_Run->plan()[index], *m_Run->result(index), seconds);
    ++m_Finished;
    // The file now counts through m_Finished; its share left here would be added a second time.
    m_FileProgress[std::size_t(index)] = 0;
    showSeriesProgress();
    // A report that failed stays on show, and later files do not cover it with their count.
    if (m_ReportProblem.isEmpty())
        showSummary(finishedText(m_Finished, m_Run->plan().size()));
}

void SegmentFilesDialog::showReportFailure(const QString& reason)
{
    m_ReportProblem = reportProblemText(m_Run->request().reportPath, reason);
    showSummary(m_ReportProblem, true);
}

void SegmentFilesDialog::showEnded()
{
    const QList<BatchPlan::Entry>& plan = m_Run->plan();
    // An entry still without a result at the end was never begun, as after a cancel.
    for (int row = 0; row < plan.size(); ++row) {
        if (!m_Run->result(row))
            m_List->showNotStarted(row);
    }
    const BatchRun::Summary& summary = m_Run->summary();
    QString text = SegmentationBatch::summaryText(summary.totals, summary.seconds);
    const QString report = m_Run->request().reportPath;
    // Three cases: a failed report gives its reason and turns the whole text red, a written one
    // gives its path, and a batch without a report adds no line.
    if (!summary.reported)
        text += QLatin1Char('\n') + reportProblemText(report, summary.reportError);
    else if (!report.isEmpty())
        text += QLatin1Char('\n') + tr("Report: %1").arg(report);
    showSummary(text, !summary.reported);
    // Counts whole files only: a batch of 5 cancelled after 2 stands at 200 of 500.
    m_Progress->setValue(m_Finished * 100);
    setRunning(false);
}

QStringList SegmentFilesDialog::chosenInputs() const
{
    if (!m_FromFiles->isChecked()) {
        const QString folder = m_InputFolder->text().trimmed();
        if (folder.isEmpty())
            return {};
        // Splits at semicolons and white space, so "*.tif; *.png" gives two patterns; a pattern
        // can therefore hold no space itself.
        const QStringList patterns = m_Pattern->text().split(
            QRegularExpression(QStringLiteral("[;\\s]+")), Qt::SkipEmptyParts);
        const QDir dir(folder);
        QStringList inputs;
        for (const QString& name : dir.entryList(patterns, QDir::Files, QDir::Name))
            inputs << dir.absoluteFilePath(name);
        return inputs;
    }
    return m_AddedFiles;
}

void SegmentFilesDialog::listInputs()
{
    // A field that loses the focus says its editing finished: while a
    // batch runs, and after it while its files are the ones chosen, the
    // list keeps their states.
    const QStringList inputs = chosenInputs();
    if (isRunning() || (m_ListShowsBatch && inputs == m_Run->request().inputs))
        return;
    // From here on the rows are inputs and no plan entries, so a double-click opens nothing until
    // the next batch.
    m_ListShowsBatch = false;
    m_List->showFiles(inputs);
    if (inputs.isEmpty())
        showSummary(noInputsText());
    else
        showSummary(inputs.size() == 1 ? tr("1 file") : tr("%1 files").arg(inputs.size()));
}

// Meant for the case that chosenInputs() came back empty. The tests go from the missing folder to
// the unmatched pattern, so the last text is reached only for a folder that exists.
QString SegmentFilesDialog::noInputsText() const
{
    const QString folder = m_InputFolder->text().trimmed();
    if (m_FromFiles->isChecked())
        return tr("Add the files to segment");
    if (folder.isEmpty())
        return tr("Choose the folder of the images");
    if (!QFileInfo(folder).isDir())
        return tr("There is no folder %1").arg(folder);
    return tr("No file in %1 matches %2").arg(folder, m_Pattern->text());
}

// The first problem ends the reading and leaves the fields after it unset, so request is complete
// only when the returned text is empty.
QString SegmentFilesDialog::readRequest(BatchRequest* request) const
{
    request->inputs = chosenInputs();
    if (request->inputs.isEmpty())
        return noInputsText();
    request->outputFolder = m_OutputFolder->text().trimmed();
    if (request->outputFolder.isEmpty())
        return tr("Choose the output folder");
    request->reportPath = m_ReportPath->text().trimmed();
    request->overwrite = m_Overwrite->isChecked();
    // The checkbox as the reasons name it.
    request->overwriteOption = QStringLiteral("\"%1\"").arg(
        m_Overwrite->text().remove(QLatin1Char('&')));
    // The report is optional, and an empty path passes both tests. Of formatOf() only the answer
    // whether it knows the ending is used here.
    ClassReportWriter::Format format;
    if (!request->reportPath.isEmpty()
        && !ClassReportWriter::formatOf(request->reportPath.toStdString(), &format))
        return tr("The report %1 does not end in .csv or .json").arg(request->reportPath);
    // The report lists the files of this batch only: a report of an
    // earlier one is not lost to a batch run again by mistake.
    if (!request->reportPath.isEmpty() && !request->overwrite
        && QFileInfo::exists(request->reportPath))
        return tr("The report %1 exists: tick %2 to replace it, or choose another name")
            .arg(request->reportPath, request->overwriteOption);
    const QString problem = readParameters(&request->parameters);
    if (!problem.isEmpty())
        return tr("Cannot segment: %1").arg(problem);
    request->range = m_RangeControl->mode();
    // As varnix-segment's defaults: one file at a time, on every core.
    request->jobs = 1;
    // Set after readParameters(), so that it replaces a thread count the source may have filled
    // in.
    request->parameters.threads = 0;
    return QString();
}

QString SegmentFilesDialog::readParameters(SegmentationParameters* parameters) const
{
    // Every parameter that can be chosen, as --auto marks them.
    if (m_Auto->isChecked()) {
        for (const ParameterTable::Declaration& parameter : ParameterTable::declarations()) {
            if (parameter.allowsAuto)
                ParameterTable::setAutomatic(*parameters, parameter, true);
        }
    }
    // Called after the marking, because the source looks at the marks to know which numbers to
    // leave alone. With no source set the parameters stay as they are and no problem is reported.
    return m_Parameters ? m_Parameters(parameters) : QString();
}

// The argument picks the button's text only; the locking follows isRunning(). Call this once m_Run
// has really started or ended. Enabling the button undoes what a cancel did to it.
void SegmentFilesDialog::setRunning(bool running)
{
    m_Start->setText(running ? tr("Cancel") : tr("Segment Files"));
    m_Start->setEnabled(true);
    enableControls();
}

void SegmentFilesDialog::enableControls()
{
    const bool idle = !isRunning();
    const bool fromFolder = m_FromFolder->isChecked();
    for (QWidget* widget : std::initializer_list<QWidget*>{m_FromFolder, m_FromFiles})
        widget->setEnabled(idle);
    for (QWidget* widget : std::initializer_list<QWidget*>{m_InputFolder, m_BrowseInputFolder,
                                                           patternLabel, m_Pattern})
        widget->setEnabled(idle && fromFolder);
    // With both buttons off during a batch, m_AddedFiles cannot change through them while its
    // files are being segmented.
    m_AddFiles->setEnabled(idle && !fromFolder);
    m_RemoveFiles->setEnabled(idle && !fromFolder);
    resultsGroup->setEnabled(idle);
    segmentationGroup->setEnabled(idle);
}

void SegmentFilesDialog::showSummary(const QString& text, bool problem)
{
    // A fresh palette sets no colour of its own, so a plain note also takes away the red of an
    // earlier problem.
    QPalette palette;
    if (problem)
        palette.setColor(QPalette::WindowText, QColor(176, 0, 32));
    m_Summary->setPalette(palette);
    m_Summary->setText(text);
}

// With one file finished and another at 43 percent, the bar stands at 100 + 43 = 143. Slots of
// finished and waiting files are 0.
void SegmentFilesDialog::showSeriesProgress()
{
    m_Progress->setValue(m_Finished * 100
                         + std::accumulate(m_FileProgress.cbegin(), m_FileProgress.cend(), 0));
}

QString SegmentFilesDialog::startFolder(const QString& path)
{
    return path.trimmed().isEmpty() ? QDir::homePath() : path.trimmed();
}
