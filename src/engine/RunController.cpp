#include "engine/RunController.h"

#include "engine/ZoZerTask.h"
#include "engine/ZoZerThread.h"

#include <QCoreApplication>
#include <QEvent>

RunController::RunController(QObject* parent) : QObject(parent)
{
    // It crosses from the worker to this thread.
    qRegisterMetaType<StackReport>();
}

// A QThread destroyed while it runs aborts the process, and the thread is a
// child that goes with the controller. What the run would still report goes
// with the controller too: its receivers may be going away already.
RunController::~RunController()
{
    if (!m_Thread)
        return;
    m_Thread->cancelTask();
    m_Thread->wait();
}

bool RunController::start(const QSharedPointer<NorvImage>& input,
                          const QSharedPointer<NorvImage>& output,
                          const SegmentationParameters& parameters, const StackRun& stack)
{
    if (m_Thread)
        return false;
    auto* task = new ZoZerTask(nullptr);
    task->setInputImage(input);
    task->setOutputImage(output);
    task->setBeta(parameters.beta);
    task->setGamma(parameters.gamma);
    task->setEmIterations(parameters.emIterations);
    task->setMpmIterations(parameters.mpmIterations);
    task->setNumberOfClasses(parameters.numberOfClasses);
    task->setThreads(parameters.threads);
    task->setStack(stack);

    m_Thread = new ZoZerThread(task, this);
    task->moveToThread(m_Thread);
    connect(m_Thread, SIGNAL(started()), task, SLOT(run()));
    // The worker quits its own event loop; its finished() then reaches the
    // controller queued, after the task is gone.
    connect(task, SIGNAL(sendTaskFinished()), m_Thread, SLOT(quit()), Qt::DirectConnection);
    connect(m_Thread, SIGNAL(finished()), this, SLOT(receiveThreadFinished()));
    connect(task, SIGNAL(sendTaskMessage(const QString&)), this, SIGNAL(message(const QString&)));
    connect(task, SIGNAL(sendTaskProgress(int)), this, SIGNAL(progress(int)));
    connect(task, SIGNAL(sendTaskCanceled()), this, SLOT(receiveCanceled()));
    connect(task, SIGNAL(sendTaskFailed(const QString&)), this,
            SLOT(receiveFailure(const QString&)));
    connect(task, &ZoZerTask::sendClassModel, this, &RunController::receiveClassModel);
    // By name, as the others: a functor connection's slot object goes with
    // the task in the worker thread while a queued call may still read it.
    connect(task, SIGNAL(sendStackReport(StackReport)), this,
            SLOT(receiveStackReport(StackReport)));
    connect(task, SIGNAL(sendPageStarted(int, int)), this, SIGNAL(pageStarted(int, int)));

    m_Parameters = parameters;
    m_Stack = stack;
    m_StackReport = StackReport();
    m_Output = output;
    m_Canceled = false;
    m_Failure.clear();
    m_Outcome = SegmentationOutcome();
    m_Clock.start();
    m_Thread->start(QThread::InheritPriority);
    return true;
}

qint64 RunController::elapsedMilliseconds() const
{
    return m_Thread ? m_Clock.elapsed() : m_Elapsed;
}

// Through the thread, which lives here: the worker deletes the task as soon
// as the run is over, while a cancel may still come.
void RunController::cancel()
{
    if (m_Thread)
        m_Thread->cancelTask();
}

void RunController::stop()
{
    if (!m_Thread)
        return;
    cancel();
    m_Thread->wait();
    // Once the thread has ended, all it will ever report waits in this
    // object's queue: the task's last messages, how it ended, and the
    // thread's finished(). Delivered now and in order, the run ends here as
    // it would have in the event loop.
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}

void RunController::receiveCanceled()
{
    m_Canceled = true;
}

void RunController::receiveFailure(const QString& reason)
{
    m_Failure = reason;
}

void RunController::receiveClassModel(const QList<double>& means, const QList<double>& variances)
{
    m_Outcome.means.assign(means.begin(), means.end());
    m_Outcome.variances.assign(variances.begin(), variances.end());
}

void RunController::receiveStackReport(const StackReport& report)
{
    m_StackReport = report;
    // A volume has one model; a stack of pages gives that of its last page
    // as the run's outcome, whose model the report holds page by page.
    if (!report.models.empty()) {
        m_Outcome.means = report.models.back().means;
        m_Outcome.variances = report.models.back().variances;
    }
}

void RunController::receiveThreadFinished()
{
    m_Elapsed = m_Clock.elapsed();
    m_Thread->deleteLater();
    m_Thread = nullptr;
    if (m_Canceled)
        emit cancelled();
    else if (!m_Failure.isEmpty())
        emit failed(m_Failure);
    else
        emit finished(m_Outcome);
    m_Output.reset();
}
