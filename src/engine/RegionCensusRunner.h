#pragma once

#include "report/RegionCensus.h"

#include <QObject>
#include <QString>

#include <memory>

class QThread;

// Counts the connected regions of each class of a segmented page
// (ConnectedRegions) on a worker thread of its own, for the window, so
// that a large page never holds up the GUI thread. One census at a time,
// of a copy of the labels, so that the segmentation may change while it
// runs. Cancelling is a store to an atomic flag, which the census reads
// between rows; a census that is cancelled reports nothing.
//
// The end of a census comes as exactly one of counted() or failed(), in
// the runner's thread, once the worker thread has ended.
class RegionCensusRunner final : public QObject
{
    Q_OBJECT

public:
    explicit RegionCensusRunner(QObject* parent = nullptr);
    // Cancels a census under way and waits for its thread.
    ~RegionCensusRunner() override;

    // Starts counting the regions of width x height gray values of a
    // segmentation of classes classes (LabelVolume::ofGray: a value that
    // is no class's gray value belongs to no region), copied here first.
    // A census under way is cancelled and waited for first.
    void start(const unsigned char* gray, int width, int height, int classes);
    // Cancels the census under way and waits for its thread; nothing of it
    // is reported. Nothing when none is under way.
    void stop();
    bool isRunning() const { return m_Thread != nullptr; }

signals:
    void counted(const RegionCensus& census);
    // Why the regions could not be counted ("not enough memory").
    void failed(const QString& reason);

private:
    struct Job;
    // Reports the end of job, unless it is no longer the census under way.
    void finish(const std::shared_ptr<Job>& job);

    std::shared_ptr<Job> m_Job;
    QThread* m_Thread = nullptr;
};
