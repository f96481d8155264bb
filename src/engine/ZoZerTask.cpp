#include "engine/ZoZerTask.h"

#include "kernel/MpmSampler.h"
#include "kernel/SegmentationKernel.h"

#include <algorithm>
#include <new>
#include <type_traits>

ZoZerTask::ZoZerTask(QObject* parent) : QObject(parent)
{
}

ZoZerTask::~ZoZerTask() = default;

template <typename TInput, typename TOutput>
SegmentationOutcome ZoZerTask::execute(TInput* input, TOutput* output)
{
    static_assert(std::is_same_v<TInput, unsigned char> && std::is_same_v<TOutput, unsigned char>,
                  "the segmentation runs on 8-bit buffers only");
    TotalIterations = MpmIterations * EmIterations;
    CurrentIteration = 0;

    SegmentationCallbacks callbacks;
    callbacks.cancel = &Canceled;
    callbacks.progress = [this](const SweepProgress& progress) {
        CurrentIteration = progress.currentIteration;
        emit sendTaskProgress(progress.percent);
    };
    const int width = InputImage ? InputImage->getImagePixelWidth() : 0;
    const int height = InputImage ? InputImage->getImagePixelHeight() : 0;
    return SegmentationKernel::segment(input, output, width, height, parameters(), callbacks);
}

template <typename TInput, typename TOutput>
bool ZoZerTask::mpm(const TInput* input, TOutput* labels, MpmWorkspace& tables, double beta,
                    const ClassModel& model, unsigned long width, unsigned long height,
                    Random& random)
{
    static_assert(std::is_same_v<TInput, unsigned char> && std::is_same_v<TOutput, unsigned char>,
                  "the segmentation runs on 8-bit buffers only");
    SegmentationKernel::SamplerRequest request;
    request.input = input;
    request.width = width;
    request.height = height;
    request.sweeps = MpmIterations;
    request.beta = beta;

    SegmentationKernel::SweepCounter counter{CurrentIteration, TotalIterations};
    SegmentationCallbacks callbacks;
    callbacks.cancel = &Canceled;
    callbacks.progress = [this](const SweepProgress& progress) {
        emit sendTaskProgress(progress.percent);
    };
    const unsigned long members = std::min(static_cast<unsigned long>(WorkerTeam::sizeFor(Threads)),
                                           std::max(height, 1ul));
    WorkerTeam team{int(members)};
    tables.labels().copyFrom(labels);
    const bool completed = SegmentationKernel::sampleMarginals(request, model, tables, random,
                                                               counter, callbacks, team);
    tables.labels().copyTo(labels);
    CurrentIteration = counter.current;
    return completed;
}

template SegmentationOutcome ZoZerTask::execute<unsigned char, unsigned char>(unsigned char*,
                                                                              unsigned char*);
template bool ZoZerTask::mpm<unsigned char, unsigned char>(const unsigned char*, unsigned char*,
                                                           MpmWorkspace&, double, const ClassModel&,
                                                           unsigned long, unsigned long, Random&);

SegmentationParameters ZoZerTask::parameters() const
{
    SegmentationParameters p;
    p.beta = Beta;
    p.gamma = Gamma;
    p.emIterations = EmIterations;
    p.mpmIterations = MpmIterations;
    p.numberOfClasses = NumberOfClasses;
    p.threads = Threads;
    return p;
}

QString ZoZerTask::checkImages() const
{
    if (!InputImage || !InputImage->getImageBuffer())
        return QString::fromLatin1(SegmentationKernel::NoInputMessage);
    if (!OutputImage || !OutputImage->getImageBuffer())
        return QString::fromLatin1(SegmentationKernel::NoOutputMessage);
    if (InputImage->getImagePixelWidth() != OutputImage->getImagePixelWidth()
        || InputImage->getImagePixelHeight() != OutputImage->getImagePixelHeight())
        return QStringLiteral("The input image and the segmented image differ in size");
    return QString::fromStdString(SegmentationKernel::checkRequest(
        InputImage->getImageBuffer(), OutputImage->getImageBuffer(),
        InputImage->getImagePixelWidth(), InputImage->getImagePixelHeight(), parameters()));
}

void ZoZerTask::reportFailure(const QString& message)
{
    emit sendTaskMessage(message);
    emit sendTaskFailed(message);
}

void ZoZerTask::run()
{
    // Whatever happens, the run ends with sendTaskFinished(): the thread's
    // event loop quits on it. An exception must not leave this worker
    // thread, or it would end the process and lose the user's work.
    try {
        const QString problem = checkImages();
        if (!problem.isEmpty()) {
            reportFailure(problem);
        } else {
            emit sendTaskMessage(QStringLiteral("Starting Segmentation"));
            emit sendTaskProgress(0);
            const SegmentationOutcome outcome = execute<unsigned char, unsigned char>(
                InputImage->getImageBuffer(), OutputImage->getImageBuffer());
            if (outcome.cancelled())
                emit sendTaskCanceled();
            else if (outcome.failed())
                reportFailure(QString::fromStdString(outcome.message));
            else
                emit sendClassModel(QList<double>(outcome.means.begin(), outcome.means.end()),
                                    QList<double>(outcome.variances.begin(),
                                                  outcome.variances.end()));
        }
    } catch (const std::bad_alloc&) {
        reportFailure(QString::fromLatin1(SegmentationKernel::OutOfMemoryMessage));
    }
    emit sendTaskFinished();
}
