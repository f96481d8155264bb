/*
 * Runs a batch on a background thread and brings its news back to the thread of the BatchRun
 * object. start() checks the request, resets the state and launches runBatch(), whose observer,
 * the Relay, posts each event to the object's queue. The results, the summary and the running flag
 * are touched only by code meant for the object's own thread, so they need no lock; the two
 * atomics are what the threads share directly. runBatch() posts finish() after the batch has run,
 * so it arrives behind the events posted before it.
 */
#include "app/BatchRun.h"

#include "batch/BatchObserver.h"
#include "batch/SameFileCheck.h"
#include "batch/SegmentationBatch.h"
#include "batch/ThreadShare.h"

#include <QCoreApplication>
#include <QEvent>

#include <utility>

// Hands what the batch's threads tell to the BatchRun's thread, queued. A
// file's progress goes only when its percent changes: a sweep of a small
// image takes microseconds, and the window needs no more than it can show.
class BatchRun::Relay final : public BatchObserver
{
public:
    // No progress gives -1, so the first report of each entry gets through.
    Relay(BatchRun* run, qsizetype entries) : m_Run(run), m_Shown(std::size_t(entries), -1) { }

    void fileStarted(qsizetype index, const BatchPlan::Entry&) override
    {
        post([run = m_Run, index] { emit run->fileStarted(int(index)); });
    }

    void fileProgress(qsizetype index, const BatchPlan::Entry&,
                      const SegmentationJob::Progress& state) override
    {
        // Each entry is run by one thread, so its slot is that thread's.
        const int shown = (state.position * 1000 + state.percent) * 2 + int(state.choosing);
        // The key packs three values: position 2 at 40 percent gives (2000 + 40) * 2 = 4080, or
        // 4081 while choosing. A percent stays below 1000, so it cannot run into the position.
        int& last = m_Shown[std::size_t(index)];
        if (shown == last)
            return;
        last = shown;
        post([run = m_Run, index, state] {
            emit run->fileProgress(int(index), state.page, state.position, state.count,
                                   state.percent, state.choosing);
        });
    }

    void fileFinished(qsizetype index, const BatchPlan::Entry&,
                      const SegmentationJob::Result& result, double seconds) override
    {
        post([run = m_Run, index, result, seconds] {
            // Stored before the signal goes out, so that a slot can already call result(index). It
            // happens in the posted call because neighbouring flags of a vector<bool> share
            // memory, which several threads must not write at once.
            run->m_Results[std::size_t(index)] = result;
            run->m_Finished[std::size_t(index)] = true;
            emit run->fileFinished(int(index), seconds);
        });
    }

    void reportFailed(const QString& reason) override
    {
        post([run = m_Run, reason] { emit run->reportFailed(reason); });
    }

private:
    template <typename Call> void post(Call call)
    {
        QMetaObject::invokeMethod(m_Run, std::move(call), Qt::QueuedConnection);
    }

    BatchRun* const m_Run;
    std::vector<int> m_Shown;
};

BatchRun::BatchRun(QObject* parent) : QObject(parent)
{
}

// Reports nothing any more: whoever listens may be going too.
BatchRun::~BatchRun()
{
    m_Cancel.store(true);
    if (m_Thread.joinable())
        m_Thread.join();
}

bool BatchRun::start(const BatchRequest& request, QString* problem)
{
    if (m_Running) {
        *problem = tr("A batch is running");
        return false;
    }
    // Held locally until every check has passed, so that a refused start leaves the plan and
    // results of the last batch in place.
    auto batch = std::make_unique<SegmentationBatch>(request);
    *problem = batch->clash(SameFileCheck::Naming::window());
    if (!problem->isEmpty())
        return false;
    QString file;
    QString reason;
    if (!batch->prepareDestinations(&file, &reason)) {
        *problem = QStringLiteral("%1: %2").arg(file, reason);
        return false;
    }
    m_Batch = std::move(batch);
    const qsizetype entries = m_Batch->plan().size();
    m_Relay = std::make_unique<Relay>(this, entries);
    // Sized before the thread starts, as the posted calls index these without a check.
    m_Results.assign(std::size_t(entries), SegmentationJob::Result());
    m_Finished.assign(std::size_t(entries), false);
    m_Summary = Summary();
    m_Cancel.store(false);
    m_Running = true;
    m_Clock.start();
    m_Thread = std::thread([this] { runBatch(); });
    return true;
}

const BatchRequest& BatchRun::request() const
{
    static const BatchRequest none;
    return m_Batch ? m_Batch->request() : none;
}

const QList<BatchPlan::Entry>& BatchRun::plan() const
{
    static const QList<BatchPlan::Entry> none;
    return m_Batch ? m_Batch->plan() : none;
}

const SegmentationJob::Result* BatchRun::result(int index) const
{
    if (index < 0 || std::size_t(index) >= m_Finished.size() || !m_Finished[std::size_t(index)])
        return nullptr;
    return &m_Results[std::size_t(index)];
}

void BatchRun::setOtherRunActive(bool active)
{
    // start() does not reset this, so a value set before a batch begins holds for it too.
    m_OtherRuns.store(active ? 1 : 0);
}

int BatchRun::threadsForOtherRun() const
{
    // The batch's running jobs and the new run count alike: with three jobs under way the share is
    // that of four runs.
    return m_Running ? ThreadShare::threadsPerRun(0, m_Batch->runningJobs() + 1) : 0;
}

void BatchRun::cancel()
{
    m_Cancel.store(true);
}

void BatchRun::stop()
{
    if (!m_Running)
        return;
    cancel();
    // Joined before the queue is emptied, so that nothing can be posted after it. Delivering the
    // events runs finish(), which then finds the thread already joined.
    if (m_Thread.joinable())
        m_Thread.join();
    // What the threads posted, their end last, arrives before this returns.
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}

void BatchRun::runBatch()
{
    const BatchRunner::Totals totals = m_Batch->run(*m_Relay, &m_Cancel, &m_OtherRuns);
    // Also after a cancel: the report then lists every file that finished.
    QString reportError;
    const bool reported = m_Batch->finishReport(&reportError);
    QMetaObject::invokeMethod(
        this, [this, totals, reported, reportError] { finish(totals, reported, reportError); },
        Qt::QueuedConnection);
}

void BatchRun::finish(const BatchRunner::Totals& totals, bool reported, const QString& reportError)
{
    // Posting this call was the last step of runBatch(), so the wait is short. Without the join,
    // the next start() would assign to a thread that is still joinable, which ends the program.
    if (m_Thread.joinable())
        m_Thread.join();
    m_Summary.totals = totals;
    m_Summary.seconds = double(m_Clock.elapsed()) / 1000.0;
    m_Summary.cancelled = m_Cancel.load();
    m_Summary.reported = reported;
    m_Summary.reportError = reportError;
    // Cleared before ended() goes out, so that a slot connected to it may start the next batch.
    m_Running = false;
    emit ended();
}
