// One segmentation run of the main window: the "Segment" button, the task
// and worker thread of the run, its progress, its end and its cancelling.
#include "app/Varnix.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QPalette>
#include <QStatusBar>

#include "app/DecimalText.h"
#include "engine/ZoZerTask.h"
#include "engine/ZoZerThread.h"
#include "image/NorvImage.h"
#include "imageio/GrayImageConversion.h"
#include "imageio/ImageSizeBudget.h"
#include "kernel/ParameterTable.h"
#include "views/NorvImageGraphicsDelegate.h"

namespace {

const char* const cancelText = "Cancel";

// Every reason why a press on "Segment" starts no run is told this way.
QString cannotSegment(const QString& reason)
{
    return Varnix::tr("Cannot segment: %1").arg(reason);
}

} // namespace

void Varnix::on_m_SegmentBtn_clicked()
{
    // The button's text is the run state: "Cancel" while a run is active.
    if (m_SegmentBtn->text() == tr(cancelText)) {
        if (m_WorkerThread)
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
    if (!m_OriginalImage)
        return cannotSegment(tr("no input image is open"));
    if (!m_SegmentedImage
        || m_SegmentedImage->getImagePixelWidth() != m_OriginalImage->getImagePixelWidth()
        || m_SegmentedImage->getImagePixelHeight() != m_OriginalImage->getImagePixelHeight())
        return cannotSegment(tr("the segmented image and the input image differ in size"));
    // The engine's tables grow with the classes: a run that would not fit
    // in the memory left is refused before it starts, by the rule that
    // admits images on opening.
    const quint64 width = quint64(m_OriginalImage->getImagePixelWidth());
    const quint64 height = quint64(m_OriginalImage->getImagePixelHeight());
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
    if (m_OutputExistsCheck || m_OutputFile.isEmpty() || !QFileInfo::exists(m_OutputFile))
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
    m_OutputFile = file;
    m_OutputExistsCheck = true;
    return true;
}

void Varnix::startSegmentation(float beta, float gamma)
{
    auto* task = new ZoZerTask(nullptr);
    task->setInputImage(m_OriginalImage);
    task->setOutputImage(m_SegmentedImage);
    task->setBeta(beta);
    task->setGamma(gamma);
    task->setEmIterations(m_EmIterations->value());
    task->setMpmIterations(m_MpmIterations->value());
    task->setNumberOfClasses(m_NumClasses->value());

    m_WorkerThread = new ZoZerThread(task, this);
    task->moveToThread(m_WorkerThread);

    connect(m_WorkerThread, SIGNAL(started()), task, SLOT(run()));
    // The worker quits its own event loop; its finished() then reaches the
    // window queued, after the task is gone.
    connect(task, SIGNAL(sendTaskFinished()), m_WorkerThread, SLOT(quit()), Qt::DirectConnection);
    connect(m_WorkerThread, SIGNAL(finished()), this, SLOT(receiveTaskFinished()));
    connect(task, SIGNAL(sendTaskMessage(const QString&)), this,
            SLOT(receiveTaskMessage(const QString&)));
    connect(task, SIGNAL(sendTaskProgress(int)), this, SLOT(receiveTaskProgress(int)));
    connect(task, SIGNAL(sendTaskCanceled()), this, SLOT(receiveTaskCanceled()));
    connect(task, SIGNAL(sendTaskFailed(const QString&)), this,
            SLOT(receiveTaskFailed(const QString&)));
    connect(task, &ZoZerTask::sendClassModel, this, &Varnix::receiveClassModel);
    // The task's thread is busy in the run, so a queued request would come
    // too late: the flag is set by a direct call from the GUI thread. It goes
    // through the thread, which lives here, because the worker deletes the
    // task as soon as the run is over, while a press may still come.
    connect(this, SIGNAL(cancelTask()), m_WorkerThread, SLOT(cancelTask()), Qt::DirectConnection);

    m_RunCanceled = false;
    m_RunFailure.clear();
    m_RunClasses = m_NumClasses->value();
    m_RunFromPreviousResult = !m_SegmentedIsInputCopy;
    m_RunParameters.beta = beta;
    m_RunParameters.gamma = gamma;
    m_RunParameters.emIterations = m_EmIterations->value();
    m_RunParameters.mpmIterations = m_MpmIterations->value();
    m_RunParameters.numberOfClasses = m_NumClasses->value();
    setWidgetListEnabled(false);
    m_SegmentBtn->setText(tr(cancelText));
    m_RunClock.start();
    m_WorkerThread->start(QThread::InheritPriority);
}

QString Varnix::runFinishedText() const
{
    // Tenths of a second: enough to tell a short run from a long one.
    const QString seconds = QString::number(double(m_RunClock.elapsed()) / 1000.0, 'f', 1);
    const QString classes = m_RunClasses == 1 ? tr("1 class") : tr("%1 classes").arg(m_RunClasses);
    QString text = tr("Segmented in %1 s (%2)").arg(seconds, classes);
    if (m_RunFromPreviousResult)
        text += tr(", starting from the previous result");
    return text;
}

bool Varnix::isRunActive() const
{
    return m_WorkerThread != nullptr;
}

void Varnix::stopRun()
{
    if (!m_WorkerThread)
        return;
    emit cancelTask();
    // The kernel looks at the flag at least once per row, so the wait lasts
    // at most the rest of a sweep.
    m_WorkerThread->wait();
    // Once the thread has ended, all it will ever report waits in the
    // window's queue: the task's last messages, how it ended, and the
    // thread's finished(). Delivered now and in order, the run ends here as
    // it would have in the event loop, and no report of it can arrive after
    // the caller has replaced the document or begun another run.
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}

void Varnix::receiveTaskMessage(const QString& msg)
{
    showStatus(msg);
}

void Varnix::receiveTaskProgress(int p)
{
    progressBar->setValue(p);
}

void Varnix::receiveTaskCanceled()
{
    m_RunCanceled = true;
}

void Varnix::receiveTaskFailed(const QString& message)
{
    m_RunFailure = message;
}

void Varnix::receiveTaskFinished()
{
    m_SegmentBtn->setText(tr("Segment"));
    if (m_WorkerThread)
        m_WorkerThread->deleteLater();
    m_WorkerThread = nullptr;
    progressBar->setValue(0);
    setWidgetListEnabled(true);

    // A cancelled or failed run handed back the segmented buffer as it was,
    // so the document stays exactly as before the run.
    if (m_RunCanceled) {
        showStatus(tr("Segmentation Cancelled"));
        return;
    }
    if (!m_RunFailure.isEmpty()) {
        showStatus(m_RunFailure);
        return;
    }
    if (!m_SegmentedImage || !m_SegmentedImageGraphicsDelegate)
        return;
    const QImage display = GrayImageConversion::toDisplayImage(*m_SegmentedImage);
    if (display.isNull()) {
        showStatus(tr("Not enough memory to show the segmented image"));
        return;
    }
    m_SegmentedImageGraphicsDelegate->setCachedImage(display);
    refreshComposite();
    setWindowModified(true);
    m_RunResultUnsaved = true;
    m_SegmentedIsInputCopy = false;
    showStatus(runFinishedText());
    showRunInsight();
}
