/*
 * Segments one image file and writes the result, reporting failures as a file name plus a reason.
 * A job creates a fresh run object per call and takes it through three steps in fixed order:
 * opening checks everything that can be known beforehand, segmenting hands the page loop to
 * StackSegmentation, and writing commits a multi-page result. The page loop calls back into the
 * run object to claim memory, read a page, supply its starting labels and take its finished
 * pixels. All steps share one result record, and the first step that returns false ends the run.
 */
#include "cli/SegmentationJob.h"

#include "cli/BatchPlan.h"
#include "cli/JobMemoryPool.h"
#include "imageio/AtomicImageWriter.h"
#include "imageio/GrayImageConversion.h"
#include "imageio/ImageFileReader.h"
#include "imageio/InputImageReader.h"
#include "imageio/LocalFileName.h"
#include "imageio/TiffStackWriter.h"
#include "report/StackSegmentation.h"

#include <QFileInfo>
#include <QImageWriter>

#include <algorithm>
#include <memory>
#include <string>

namespace {

QString sizeText(qint64 width, qint64 height)
{
    return QStringLiteral("%1 x %2").arg(width).arg(height);
}

// The text after the last dot, in lower case: "scan.v2.TIF" gives "tif". A name without a dot
// gives an empty string, which checkOutputFormat words as a case of its own.
QString suffixOf(const QString& fileName)
{
    return QFileInfo(fileName).suffix().toLower();
}

// Keeps image alive for as long as the runner holds the returned owner.
std::shared_ptr<void> ownerOf(const QSharedPointer<NorvImage>& image)
{
    // The deleter frees nothing itself. Its captured copy of the shared pointer is what holds the
    // image, and that copy goes when the last owner does.
    return std::shared_ptr<void>(image->getImageBuffer(), [image](void*) {});
}

QString textOf(const std::string& text)
{
    return QString::fromStdString(text);
}

// One run of a job: the files it reads and writes, and how far it got.
// Each step returns false after recording the file at fault and why.
class JobRun final
{
public:
    JobRun(const QString& input, const QString& output, const SegmentationJob::Settings& settings)
        : m_Input(input),
          m_Output(output),
          m_Settings(settings),
          m_Reader(input, settings.range, settings.budget)
    {
    }

    // To be called in this order, each one only after the one before returned true: segment needs
    // the pages and the stack writer that open prepares, and write commits what segment added.
    bool open();
    bool segment(const SegmentationJob::ProgressReport& progress);
    bool write();

    qsizetype pageCount() const { return m_Pages.size(); }
    SegmentationJob::Result& result() { return m_Result; }

private:
    bool checkOutputFormat();
    bool claim(int page, int width, int height, std::shared_ptr<void>* held);
    bool readInput(int page, StackSegmentation::InputPage* input);
    bool readInitialLabels(int page, const StackSegmentation::InputPage& input,
                           StackSegmentation::LabelPage* labels);
    bool keep(const StackSegmentation::FinishedPage& page);
    // Records a failed write of the output: exists when its name was taken.
    bool failWrite(bool exists, const QString& reason);
    bool fail(const QString& file, const QString& reason);
    // What is said of one page of the file, after its "page k: ".
    QString ofPage(int page, const QString& text) const;

    const QString m_Input;
    const QString m_Output;
    // A reference, not a copy: the settings must outlive the run. SegmentationJob::run meets this
    // by passing its own member.
    const SegmentationJob::Settings& m_Settings;
    InputImageReader m_Reader;
    // Null when no initial labels were given; readInitialLabels tells the two ways of starting by
    // this.
    std::unique_ptr<ImageFileReader> m_Labels;
    // Page indexes counted from 0, in the form the readers take them.
    QList<int> m_Pages;
    // Set only when several pages were selected. keep and write test it to tell a stack from a
    // single page, which is written without it.
    std::unique_ptr<TiffStackWriter> m_Stack;
    SegmentationJob::Result m_Result;
};

bool JobRun::open()
{
    if (!m_Reader.file().inspect())
        return fail(m_Input, m_Reader.file().reason());
    QString reason;
    // Needs the page count that inspect has just found, and must come before checkOutputFormat,
    // whose answer depends on how many pages were selected.
    if (!m_Settings.pages.resolve(m_Reader.file().pageCount(), &m_Pages, &reason))
        return fail(m_Input, reason);
    if (!checkOutputFormat())
        return false;
    if (!m_Settings.initialLabels.isEmpty()) {
        m_Labels = std::make_unique<ImageFileReader>(m_Settings.initialLabels, m_Settings.budget);
        if (!m_Labels->inspect())
            return fail(m_Settings.initialLabels, m_Labels->reason());
        // Comparing the highest selected index is enough for all pages, whatever their order. With
        // indexes 0 and 4 selected and a label file of 3 pages, 4 >= 3 fails and the message names
        // page 5, counted from 1. The selection must not be empty here, as the iterator is
        // dereferenced.
        const int last = *std::max_element(m_Pages.cbegin(), m_Pages.cend());
        if (last >= m_Labels->pageCount())
            return fail(
                m_Settings.initialLabels,
                QStringLiteral("has no page %1, the input's page to start from it").arg(last + 1));
    }
    if (m_Pages.size() > 1) {
        quint64 totalPixels = 0;
        for (const int page : m_Pages) {
            const QSize size = m_Reader.file().pageSize(page);
            // An invalid QSize has sides of -1, which would become huge as unsigned numbers; such
            // a page counts as 0 pixels instead. The sides are widened before multiplying so that
            // the product is formed in 64 bits.
            totalPixels += quint64(std::max(0, size.width())) * quint64(std::max(0, size.height()));
        }
        m_Stack = std::make_unique<TiffStackWriter>(m_Output, totalPixels, m_Settings.existing);
        m_Stack->setPixelSize(m_Reader.file().pixelSize(m_Pages.first()));
    }
    return true;
}

bool JobRun::checkOutputFormat()
{
    // Known before any run: hours of segmentation must not end in a file
    // name that cannot be written.
    const QString suffix = suffixOf(m_Output);
    if (m_Pages.size() > 1 && !SegmentationJob::isTiffName(m_Output))
        return fail(m_Output,
                    QStringLiteral("cannot write image: a result of %1 pages is written "
                                   "only as TIFF (.tif, .tiff)")
                        .arg(m_Pages.size()));
    if (!QImageWriter::supportedImageFormats().contains(suffix.toLatin1()))
        return fail(m_Output,
                    QStringLiteral("cannot write image: %1")
                        .arg(suffix.isEmpty()
                                 ? QStringLiteral("the file name has no image format suffix")
                                 : QStringLiteral("unsupported image format \"%1\"").arg(suffix)));
    return true;
}

bool JobRun::claim(int page, int width, int height, std::shared_ptr<void>* held)
{
    const int classes = m_Settings.parameters.numberOfClasses;
    const ImageSizeBudget& budget = m_Settings.budget;
    // Refused before anything is claimed, so a page over the budget takes nothing from the pool
    // shared with the other jobs.
    if (!budget.allowsRun(quint64(width), quint64(height), classes))
        return fail(m_Input,
                    ofPage(page,
                           budget.runTooLargeReason(quint64(width), quint64(height), classes)));
    // Without a pool, held stays as it was. Otherwise the claim lasts as long as the caller keeps
    // held. The quint64 factors keep the product in 64 bits: 50000 x 50000 pixels alone are 2.5
    // billion, more than an int holds.
    if (m_Settings.memory)
        *held = std::make_shared<JobMemoryPool::Claim>(*m_Settings.memory,
                                                       ImageSizeBudget::runBytesPerPixel(classes)
                                                           * quint64(width) * quint64(height));
    return true;
}

bool JobRun::readInput(int page, StackSegmentation::InputPage* input)
{
    const QSharedPointer<NorvImage> gray = m_Reader.readGray(page);
    if (!gray)
        return fail(m_Input, m_Reader.reason());
    input->pixels = gray->getImageBuffer();
    input->width = gray->getImagePixelWidth();
    input->height = gray->getImagePixelHeight();
    input->mapping = m_Reader.mapping();
    input->calibration = m_Reader.file().pixelSize(page).calibration();
    // input->pixels points into this image's buffer, and gray goes out of scope on return; without
    // the owner the pointer would dangle.
    input->owner = ownerOf(gray);
    return true;
}

bool JobRun::readInitialLabels(int page, const StackSegmentation::InputPage& input,
                               StackSegmentation::LabelPage* labels)
{
    QSharedPointer<NorvImage> seed;
    if (!m_Labels) {
        // A plain run starts from the input itself: the result's buffer
        // needs no copy of it.
        seed.reset(new NorvImage);
        // The new buffer will take the labels, while seed points at the input's pixels to start
        // from. On failure the pointer is reset so that the check below reports the lack of
        // memory.
        if (seed->allocateImageBuffer(input.width, input.height, true))
            labels->seed = input.pixels;
        else
            seed.reset();
    } else {
        const QImage image = m_Labels->read(page);
        if (image.isNull())
            return fail(m_Settings.initialLabels, m_Labels->reason());
        seed = GrayImageConversion::fromLoadedImage(image);
        // The label page is handed on without a size of its own, so a difference would go
        // unnoticed later and pixels would be paired wrongly.
        if (seed
            && (seed->getImagePixelWidth() != input.width
                || seed->getImagePixelHeight() != input.height))
            return fail(
                m_Settings.initialLabels,
                ofPage(page,
                       QStringLiteral("the image is %1 pixels, the input %2")
                           .arg(sizeText(seed->getImagePixelWidth(), seed->getImagePixelHeight()),
                                sizeText(input.width, input.height))));
    }
    if (!seed)
        return fail(m_Input,
                    ofPage(page, QStringLiteral("not enough memory to convert the image")));
    labels->pixels = seed->getImageBuffer();
    labels->owner = ownerOf(seed);
    return true;
}

bool JobRun::keep(const StackSegmentation::FinishedPage& page)
{
    const int width = page.input->width;
    const int height = page.input->height;
    // failWrite returns false, so the expression is true for an added page and otherwise records
    // the reason and ends the run.
    if (m_Stack)
        return m_Stack->addPage(page.gray, width, height) || failWrite(false, m_Stack->errorText());
    // The one page of the result: written as soon as it is there, from the
    // run's own bytes.
    const QImage segmented = GrayImageConversion::displayView(page.gray, width, height);
    if (segmented.isNull())
        return fail(m_Output, QStringLiteral("not enough memory to convert the segmented image"));
    const AtomicImageWriter::Result written = AtomicImageWriter::write(
        segmented, m_Output, m_Reader.file().pixelSize(m_Pages.first()), m_Settings.existing);
    return written.ok || failWrite(written.exists, written.errorText);
}

bool JobRun::segment(const SegmentationJob::ProgressReport& progress)
{
    StackSegmentation::Request request;
    // The report is UTF-8 whatever the name's bytes.
    request.file = LocalFileName::readable(m_Input).toStdString();
    request.cancel = m_Settings.cancel;
    // The count of the whole file, not of the selected pages; ofPage uses the same count for its
    // prefix.
    request.inputPages = m_Reader.file().pageCount();
    request.pages.assign(m_Pages.cbegin(), m_Pages.cend());
    request.parameters = m_Settings.parameters;
    // The header tells the size of a TIFF page, so its memory is claimed
    // before its pixels are decoded; other formats tell it by decoding.
    request.knownSize = [this](int page, int* width, int* height) {
        const QSize size = m_Reader.file().pageSize(page);
        *width = size.width();
        *height = size.height();
        return size.isValid();
    };
    request.claim = [this](int page, int width, int height, std::shared_ptr<void>* held) {
        return claim(page, width, height, held);
    };
    request.input = [this](int page, StackSegmentation::InputPage* input) {
        return readInput(page, input);
    };
    request.initialLabels = [this](int page, const StackSegmentation::InputPage& input,
                                   StackSegmentation::LabelPage* labels) {
        return readInitialLabels(page, input, labels);
    };
    request.finished = [this](const StackSegmentation::FinishedPage& page) { return keep(page); };
    // An empty function must not be called, so no callback is set for it. The lambda refers to the
    // caller's function, which stays valid while run is under way.
    if (progress) {
        request.progress = [&progress](const StackSegmentation::PageProgress& state) {
            progress({state.page, state.position, state.count, state.sweep.percent});
        };
    }

    const StackSegmentation::Result ran = StackSegmentation::run(request);
    // Nothing is recorded here: the callback that returned false has already stored the file and
    // the reason, and a second record would replace them.
    if (ran.status == StackSegmentation::Status::Stopped)
        return false;
    if (ran.status == StackSegmentation::Status::Cancelled) {
        // A cancelled run leaves the reason empty; this flag is what sets it apart from a failure.
        m_Result.stopped = true;
        return false;
    }
    if (!ran.finished())
        return fail(m_Input, ofPage(ran.page, textOf(ran.message)));
    m_Result.rows = ran.rows;
    for (const std::string& warning : ran.warnings)
        m_Result.warnings.append(textOf(warning));
    return true;
}

bool JobRun::write()
{
    // A single page was written as it finished.
    if (!m_Stack)
        return true;
    // The arguments of failWrite are evaluated only after commit has failed, so exists and
    // errorText describe that failure.
    return m_Stack->commit() || failWrite(m_Stack->exists(), m_Stack->errorText());
}

bool JobRun::failWrite(bool exists, const QString& reason)
{
    // The name was free when the batch was planned; another process took
    // it since.
    if (exists)
        return fail(m_Output, BatchPlan::existsReason(m_Input));
    return fail(m_Output, QStringLiteral("cannot write image: %1").arg(reason));
}

bool JobRun::fail(const QString& file, const QString& reason)
{
    m_Result.failedFile = file;
    m_Result.reason = reason;
    // A commit can fail after segment has stored the rows, and a failed job must not report
    // classes of a result that was not written.
    m_Result.rows.clear();
    return false;
}

QString JobRun::ofPage(int page, const QString& text) const
{
    return textOf(StackSegmentation::pagePrefix(page, m_Reader.file().pageCount())) + text;
}

} // namespace

SegmentationJob::SegmentationJob(const QString& input, const QString& output,
                                 const Settings& settings)
    : m_Input(input),
      m_Output(output),
      m_Settings(settings)
{
}

bool SegmentationJob::isTiffName(const QString& fileName)
{
    // Case does not matter and only the last suffix counts: "a.TIFF" is accepted, "a.tif.png" is
    // not.
    const QString suffix = suffixOf(fileName);
    return suffix == QLatin1String("tif") || suffix == QLatin1String("tiff");
}

SegmentationJob::Result SegmentationJob::run(const ProgressReport& progress) const
{
    JobRun run(m_Input, m_Output, m_Settings);
    // Evaluation stops at the first step that fails. The result then keeps its defaults of ok
    // false and 0 pages, as both are set only below.
    if (!run.open() || !run.segment(progress) || !run.write())
        return run.result();
    Result result = run.result();
    result.ok = true;
    result.pages = int(run.pageCount());
    return result;
}
