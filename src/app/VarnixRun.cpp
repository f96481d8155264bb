// One segmentation run of the main window: the "Segment" button, the
// parameters it reads, and the run's progress, end and cancelling, which the
// run controller reports.
#include "app/Varnix.h"

#include <QDir>
#include <QFileInfo>
#include <QPalette>
#include <QStatusBar>

#include "app/DecimalText.h"
#include "engine/RunController.h"
#include "image/NorvImage.h"
#include "imageio/ImageSizeBudget.h"
#include "kernel/ParameterTable.h"
#include "views/NorvImageGraphicsDelegate.h"

namespace {

// Every reason why a press on "Segment" starts no run is told this way.
QString cannotSegment(const QString& reason)
{
    return Varnix::tr("Cannot segment: %1").arg(reason);
}

} // namespace

void Varnix::on_m_SegmentBtn_clicked()
{
    // While a run is active the button reads "Cancel".
    if (m_Run->isRunning()) {
        emit cancelTask();
        return;
    }
    const QString problem = segmentationProblem();
    if (!problem.isEmpty()) {
        showStatus(problem);
        return;
    }
    float beta = 0.0f;
    float gamma = 0.0f;
    if (!readWeight(m_Beta, "beta", &beta) || !readWeight(m_Gamma, "gamma", &gamma))
        return;
    if (!settleOverwriteQuestion())
        return;
    startSegmentation(beta, gamma);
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
    if (!budget.allowsRun(width, height, classes))
        return cannotSegment(
            tr("the image is %1").arg(budget.runTooLargeReason(width, height, classes)));
    return QString();
}

bool Varnix::readWeight(QLineEdit* field, const char* name, float* weight)
{
    const ParameterTable::Declaration& parameter = ParameterTable::declaration(name);
    double value = 0.0;
    const std::string problem = DecimalText::toDouble(field->text(), &value)
        ? ParameterTable::check(parameter, value)
        : ParameterTable::refusal(parameter, ParameterTable::quoted(field->text().toStdString()));
    if (problem.empty()) {
        *weight = float(value);
        return true;
    }
    // A weight that is no number, or one that turns the result into noise,
    // would run and give a result that looks like a bad choice of
    // parameters.
    showStatus(cannotSegment(QString::fromStdString(problem)));
    markField(field, true);
    field->setFocus(Qt::OtherFocusReason);
    field->selectAll();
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

void Varnix::startSegmentation(float beta, float gamma)
{
    SegmentationParameters parameters;
    parameters.beta = beta;
    parameters.gamma = gamma;
    parameters.emIterations = m_EmIterations->value();
    parameters.mpmIterations = m_MpmIterations->value();
    parameters.numberOfClasses = m_NumClasses->value();
    if (!m_Run->start(m_Document->inputImage(), m_Document->segmentedImage(), parameters))
        return;
    setWidgetListEnabled(false);
    m_SegmentBtn->setText(tr("Cancel"));
}

QString Varnix::runFinishedText(bool fromPreviousResult) const
{
    // Tenths of a second: enough to tell a short run from a long one.
    const QString seconds = QString::number(double(m_Run->elapsedMilliseconds()) / 1000.0, 'f', 1);
    const int classes = m_Run->parameters().numberOfClasses;
    QString text = tr("Segmented in %1 s (%2)")
                       .arg(seconds, classes == 1 ? tr("1 class") : tr("%1 classes").arg(classes));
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
}

void Varnix::receiveTaskFinished()
{
    m_SegmentBtn->setText(tr("Segment"));
    progressBar->setValue(0);
    setWidgetListEnabled(true);
}

// A cancelled or failed run handed back the segmented buffer as it was, so
// the document stays exactly as before the run.
void Varnix::receiveTaskCanceled()
{
    receiveTaskFinished();
    showStatus(tr("Segmentation Cancelled"));
}

void Varnix::receiveTaskFailed(const QString& message)
{
    receiveTaskFinished();
    showStatus(message);
}

void Varnix::receiveRunResult(const SegmentationOutcome& outcome)
{
    receiveTaskFinished();
    // Asked before the result replaces the segmented image it started from.
    const bool fromPreviousResult = !m_Document->segmentedIsInputCopy();
    const SegmentationDocument::Outcome adopted =
        m_Document->adoptRunResult(m_Run->output(), outcome, m_Run->parameters());
    showStatus(adopted.ok ? runFinishedText(fromPreviousResult) : adopted.reason);
}
