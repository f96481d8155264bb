/*
 * Connects the segmentation kernel to Qt: the settings and images held by the task go in, and
 * progress and the result come out as signals. run() validates the images, lets execute() pass
 * their buffers to the kernel's complete run, and turns the outcome into signals. mpm() is a
 * separate way in for a caller that keeps its own tables; it copies the model and labels into the
 * kernel's structures, samples, and copies labels and marginals back. Both routes report through
 * reportSweep() and share TotalIterations and CurrentIteration, which startProgress() must set
 * before the first sweep.
 */
#include "engine/ZoZerTask.h"

#include "kernel/ClassModel.h"
#include "kernel/GaussianLikelihood.h"
#include "kernel/MpmSampler.h"
#include "kernel/MpmWorkspace.h"
#include "kernel/SegmentationKernel.h"
#include "kernel/WorkerTeam.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <type_traits>

ZoZerTask::ZoZerTask(QObject* parent) : QObject(parent)
{
}

ZoZerTask::~ZoZerTask() = default;

void ZoZerTask::startProgress()
{
    TotalIterations = MpmIterations * EmIterations;
    CurrentIteration = 0;
}

void ZoZerTask::reportSweep(const SweepProgress& progress)
{
    // Stored before the signal goes out, so that a directly connected receiver calling
    // getCurrentIteration() reads the sweep being reported.
    CurrentIteration = progress.currentIteration;
    emit sendTaskProgress(progress.percent);
}

template <typename TInput, typename TOutput>
SegmentationOutcome ZoZerTask::execute(TInput* input, TOutput* output)
{
    static_assert(std::is_same_v<TInput, unsigned char> && std::is_same_v<TOutput, unsigned char>,
                  "the segmentation runs on 8-bit buffers only");
    startProgress();

    SegmentationCallbacks callbacks;
    // The kernel gets the address of the flag, not its value, so a cancelTask() during the run can
    // be noticed.
    callbacks.cancel = &Canceled;
    callbacks.progress = [this](const SweepProgress& progress) { reportSweep(progress); };
    // Without an input image the size becomes 0 x 0, which the kernel refuses with its no-input
    // message.
    const int width = InputImage ? InputImage->getImagePixelWidth() : 0;
    const int height = InputImage ? InputImage->getImagePixelHeight() : 0;
    return SegmentationKernel::segment(input, output, width, height, parameters(), callbacks);
}

template <typename TInput, typename TOutput>
void ZoZerTask::mpm(TInput* input, TOutput* labels, double** marginals, double** likelihoods,
                    double beta, double* gamma, double* means, double* variances,
                    unsigned long width, unsigned long height, Random& random)
{
    static_assert(std::is_same_v<TInput, unsigned char> && std::is_same_v<TOutput, unsigned char>,
                  "the segmentation runs on 8-bit buffers only");
    const int classes = NumberOfClasses;
    const int sweeps = MpmIterations;
    if (classes < 1 || classes > SegmentationParameters::MaximumClasses || sweeps < 0)
        return;
    const std::size_t count = std::size_t(classes);
    const std::size_t pixels = std::size_t(width) * std::size_t(height);

    // The kernel's own tables, taken before anything of the caller's is
    // written, so that std::bad_alloc leaves it all as it was.
    ClassModel model;
    model.means.assign(means, means + count);
    model.variances.assign(variances, variances + count);
    model.gamma.assign(gamma, gamma + count);
    std::unique_ptr<MpmWorkspace> tables;
    std::unique_ptr<WorkerTeam> team;
    if (pixels > 0) {
        tables = std::make_unique<MpmWorkspace>(classes, width, height, sweeps);
        const unsigned long members = static_cast<unsigned long>(WorkerTeam::sizeFor(Threads));
        // The team has no more members than the image has rows: 8 members wanted for 3 rows become
        // 3. Height is at least 1 here because pixels is not 0.
        team = std::make_unique<WorkerTeam>(int(std::min(members, height)));
    }

    // The sweeps never read this table: the kernel forms the same values per
    // gray level inside its exponents. It is filled for callers that go on
    // to use it.
    for (std::size_t l = 0; l < count; ++l) {
        // With mean 100 and variance 1, gray value 102 gives 2 x 2 / -2 - 0.919, about -2.919.
        const GaussianLikelihood density(means[l], variances[l]);
        for (std::size_t i = 0; i < pixels; ++i)
            likelihoods[l][i] = density.at(double(input[i]));
    }

    if (!tables) {
        // No pixel to visit (the kernel's sweeps need one): the sweeps are
        // empty but still counted.
        for (int s = 0; s < sweeps; ++s) {
            // reportSweep() stores this number in CurrentIteration, which is what moves the next
            // pass on by one.
            const int current = CurrentIteration + 1;
            reportSweep(
                {current, TotalIterations, SweepProgress::percentOf(current, TotalIterations)});
        }
        return;
    }

    SegmentationKernel::SamplerRequest request;
    request.input = input;
    request.width = width;
    request.height = height;
    request.sweeps = sweeps;
    request.beta = beta;
    // Counting resumes where the previous call stopped: after a first call of 5 sweeps out of 25,
    // the second starts from 5.
    SegmentationKernel::SweepCounter counter{CurrentIteration, TotalIterations};
    SegmentationCallbacks callbacks;
    callbacks.progress = [this](const SweepProgress& progress) { reportSweep(progress); };

    // The sweeps work on the workspace's own labels, so the caller's are copied in before and out
    // after.
    tables->labels().copyFrom(labels);
    // The result can be ignored: callbacks is given no cancel flag, so there is no request to stop
    // on.
    SegmentationKernel::sampleMarginals(request, model, *tables, random, counter, callbacks, *team);
    tables->labels().copyTo(labels);
    CurrentIteration = counter.current;
    for (std::size_t l = 0; l < count; ++l)
        for (std::size_t i = 0; i < pixels; ++i)
            marginals[l][i] = tables->marginal(int(l), i);
}

template SegmentationOutcome ZoZerTask::execute<unsigned char, unsigned char>(unsigned char*,
                                                                              unsigned char*);
template void ZoZerTask::mpm<unsigned char, unsigned char>(unsigned char*, unsigned char*, double**,
                                                           double**, double, double*, double*,
                                                           double*, unsigned long, unsigned long,
                                                           Random&);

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
    // The kernel is told only the input's size and writes that many bytes to the output, so the
    // sizes must match. Each side is compared: 4 x 3 against 3 x 4 is refused although both have
    // 12 pixels.
    if (InputImage->getImagePixelWidth() != OutputImage->getImagePixelWidth()
        || InputImage->getImagePixelHeight() != OutputImage->getImagePixelHeight())
        return QStringLiteral("The input image and the segmented image differ in size");
    // The class count and the iteration numbers are left to the kernel's own check; an empty
    // result means the run may start.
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
        // The kernel turns failures of its own tables into a failed outcome; this handler covers
        // allocations around it, such as those for the signals' strings and lists.
        reportFailure(QString::fromLatin1(SegmentationKernel::OutOfMemoryMessage));
    }
    emit sendTaskFinished();
}
