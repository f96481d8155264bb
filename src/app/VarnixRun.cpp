// One segmentation run of the main window: the "Segment" button, the
// parameters it reads, and the run's progress, end and cancelling, which the
// run controller reports.
#include "app/Varnix.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QKeySequence>
#include <QPalette>
#include <QStatusBar>
#include <QTimer>

#include <algorithm>

#include "app/DecimalText.h"
#include "engine/RunController.h"
#include "image/NorvImage.h"
#include "imageio/ImageSizeBudget.h"
#include "kernel/ParameterTable.h"
#include "kernel/SegmentationKernel.h"
#include "views/NorvImageGraphicsDelegate.h"
#include "widgets/VolumeOptions.h"

namespace {

// Every reason why a press on "Segment" starts no run is told this way.
QString cannotSegment(const QString& reason)
{
    return Varnix::tr("Cannot segment: %1").arg(reason);
}

} // namespace

void Varnix::on_m_SegmentBtn_clicked()
{
    // While a run is active the button reads "Cancel"; a Live run gives way.
    if (m_Run->isRunning() && m_LiveRun == LiveRun::None) {
        emit cancelTask();
        return;
    }
    m_LiveTimer->stop();
    m_Run->stop();
    const QString problem = segmentationProblem();
    if (!problem.isEmpty()) {
        showFailure(SegmentSource, problem);
        return;
    }
    float beta = 0.0f;
    float gamma = 0.0f;
    StackRun stack;
    if (!readWeight(m_Beta, "beta", &beta) || !readWeight(m_Gamma, "gamma", &gamma)
        || !readStackRun(&stack))
        return;
    if (!settleOverwriteQuestion())
        return;
    startSegmentation(beta, gamma, stack);
}

QString Varnix::segmentationProblem() const
{
    const QSharedPointer<NorvImage> input = m_Document->inputImage();
    const QSharedPointer<NorvImage> segmented = m_Document->segmentedImage();
    if (!input)
        return cannotSegment(tr("no input image is open"));
    if (!segmented || segmented->getImagePixelWidth() != input->getImagePixelWidth()
        || segmented->getImagePixelHeight() != input->getImagePixelHeight())
        return cannotSegment(tr("the segmented image and the input image differ in size"));
    // The engine's tables grow with the classes: a run that would not fit
    // in the memory left is refused before it starts, by the rule that
    // admits images on opening.
    const quint64 width = quint64(input->getImagePixelWidth());
    const quint64 height = quint64(input->getImagePixelHeight());
    const int classes = m_NumClasses->value();
    const ImageSizeBudget budget = ImageSizeBudget::forThisProcess();
    const int pages = m_Document->pageCount();
    if (pages > 1) {
        const quint64 pageHeight = height / quint64(pages);
        const bool volume = m_VolumeOptions->isVolume();
        if (!budget.allowsStackRun(width, pageHeight, quint64(pages), classes, volume))
            return cannotSegment(tr("the stack is %1")
                                     .arg(budget.stackRunTooLargeReason(
                                         width, pageHeight, quint64(pages), classes, volume)));
        return QString();
    }
    if (!budget.allowsRun(width, height, classes))
        return cannotSegment(
            tr("the image is %1").arg(budget.runTooLargeReason(width, height, classes)));
    return QString();
}

bool Varnix::readWeight(QLineEdit* field, const char* name, float* weight)
{
    const ParameterTable::Declaration& parameter = ParameterTable::declaration(name);
    double value = 0.0;
    const std::string problem = DecimalText::parameterProblem(field->text(), parameter, &value);
    if (problem.empty()) {
        *weight = float(value);
        return true;
    }
    // A weight that is no number, or one that turns the result into noise,
    // would run and give a result that looks like a bad choice of
    // parameters.
    refuseField(field, QString::fromStdString(problem));
    return false;
}

void Varnix::refuseField(QLineEdit* field, const QString& problem)
{
    showFailure(SegmentSource, cannotSegment(problem));
    markField(field, true);
    field->setFocus(Qt::OtherFocusReason);
    field->selectAll();
}

bool Varnix::readStackRun(StackRun* stack)
{
    stack->pages = m_Document->pageCount();
    stack->volume = stack->pages > 1 && m_VolumeOptions->isVolume();
    if (!stack->volume)
        return true;
    stack->field.neighbours = m_VolumeOptions->neighbours();
    QLineEdit* field = m_VolumeOptions->weightField();
    double weight = 0.0;
    if (DecimalText::toDouble(field->text(), &weight) && VolumeParameters::isWeight(weight)) {
        stack->field.outOfPlaneWeight = weight;
        return true;
    }
    refuseField(
        field,
        tr("%1, got %2")
            .arg(QString::fromLatin1(SegmentationKernel::OutOfPlaneWeightMessage),
                 QString::fromStdString(ParameterTable::quoted(field->text().toStdString()))));
    return false;
}

void Varnix::markField(QLineEdit* field, bool marked)
{
    if (!marked) {
        // An empty palette resolves nothing: the field takes the window's again.
        field->setPalette(QPalette());
        return;
    }
    QPalette palette = field->palette();
    palette.setColor(QPalette::Base, QColor(255, 214, 214));
    field->setPalette(palette);
}

bool Varnix::settleOverwriteQuestion()
{
    // Asked once per window: after a Yes or a new name, never again.
    const QString output = m_Document->segmentedPath();
    if (m_OutputExistsCheck || output.isEmpty() || !QFileInfo::exists(output))
        return true;
    const QMessageBox::StandardButton answer = m_Dialogs->warning(
        this, tr("Varnix"),
        tr("The Output File Already Exists\nDo you want to over write the existing file?"),
        QMessageBox::No | QMessageBox::Yes | QMessageBox::Cancel, QMessageBox::No,
        QMessageBox::NoButton);
    if (answer == QMessageBox::Yes) {
        m_OutputExistsCheck = true;
        return true;
    }
    if (answer != QMessageBox::No)
        return false;
    const QString file = m_Dialogs->saveFileName(this, tr("Save Output File As ..."),
                                                 m_OpenDialogLastDirectory + QDir::separator()
                                                     + QStringLiteral("Untitled.tif"),
                                                 tr("TIF (*.tif)"));
    if (file.isEmpty())
        return false;
    m_Document->setSegmentedPath(file);
    m_OutputExistsCheck = true;
    return true;
}

void Varnix::startSegmentation(float beta, float gamma, const StackRun& stack)
{
    SegmentationParameters parameters;
    parameters.beta = beta;
    parameters.gamma = gamma;
    parameters.emIterations = m_EmIterations->value();
    parameters.mpmIterations = m_MpmIterations->value();
    parameters.numberOfClasses = m_NumClasses->value();
    parameters.threads = threadsBesideBatch();
    // A stack's run writes into a copy: cancelled at any page, it leaves
    // the document as it was.
    const QSharedPointer<NorvImage> output = m_Document->runOutput();
    if (!output) {
        showFailure(SegmentSource, cannotSegment(tr("not enough memory for the result")));
        return;
    }
    if (!m_Run->start(m_Document->inputImage(), output, parameters, stack))
        return;
    noteWindowRun(true);
    dismissMessagesFrom(SegmentSource);
    m_ProgressReports = 0;
    setWidgetListEnabled(false);
    showSegmentButtonState(true);
}

void Varnix::setupSegmentShortcut()
{
    // An action of the window, so that the shortcut outlives the button's
    // texts, which would take a shortcut of the button with them.
    m_SegmentAction = new QAction(tr("Segment"), this);
    m_SegmentAction->setObjectName(QStringLiteral("actionSegment"));
    m_SegmentAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    m_SegmentAction->setShortcutContext(Qt::WindowShortcut);
    addAction(m_SegmentAction);
    connect(m_SegmentAction, &QAction::triggered, m_SegmentBtn, &QPushButton::click);
    showSegmentButtonState(false);
}

void Varnix::showSegmentButtonState(bool running)
{
    const QString shortcut = m_SegmentAction->shortcut().toString(QKeySequence::NativeText);
    m_SegmentBtn->setText(running ? tr("Cancel") : tr("Segment"));
    m_SegmentBtn->setToolTip(
        running ? tr("Stop the run, leaving the segmented image as it was (%1)").arg(shortcut)
                : tr("Segment the image with these parameters (%1)").arg(shortcut));
}

int Varnix::emLoopOf(int sweeps) const
{
    return (sweeps - 1) / std::max(1, m_Run->parameters().mpmIterations) + 1;
}

QString Varnix::runFinishedText(bool fromPreviousResult) const
{
    // Tenths of a second: enough to tell a short run from a long one.
    const QString seconds = QString::number(double(m_Run->elapsedMilliseconds()) / 1000.0, 'f', 1);
    const int classes = m_Run->parameters().numberOfClasses;
    const QString classText = classes == 1 ? tr("1 class") : tr("%1 classes").arg(classes);
    const StackRun& stack = m_Run->stack();
    QString text = !stack.isStack() ? tr("Segmented in %1 s (%2)").arg(seconds, classText)
        : stack.volume              ? tr("Segmented %1 pages as one volume in %2 s (%3)")
                             .arg(QString::number(stack.pages), seconds, classText)
                       : tr("Segmented %1 pages in %2 s (%3)")
                             .arg(QString::number(stack.pages), seconds, classText);
    if (fromPreviousResult)
        text += tr(", starting from the previous result");
    return text;
}

void Varnix::receiveTaskMessage(const QString& msg)
{
    showStatus(msg);
}

void Varnix::receiveTaskProgress(int p)
{
    progressBar->setValue(p);
    // The task reports once as it begins, then once as each sweep begins.
    // The status changes with the EM loop only: a text a sweep would keep
    // the window busy with the status bar on runs of many short sweeps.
    const int sweeps = m_ProgressReports++;
    // The pages of a stack run one by one tell their own beginnings.
    const bool pageByPage = m_Run->stack().isStack() && !m_Run->stack().volume;
    if (sweeps > 0 && m_Run->isRunning() && !pageByPage
        && (sweeps == 1 || emLoopOf(sweeps) != emLoopOf(sweeps - 1)))
        showStatus(
            tr("EM loop %1 of %2").arg(emLoopOf(sweeps)).arg(m_Run->parameters().emIterations));
}

void Varnix::receiveTaskFinished()
{
    noteWindowRun(false);
    showSegmentButtonState(false);
    progressBar->setValue(0);
    setWidgetListEnabled(true);
}

// A cancelled or failed run handed back the segmented buffer as it was, so
// the document stays exactly as before the run.
void Varnix::receiveTaskCanceled()
{
    receiveTaskFinished();
    // A Live run is cancelled by the change that starts the next one.
    if (m_LiveRun != LiveRun::None) {
        m_LiveRun = LiveRun::None;
        m_LiveOutput.reset();
        return;
    }
    showStatus(tr("Segmentation Cancelled"));
    countParticlesIfShown();
}

void Varnix::receivePageStarted(int page, int pages)
{
    showStatus(tr("Segmenting page %1 of %2").arg(page + 1).arg(pages));
}

void Varnix::receiveTaskFailed(const QString& message)
{
    receiveTaskFinished();
    m_LiveRun = LiveRun::None;
    m_LiveOutput.reset();
    showFailure(SegmentSource, message);
    countParticlesIfShown();
}

void Varnix::receiveRunResult(const SegmentationOutcome& outcome)
{
    receiveTaskFinished();
    if (m_LiveRun != LiveRun::None) {
        receiveLiveResult(outcome);
        return;
    }
    // Asked before the result replaces the segmented image it started from.
    const bool fromPreviousResult = !m_Document->segmentedIsInputCopy();
    const StackRun& stack = m_Run->stack();
    const SegmentationDocument::Outcome adopted = stack.isStack()
        ? m_Document->adoptStackResult(m_Run->output(), m_Run->stackReport().models, stack.volume,
                                       m_Run->parameters())
        : m_Document->adoptRunResult(m_Run->output(), outcome, m_Run->parameters());
    if (adopted.ok)
        showStatus(runFinishedText(fromPreviousResult));
    else
        showFailure(SegmentSource, adopted.reason);
}
