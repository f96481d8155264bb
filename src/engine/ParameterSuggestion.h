#pragma once

#include "kernel/ParameterChoice.h"
#include "kernel/SegmentationParameters.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include <atomic>
#include <vector>

class NorvImage;
class QThread;

// Chooses run parameters from an image (ParameterChoice::choose) on a
// worker thread of its own, for the window's Suggest: one choice at a time,
// what it reports passed on in the thread of this object.
//
// Signals of one choice, in order: progress() as the candidates finish,
// then, once the worker thread has ended, exactly one of finished(),
// cancelled() or failed(). isRunning() is false from the moment the end is
// known. A choice whose cancel was asked ends with cancelled() even when
// its candidates had all run: whoever cancelled does not want its values.
class ParameterSuggestion final : public QObject
{
    Q_OBJECT

public:
    explicit ParameterSuggestion(QObject* parent = nullptr);
    // Cancels a choice still running and waits for its thread; reports
    // nothing of it any more.
    ~ParameterSuggestion() override;

    // Starts choosing the parameters that parameters marks as automatic
    // (ParameterTable::setAutomatic) for a copy of input's gray values,
    // starting each candidate from a gray copy of the image, the others as
    // given. False, and nothing started, while a choice runs or when input
    // holds no pixels.
    bool start(const NorvImage& input, const SegmentationParameters& parameters);
    bool isRunning() const { return m_Thread != nullptr; }

    // The last choice that ended with finished(): the chosen parameters,
    // the candidates and their criterion; the image's size it ran on.
    const ParameterChoice::Result& result() const { return m_Result; }
    int imageWidth() const { return m_Width; }
    int imageHeight() const { return m_Height; }
    // How long the last choice took until its end was known, in
    // milliseconds; the time so far while one runs.
    qint64 elapsedMilliseconds() const { return m_Thread ? m_Clock.elapsed() : m_Elapsed; }

public slots:
    // Asks the running choice to stop, through an atomic flag that every
    // candidate reads within a sweep; safe from any thread. Nothing when
    // none runs.
    void cancel();
    // Cancels the running choice, waits for its thread and passes on its
    // end (cancelled()) before it returns. Nothing when none runs.
    void stop();

signals:
    // percent of the choice, 0 to 100, and its candidates done of those
    // known so far.
    void progress(int percent, int candidatesDone, int candidatesPlanned);
    // result() holds the chosen values.
    void finished();
    void cancelled();
    // reason is for the user.
    void failed(const QString& reason);

    // For this object alone: the worker's progress of choice number
    // choice, emitted in the worker thread and received queued, so that Qt
    // carries the figures across.
    void workerProgress(int choice, int percent, int candidatesDone, int candidatesPlanned);

private:
    // In this object's thread, queued from the worker's: a report that
    // arrives after its choice's end, or after a cancel, is dropped.
    void receiveProgress(int choice, int percent, int candidatesDone, int candidatesPlanned);
    void end();
    // Waits for the worker thread to end.
    void joinWorker();
    // The worker's whole job, in its thread.
    void choose(int choice);

    QThread* m_Thread = nullptr;
    // The number of the last choice started.
    int m_Choice = 0;
    std::atomic<bool> m_Cancel{false};
    std::vector<unsigned char> m_Pixels;
    int m_Width = 0;
    int m_Height = 0;
    SegmentationParameters m_Parameters;
    // Written by the worker, read here once its thread has ended.
    ParameterChoice::Result m_Working;
    QString m_Failure;
    // Set by the worker last, read by joinWorker().
    std::atomic<bool> m_WorkerDone{false};
    ParameterChoice::Result m_Result;
    QElapsedTimer m_Clock;
    qint64 m_Elapsed = 0;
};
