#pragma once

#include "engine/StackReport.h"
#include "engine/StackRun.h"
#include "image/NorvImage.h"
#include "kernel/SegmentationOutcome.h"
#include "kernel/SegmentationParameters.h"

#include <QElapsedTimer>
#include <QObject>
#include <QSharedPointer>
#include <QString>

class ZoZerThread;

// Runs one segmentation at a time on a worker thread of its own, for the
// window: a fresh ZoZerTask and ZoZerThread per run, wired as the task and
// the thread expect, and what the run reports passed on in the thread of
// the controller. Whether a run is active is this object's to tell.
//
// Signals of one run, in order: message() and progress() as the task sends
// them, then, once its thread has ended, exactly one of finished(),
// cancelled() or failed(). isRunning() is false from the moment the end is
// known, so a receiver of the end may start the next run. The thread is a
// child of the controller and is deleted later, once its end has been
// passed on.
class RunController final : public QObject
{
    Q_OBJECT

public:
    explicit RunController(QObject* parent = nullptr);
    // Cancels a run that is still active and waits for its thread; reports
    // nothing of it any more.
    ~RunController() override;

    // Starts segmenting input into output (of the same size; output's
    // buffer seeds the labels and receives the result) with parameters,
    // both images holding the pages of stack (an image by default). False,
    // and nothing started, while a run is active.
    bool start(const QSharedPointer<NorvImage>& input, const QSharedPointer<NorvImage>& output,
               const SegmentationParameters& parameters, const StackRun& stack = StackRun());
    bool isRunning() const { return m_Thread != nullptr; }

    // The parameters and the stack of the current run, or of the last one.
    SegmentationParameters parameters() const { return m_Parameters; }
    const StackRun& stack() const { return m_Stack; }
    // What the last stack that finished found; empty for any other run.
    const StackReport& stackReport() const { return m_StackReport; }
    // The output image of the active run, and of the run whose end is
    // being passed on; null otherwise, so that no image outlives its run
    // here.
    QSharedPointer<NorvImage> output() const { return m_Output; }
    // How long the last run took until its thread ended, in milliseconds;
    // the time so far while it is active.
    qint64 elapsedMilliseconds() const;

public slots:
    // Asks the active run to stop, through an atomic flag that the kernel
    // reads at least once per row: safe from any thread at any moment, and
    // meant for a direct call, since the task's own thread is busy in the
    // run. Nothing when no run is active. The run then ends with
    // cancelled(), unless it was already finishing.
    void cancel();
    // Cancels the active run, waits for its thread and passes on all it
    // reported, its end included, before it returns: afterwards no report
    // of the run is left to arrive. Nothing when no run is active.
    void stop();

signals:
    void message(const QString& text);
    // Percent of the run, 0 to 100.
    void progress(int percent);
    // The run of page (from 0) of a stack of pages pages, page by page,
    // begins.
    void pageStarted(int page, int pages);
    // The run finished: output holds the label image, outcome the class
    // model.
    void finished(const SegmentationOutcome& outcome);
    // The run was cancelled: output holds what it held before.
    void cancelled();
    // The run could not be made (images, parameters or memory): output is
    // untouched; reason is for the user.
    void failed(const QString& reason);

private slots:
    void receiveCanceled();
    void receiveFailure(const QString& reason);
    void receiveClassModel(const QList<double>& means, const QList<double>& variances);
    void receiveStackReport(const StackReport& report);
    void receiveThreadFinished();

private:
    ZoZerThread* m_Thread = nullptr;
    SegmentationParameters m_Parameters;
    StackRun m_Stack;
    StackReport m_StackReport;
    QSharedPointer<NorvImage> m_Output;
    QElapsedTimer m_Clock;
    qint64 m_Elapsed = 0;
    // How the active run ended, as its task told before the thread's end.
    bool m_Canceled = false;
    QString m_Failure;
    SegmentationOutcome m_Outcome;
};
