#pragma once

#include "batch/BatchPlan.h"
#include "batch/BatchRequest.h"
#include "batch/BatchRunner.h"
#include "batch/SegmentationJob.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QString>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

class SegmentationBatch;

// One batch of the window at a time (SegmentationBatch, as varnix-segment
// runs it), on threads of its own beside the window's run controller, and
// what it tells passed on in the thread of this object. Whatever the batch
// does, the window's event loop goes on.
//
// Signals of one batch, in order: fileStarted(), fileProgress() and
// fileFinished() as its files go, reportFailed() when a rewrite of the
// report fails, then, once its thread has ended, ended(). isRunning() is
// false from the moment ended() is sent.
class BatchRun final : public QObject
{
    Q_OBJECT

public:
    // How the last batch ended, once ended() has been sent.
    struct Summary
    {
        BatchRunner::Totals totals;
        double seconds = 0.0;
        bool cancelled = false;
        // The last write of the report; true when there is none.
        bool reported = true;
        QString reportError;
    };

    explicit BatchRun(QObject* parent = nullptr);
    // Stops a batch that is still running and waits for its threads.
    ~BatchRun() override;

    // Plans request, checks it and starts it, files called as the window
    // calls them. False, with why (naming the file at fault) and nothing
    // started, while a batch runs, when two of its files are one, or when a
    // destination cannot be written.
    bool start(const BatchRequest& request, QString* problem);
    bool isRunning() const { return m_Running; }

    // The request and the plan of the running or last batch; empty before
    // the first.
    const BatchRequest& request() const;
    const QList<BatchPlan::Entry>& plan() const;
    // The result of entry index once fileFinished(index) has been sent;
    // null before.
    const SegmentationJob::Result* result(int index) const;
    const Summary& summary() const { return m_Summary; }

    // Whether a run outside the batch (the window's own) is using the cores
    // now; the files of the batch that start later leave it its share.
    void setOtherRunActive(bool active);
    // The threads for such a run started now: its share of the cores while
    // a batch runs (ThreadShare), 0 (every core) otherwise.
    int threadsForOtherRun() const;

public slots:
    // Asks the batch to stop: no file is started any more and the runs
    // under way stop within a sweep, leaving nothing behind; the files done
    // stay and the report lists them. Through an atomic flag, safe at any
    // moment; the batch then ends with ended(). Nothing when none runs.
    void cancel();
    // Cancels, waits for the batch's threads and passes on all it told,
    // ended() included, before it returns. Nothing when none runs.
    void stop();

signals:
    void fileStarted(int index);
    // Where the file's run stands, choosing while the page's parameters
    // are being chosen; sent when its percent changes.
    void fileProgress(int index, int page, int position, int count, int percent, bool choosing);
    void fileFinished(int index, double seconds);
    void reportFailed(const QString& reason);
    void ended();

private:
    class Relay;

    void runBatch();
    // In this object's thread, after the batch's thread has returned.
    void finish(const BatchRunner::Totals& totals, bool reported, const QString& reportError);

    std::unique_ptr<SegmentationBatch> m_Batch;
    std::unique_ptr<Relay> m_Relay;
    std::thread m_Thread;
    std::atomic<bool> m_Cancel{false};
    std::atomic<int> m_OtherRuns{0};
    bool m_Running = false;
    std::vector<SegmentationJob::Result> m_Results;
    std::vector<bool> m_Finished;
    QElapsedTimer m_Clock;
    Summary m_Summary;
};
