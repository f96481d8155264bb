#include "engine/ParameterSuggestion.h"

#include "image/NorvImage.h"

#include <QThread>

#include <new>

ParameterSuggestion::ParameterSuggestion(QObject* parent) : QObject(parent)
{
    connect(this, &ParameterSuggestion::workerProgress, this, &ParameterSuggestion::receiveProgress,
            Qt::QueuedConnection);
}

// A QThread destroyed while it runs aborts the process. What the choice
// would still report goes with this object: its receivers may be going away
// already.
ParameterSuggestion::~ParameterSuggestion()
{
    if (!m_Thread)
        return;
    m_Cancel.store(true);
    joinWorker();
    delete m_Thread;
}

bool ParameterSuggestion::start(const NorvImage& input, const SegmentationParameters& parameters)
{
    if (m_Thread || input.getTotalPixels() <= 0 || !input.getImageBuffer())
        return false;
    // A copy: the document may map its input again while the choice runs.
    const unsigned char* pixels = input.getImageBuffer();
    m_Pixels.assign(pixels, pixels + input.getTotalPixels());
    m_Width = input.getImagePixelWidth();
    m_Height = input.getImagePixelHeight();
    m_Parameters = parameters;
    m_Cancel.store(false);
    m_Failure.clear();
    m_Working = ParameterChoice::Result();
    m_WorkerDone.store(false);

    const int choice = ++m_Choice;
    QThread* thread = QThread::create([this, choice] { choose(choice); });
    m_Thread = thread;
    m_Clock.start();
    // Queued: finished() comes from the worker thread, and the end is told
    // here once it has run to its last line.
    connect(thread, &QThread::finished, this, [this, thread] {
        if (thread == m_Thread)
            end();
    });
    thread->start();
    return true;
}

void ParameterSuggestion::choose(int choice)
{
    ParameterChoice::Callbacks callbacks;
    callbacks.cancel = &m_Cancel;
    callbacks.progress = [this, choice](const ParameterChoice::Progress& state) {
        emit workerProgress(choice, state.percent, state.candidatesDone, state.candidatesPlanned);
    };
    try {
        m_Working = ParameterChoice::choose(m_Pixels.data(), nullptr, m_Width, m_Height,
                                            m_Parameters, callbacks);
    } catch (const std::bad_alloc&) {
        m_Failure = tr("Not enough memory to choose the parameters of this image");
    }
    m_WorkerDone.store(true, std::memory_order_release);
}

void ParameterSuggestion::joinWorker()
{
    m_Thread->wait();
    // QThread's own lock orders the worker's writes before wait() returns,
    // but a thread checker does not see it; this acquire, paired with the
    // worker's last store, says the same in a way every checker sees.
    // It is set already when wait() returns.
    while (!m_WorkerDone.load(std::memory_order_acquire))
        QThread::yieldCurrentThread();
}

void ParameterSuggestion::receiveProgress(int choice, int percent, int candidatesDone,
                                          int candidatesPlanned)
{
    if (m_Thread && choice == m_Choice && !m_Cancel.load())
        emit progress(percent, candidatesDone, candidatesPlanned);
}

void ParameterSuggestion::cancel()
{
    if (m_Thread)
        m_Cancel.store(true);
}

void ParameterSuggestion::stop()
{
    if (!m_Thread)
        return;
    m_Cancel.store(true);
    end();
}

void ParameterSuggestion::end()
{
    QThread* thread = m_Thread;
    joinWorker();
    m_Elapsed = m_Clock.elapsed();
    m_Thread = nullptr;
    thread->deleteLater();
    const ParameterChoice::Result& outcome = m_Working;
    if (m_Cancel.load() || outcome.outcome.cancelled()) {
        emit cancelled();
        return;
    }
    if (!m_Failure.isEmpty()) {
        emit failed(m_Failure);
        return;
    }
    if (!outcome.finished() || !outcome.chosen()) {
        emit failed(outcome.outcome.message.empty()
                        ? tr("The parameters could not be chosen from this image")
                        : QString::fromStdString(outcome.outcome.message));
        return;
    }
    m_Result = outcome;
    emit finished();
}
