#pragma once

#include "engine/StackReport.h"
#include "engine/StackRun.h"
#include "image/NorvImage.h"
#include "kernel/Random.h"
#include "kernel/SegmentationOutcome.h"
#include "kernel/SegmentationParameters.h"
#include "kernel/SweepProgress.h"

#include <QList>
#include <QObject>
#include <QRunnable>
#include <QSharedPointer>
#include <QString>

#include <atomic>

// One segmentation run: its parameters, its two images, its progress
// counters and the signals through which it reports. Created fresh for every
// run, given to a ZoZerThread and moved to it; never given to a thread pool.
//
// Signals of one run, in order, all emitted from the thread that runs run():
//   - when the images or the parameters cannot be run: one
//     sendTaskMessage(reason), sendTaskFailed(reason), sendTaskFinished();
//     nothing is computed or written;
//   - otherwise sendTaskMessage("Starting Segmentation"), sendTaskProgress(0)
//     and one sendTaskProgress per MPM sweep (EmIterations x MpmIterations in
//     all, the value 100 when the last sweep begins), then
//       - on success: sendTaskFinished();
//       - when cancelled: sendTaskCanceled(), sendTaskFinished(); the output
//         buffer holds exactly what it held before the run;
//       - when a table cannot be allocated: sendTaskMessage("Not enough
//         memory to segment this image"), sendTaskFailed(same text),
//         sendTaskFinished(); the output buffer is untouched.
// sendTaskCanceled() and sendTaskFailed() always come before
// sendTaskFinished(), so a receiver connected to them (queued) learns how
// the run ended before the thread's finished() arrives.
//
// A stack (setStack()) runs through StackExecution: the progress is over
// the whole stack, sendPageStarted() comes as each page's run begins (page
// by page), a failure of one page is told with its "page k: ", and a
// finished run sends sendStackReport() before sendTaskFinished(). A
// cancelled or failed stack leaves the pages before the one it stopped at
// segmented in the output image, which is therefore a buffer of the run's
// own.
class ZoZerTask : public QObject, public QRunnable
{
    Q_OBJECT

public:
    explicit ZoZerTask(QObject* parent = nullptr);
    ~ZoZerTask() override;

    // The setters store their value; run() refuses one outside
    // ParameterTable's range with the table's message.
    void setBeta(float beta) { Beta = beta; }
    void setGamma(float gamma) { Gamma = gamma; }
    void setEmIterations(int iterations) { EmIterations = iterations; }
    void setMpmIterations(int iterations) { MpmIterations = iterations; }
    void setNumberOfClasses(int classes) { NumberOfClasses = classes; }
    // Threads that share the computation; 0 (the default) takes every core.
    // The result is the same for every value.
    void setThreads(int threads) { Threads = threads; }
    void setInputImage(QSharedPointer<NorvImage> image) { InputImage = image; }
    void setOutputImage(QSharedPointer<NorvImage> image) { OutputImage = image; }
    // The pages both images hold and how they are run; an image of one
    // page (the default) runs as ever.
    void setStack(const StackRun& stack) { Stack = stack; }

    bool isCanceled() const { return Canceled.load(); }
    int getTotalIterations() const { return TotalIterations; }
    int getCurrentIteration() const { return CurrentIteration; }

    // Segments input into the task's classes, in place in output (both
    // buffers of the task's image size); sets TotalIterations and
    // CurrentIteration and emits sendTaskProgress once per sweep. Only the
    // unsigned char instance exists.
    template <typename TInput, typename TOutput>
    SegmentationOutcome execute(TInput* input, TOutput* output);

    // Starts the progress of a run: TotalIterations = EmIterations x
    // MpmIterations, CurrentIteration = 0. execute() does this first; a
    // caller that drives mpm() itself calls it once before the first call.
    void startProgress();

    // The MPM sweeps of one EM iteration on the caller's tables, with L =
    // NumberOfClasses classes and M = MpmIterations sweeps. input and labels
    // hold width x height pixels (i = y x width + x); marginals and
    // likelihoods L arrays of width x height doubles; gamma, means and
    // variances L entries.
    //   - likelihoods[l][i] = (x * x) / s[l] + c[l], x = input[i] - means[l],
    //     with s[l] = variances[l] * -2 and c[l] = -log(sqrt(variances[l]) *
    //     sqrt(2 pi)): the log-density of class l at the pixel's gray value.
    //   - M raster sweeps rewrite labels in place, one draw of random per
    //     pixel and sweep, with smoothing weight beta; a label outside
    //     0 .. L - 1 disagrees with every class. Each sweep begins with
    //     CurrentIteration += 1 and sendTaskProgress(CurrentIteration /
    //     TotalIterations x 100, in single precision, truncated).
    //   - marginals[l][i] = the fraction of the M sweeps in which pixel i
    //     took class l (0 / 0, NaN, with no sweep).
    // Labels, marginals and the generator's state afterwards are bit for bit
    // those of the sweeps of a run. L may be 1 .. 255
    // (SegmentationParameters::MaximumClasses), beyond the classes run()
    // takes; with another class count or a negative M nothing is written
    // and nothing emitted.
    // The sweeps always run to the end: the cancel flag is for run(), and a
    // caller of mpm() checks isCanceled() between calls. Throws
    // std::bad_alloc, before anything is written, when the sampler's own
    // tables cannot be allocated. Only the unsigned char instance exists;
    // run() does not use it.
    template <typename TInput, typename TOutput>
    void mpm(TInput* input, TOutput* labels, double** marginals, double** likelihoods, double beta,
             double* gamma, double* means, double* variances, unsigned long width,
             unsigned long height, Random& random);

public slots:
    // Asks the running task to stop. Safe from any thread; connect it with
    // Qt::DirectConnection, since the task's own thread is busy in run().
    void cancelTask() { Canceled.store(true); }
    // The whole run, signals as described above.
    void run() override;

signals:
    void sendTaskMessage(const QString& message);
    void sendTaskProgress(int value);
    void sendTaskFinished();
    // The run was cancelled; sendTaskFinished() follows.
    void sendTaskCanceled();
    // The run failed with message (also sent as sendTaskMessage);
    // sendTaskFinished() follows.
    void sendTaskFailed(const QString& message);
    // A finished run's class model: the means and variances after the last
    // EM update, one per class; sendTaskFinished() follows.
    void sendClassModel(const QList<double>& means, const QList<double>& variances);
    // The run of page (from 0) of a stack of pages pages begins.
    void sendPageStarted(int page, int pages);
    // A finished stack's models and report rows; sendTaskFinished() follows.
    void sendStackReport(const StackReport& report);

private:
    SegmentationParameters parameters() const;
    void reportSweep(const SweepProgress& progress);
    QString checkImages() const;
    void reportFailure(const QString& message);
    // The run of an image, and of a stack; both emit how it ended.
    void runImage();
    void runStack();

    QSharedPointer<NorvImage> InputImage;
    QSharedPointer<NorvImage> OutputImage;
    std::atomic<bool> Canceled{false};
    // The parameters start at ParameterTable's defaults, but for the number
    // of classes, which a run must be given.
    float Beta;
    float Gamma;
    int EmIterations;
    int MpmIterations;
    int NumberOfClasses = 0;
    int Threads;
    StackRun Stack;
    int TotalIterations = 0;
    int CurrentIteration = 0;
};
