#include "engine/RegionCensusRunner.h"

#include "report/ConnectedRegions.h"
#include "report/LabelVolume.h"

#include <QThread>

#include <atomic>
#include <new>
#include <vector>

// What the worker thread reads and writes. The thread alone touches it
// while it runs; the runner reads it once the thread has ended.
struct RegionCensusRunner::Job
{
    std::vector<unsigned char> gray;
    int width = 0;
    int height = 0;
    int classes = 0;
    std::atomic<bool> cancel{false};
    RegionCensus census;
    bool outOfMemory = false;

    void run()
    {
        ConnectedRegions::Options options;
        options.cancel = &cancel;
        try {
            census = ConnectedRegions::census(
                LabelVolume::ofGray(gray.data(), width, height, 1, classes), options);
        } catch (const std::bad_alloc&) {
            outOfMemory = true;
        }
    }
};

namespace {

QString outOfMemoryText()
{
    return RegionCensusRunner::tr("not enough memory to count the regions");
}

} // namespace

RegionCensusRunner::RegionCensusRunner(QObject* parent) : QObject(parent)
{
}

RegionCensusRunner::~RegionCensusRunner()
{
    stop();
}

void RegionCensusRunner::start(const unsigned char* gray, int width, int height, int classes)
{
    stop();
    auto job = std::make_shared<Job>();
    try {
        job->gray.assign(gray, gray + qsizetype(width) * height);
    } catch (const std::bad_alloc&) {
        emit failed(outOfMemoryText());
        return;
    }
    job->width = width;
    job->height = height;
    job->classes = classes;
    m_Job = job;
    m_Thread = QThread::create([job] { job->run(); });
    // Queued: finished() comes from the worker thread as it ends.
    connect(m_Thread, &QThread::finished, this, [this, job] { finish(job); });
    m_Thread->start();
}

void RegionCensusRunner::stop()
{
    if (!m_Thread)
        return;
    m_Job->cancel.store(true, std::memory_order_relaxed);
    m_Thread->wait();
    // The finished() it may have queued finds another job, or none.
    delete m_Thread;
    m_Thread = nullptr;
    m_Job.reset();
}

void RegionCensusRunner::finish(const std::shared_ptr<Job>& job)
{
    if (job != m_Job)
        return;
    m_Thread->wait();
    delete m_Thread;
    m_Thread = nullptr;
    m_Job.reset();
    if (job->outOfMemory)
        emit failed(outOfMemoryText());
    else if (job->census.complete)
        emit counted(job->census);
}
