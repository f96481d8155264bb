/*
 * Runs one segmentation request from start to finish: it checks the images and parameters, hands
 * the buffers to the kernel for a single image or to StackExecution for several pages, and turns
 * the outcome into signals. Kernel progress comes back through reportSweep(), which keeps the
 * counters that the getters read. The cancel flag is shared with the computation by address and is
 * never reset here, so a cancel requested before the start still stands when the sweeps begin.
 * mpm() is a separate entry that runs sweeps on tables supplied by its caller.
 */
#include "engine/ZoZerTask.h"

#include "engine/StackExecution.h"
#include "kernel/SegmentationKernel.h"
#include "kernel/TableSampling.h"

#include <type_traits>

ZoZerTask::ZoZerTask(QObject* parent) : QObject(parent)
{
    const SegmentationParameters defaults;
    Beta = defaults.beta;
    Gamma = defaults.gamma;
    EmIterations = defaults.emIterations;
    MpmIterations = defaults.mpmIterations;
    Threads = defaults.threads;
}

ZoZerTask::~ZoZerTask() = default;

void ZoZerTask::startProgress()
{
    TotalIterations = MpmIterations * EmIterations;
    CurrentIteration = 0;
}

// The counter is stored before the signal goes out, so a directly connected receiver that calls
// getCurrentIteration() sees the sweep being announced.
void ZoZerTask::reportSweep(const SweepProgress& progress)
{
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
    callbacks.cancel = &Canceled;
    callbacks.progress = [this](const SweepProgress& progress) { reportSweep(progress); };
    // run() has already refused a missing input image, but a direct caller of execute() has not
    // been checked; the size then goes to the kernel as 0 x 0 instead of a null pointer being
    // dereferenced.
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
    SegmentationKernel::CallerTables tables;
    tables.input = input;
    tables.labels = labels;
    tables.width = width;
    tables.height = height;
    tables.marginals = marginals;
    tables.likelihoods = likelihoods;
    tables.gamma = gamma;
    tables.means = means;
    tables.variances = variances;
    tables.classes = NumberOfClasses;
    tables.sweeps = MpmIterations;
    tables.threads = Threads;
    // The weight is the caller's argument, not the member Beta, whereas the classes, sweeps and
    // threads above come from the task's own settings.
    tables.beta = beta;
    SegmentationKernel::SweepCount count{CurrentIteration, TotalIterations};
    SegmentationKernel::sampleCallerTables(
        tables, random, count, [this](const SweepProgress& progress) { reportSweep(progress); });
    // Carrying the count over lets successive calls share one progress scale: with 3 EM iterations
    // of 4 sweeps the total is 12, the first call takes the count from 0 to 4 and the second from
    // 4 to 8.
    CurrentIteration = count.current;
}

// The template bodies live in this source file, so other files can link only to the instances
// named here.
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

// Returns an empty string when the run may go ahead. The order matters: both images are known to
// exist before their sizes are read.
QString ZoZerTask::checkImages() const
{
    if (!InputImage || !InputImage->getImageBuffer())
        return QString::fromLatin1(SegmentationKernel::NoInputMessage);
    if (!OutputImage || !OutputImage->getImageBuffer())
        return QString::fromLatin1(SegmentationKernel::NoOutputMessage);
    if (InputImage->getImagePixelWidth() != OutputImage->getImagePixelWidth()
        || InputImage->getImagePixelHeight() != OutputImage->getImagePixelHeight())
        return QStringLiteral("The input image and the segmented image differ in size");
    // Testing for less than 1 first keeps the remainder from dividing by zero. A height of 600
    // passes with 4 pages, while 10 with 3 leaves 1 and is refused.
    if (Stack.pages < 1 || InputImage->getImagePixelHeight() % Stack.pages != 0)
        return QStringLiteral("The images do not hold %1 pages of one size").arg(Stack.pages);
    return QString::fromStdString(SegmentationKernel::checkRequest(
        InputImage->getImageBuffer(), OutputImage->getImageBuffer(),
        InputImage->getImagePixelWidth(), InputImage->getImagePixelHeight(), parameters()));
}

// Leaves sendTaskFinished() to run(), which sends it once for every ending.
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
            if (Stack.isStack())
                runStack();
            else
                runImage();
        }
    } catch (const std::bad_alloc&) {
        reportFailure(QString::fromLatin1(SegmentationKernel::OutOfMemoryMessage));
    }
    // Standing after the try block, this is reached by a refusal, a normal end and a failed
    // allocation alike.
    emit sendTaskFinished();
}

void ZoZerTask::runImage()
{
    const SegmentationOutcome outcome = execute<unsigned char, unsigned char>(
        InputImage->getImageBuffer(), OutputImage->getImageBuffer());
    if (outcome.cancelled())
        emit sendTaskCanceled();
    else if (outcome.failed())
        reportFailure(QString::fromStdString(outcome.message));
    else
        emit sendClassModel(QList<double>(outcome.means.begin(), outcome.means.end()),
                            QList<double>(outcome.variances.begin(), outcome.variances.end()));
}

void ZoZerTask::runStack()
{
    // A volume is swept as a whole, pages one after another: 4 pages with 10 EM iterations of 5
    // sweeps make 200 sweeps page by page, but 50 as a volume. The counters are set here because
    // this path does not go through execute().
    const int runs = Stack.volume ? 1 : Stack.pages;
    TotalIterations = MpmIterations * EmIterations * runs;
    CurrentIteration = 0;
    StackExecution::Callbacks callbacks;
    callbacks.cancel = &Canceled;
    callbacks.pageStarted = [this](int page, int pages) { emit sendPageStarted(page, pages); };
    callbacks.progress = [this](const SweepProgress& progress) { reportSweep(progress); };
    // The division is exact, since checkImages() has refused a height that the pages do not
    // divide.
    const StackExecution::Result result = StackExecution::run(
        InputImage->getImageBuffer(), OutputImage->getImageBuffer(),
        InputImage->getImagePixelWidth(), InputImage->getImagePixelHeight() / Stack.pages, Stack,
        parameters(), callbacks);
    if (result.outcome.cancelled())
        emit sendTaskCanceled();
    else if (result.outcome.failed())
        reportFailure(QString::fromStdString(result.outcome.message));
    else
        emit sendStackReport(result.report);
}
