/*
 * Segments the selected pages of one input file and writes the label images and masks. A JobRun
 * goes through open(), segment() and write() in that order: open() settles the pages and the
 * outputs before any segmentation, segment() lets StackSegmentation::run() call back for memory,
 * pixels, starting labels and finished pages, and write() commits the files gathered page by page.
 * The steps share one Result; a step that fails records the file and the reason there and returns
 * false, which ends the run. A cancelled run is marked as stopped and gets no reason.
 */
#include "batch/SegmentationJob.h"

#include "batch/BatchPlan.h"
#include "batch/JobMemoryPool.h"
#include "imageio/GrayImageConversion.h"
#include "imageio/ImageFileReader.h"
#include "imageio/InputImageReader.h"
#include "imageio/LabelFileSet.h"
#include "imageio/LocalFileName.h"
#include "kernel/ParameterChoice.h"
#include "kernel/ParameterTable.h"
#include "report/ChoiceTable.h"
#include "report/ConnectedRegions.h"
#include "report/LabelVolume.h"
#include "report/ParticleCensus.h"
#include "report/StackSegmentation.h"

#include <algorithm>
#include <memory>
#include <string>

namespace {

QString sizeText(qint64 width, qint64 height)
{
    return QStringLiteral("%1 x %2").arg(width).arg(height);
}

// Keeps image alive for as long as the runner holds the returned owner.
std::shared_ptr<void> ownerOf(const QSharedPointer<NorvImage>& image)
{
    // The deleter does nothing to the buffer itself. Its captured copy of image holds the
    // reference, which is dropped together with the last copy of the returned pointer.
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
          // The report is UTF-8 whatever the name's bytes.
          m_RowFile(LocalFileName::readable(input).toStdString()),
          m_Reader(input, settings.range, settings.budget)
    {
    }

    bool open();
    bool segment(const SegmentationJob::ProgressReport& progress);
    bool write();

    qsizetype pageCount() const { return m_Pages.size(); }
    SegmentationJob::Result& result() { return m_Result; }

private:
    bool planOutputs();
    bool claim(int page, int width, int height, int depth, std::shared_ptr<void>* held);
    bool readInput(int page, StackSegmentation::InputPage* input);
    bool readInitialLabels(int page, const StackSegmentation::InputPage& input,
                           StackSegmentation::LabelPage* labels);
    bool keep(const StackSegmentation::FinishedPage& page);
    // Adds the particle rows of labels, a page or a volume, that context
    // names (the file and minimum size are the job's), its regions found
    // with neighbourhood when it has several pages (ConnectedRegions).
    // False when the cancel flag stopped the count.
    bool countParticles(const LabelVolume& labels, ParticleCensus::Context context,
                        int neighbourhood);
    // Records a failed write of the outputs.
    bool failWrite(const LabelFileSet::Result& written);
    bool fail(const QString& file, const QString& reason);
    // What is said of one page of the file, after its "page k: ".
    QString ofPage(int page, const QString& text) const;

    const QString m_Input;
    const QString m_Output;
    // A reference, so the settings have to outlive the run; SegmentationJob::run() keeps its
    // JobRun as a local for that long.
    const SegmentationJob::Settings& m_Settings;
    // The input as the rows name it.
    const std::string m_RowFile;
    InputImageReader m_Reader;
    // Null when the request names no initial labels, by which readInitialLabels() tells where to
    // start from.
    std::unique_ptr<ImageFileReader> m_Labels;
    // Counted from 0, in the order listed, which need not be ascending. Filled by open() before
    // the other steps use it.
    QList<int> m_Pages;
    // Made by planOutputs() at the end of open(); keep() and write() rely on it.
    std::unique_ptr<LabelFileSet> m_Files;
    SegmentationJob::Result m_Result;
};

bool JobRun::open()
{
    if (!m_Reader.file().inspect())
        return fail(m_Input, m_Reader.file().reason());
    QString reason;
    // The number of pages is needed even without a page list, since an open selection takes every
    // page up to it.
    if (!m_Settings.pages.resolve(m_Reader.file().pageCount(), &m_Pages, &reason))
        return fail(m_Input, reason);
    if (!m_Settings.initialLabels.isEmpty()) {
        m_Labels = std::make_unique<ImageFileReader>(m_Settings.initialLabels, m_Settings.budget);
        if (!m_Labels->inspect())
            return fail(m_Settings.initialLabels, m_Labels->reason());
        // The largest index is searched for, as the list may be in any order: "5,1-2" gives 4, 0,
        // 1. Labels are read from the page with the input's own index, so a label file of 3 pages
        // is refused here with "has no page 5".
        const int last = *std::max_element(m_Pages.cbegin(), m_Pages.cend());
        if (last >= m_Labels->pageCount())
            return fail(
                m_Settings.initialLabels,
                QStringLiteral("has no page %1, the input's page to start from it").arg(last + 1));
    }
    return planOutputs();
}

bool JobRun::planOutputs()
{
    // Comes before the file set is described, because the request below takes numberOfClasses as a
    // number, and a choice left to the run has none yet.
    const QString unknown = SegmentationJob::classesProblem(m_Settings.parameters,
                                                            m_Settings.labels, m_Settings.masks);
    if (!unknown.isEmpty())
        return fail(m_Output, QStringLiteral("cannot write image: ") + unknown);
    LabelFileSet::Request request;
    request.fileName = m_Output;
    request.labels = m_Settings.labels;
    request.masks = m_Settings.masks;
    request.classes = m_Settings.parameters.numberOfClasses;
    // The outputs get one pixel size, based on the first selected page and adapted to the list of
    // pages.
    request.pixelSize = m_Reader.file().pixelSize(m_Pages.first()).ofPages(m_Pages);
    // The header tells the size of a TIFF page, the one format of several
    // pages; a format that does not is described by its one page's pixels.
    for (const int page : m_Pages)
        request.pages.append(m_Reader.file().pageSize(page));
    request.existing = m_Settings.existing;
    // Known before any run: hours of segmentation must not end in a file
    // name that cannot be written.
    const QString problem = LabelFileSet::problem(request);
    if (!problem.isEmpty())
        return fail(m_Output, QStringLiteral("cannot write image: ") + problem);
    m_Files = std::make_unique<LabelFileSet>(request);
    return true;
}

bool JobRun::claim(int page, int width, int height, int depth, std::shared_ptr<void>* held)
{
    // A chosen number of classes is at most the largest candidate.
    const SegmentationParameters& parameters = m_Settings.parameters;
    // An automatic choice is charged for the largest candidate, so that what is claimed covers
    // whichever number is chosen in the end.
    const int classes = ParameterTable::isAutomatic(parameters,
                                                    ParameterTable::declaration("classes"))
        ? ParameterChoice::MostClasses
        : parameters.numberOfClasses;
    const ImageSizeBudget& budget = m_Settings.budget;
    quint64 bytes = 0;
    // A volume is charged for all its pages together, a plain run for one page at a time. At 1000
    // x 1000 pixels and a depth of 50 that is 50 million times the bytes per voxel against 1
    // million times the bytes per pixel. A volume's refusal therefore names no page.
    if (m_Settings.parameters.volume) {
        if (!budget.allowsVolumeRun(quint64(width), quint64(height), quint64(depth), classes))
            return fail(m_Input,
                        budget.volumeTooLargeReason(quint64(width), quint64(height), quint64(depth),
                                                    classes));
        bytes = ImageSizeBudget::runBytesPerVoxel(classes) * quint64(width) * quint64(height)
            * quint64(depth);
    } else {
        if (!budget.allowsRun(quint64(width), quint64(height), classes))
            return fail(m_Input,
                        ofPage(page,
                               budget.runTooLargeReason(quint64(width), quint64(height), classes)));
        // Each factor is widened to 64 bits first: as int, 46341 x 46341 would already overflow.
        bytes = ImageSizeBudget::runBytesPerPixel(classes) * quint64(width) * quint64(height);
    }
    // Claimed only after the size has passed the budget. The claim belongs to held and lasts until
    // the runner lets go of it; without a pool, held stays as it was.
    if (m_Settings.memory)
        *held = std::make_shared<JobMemoryPool::Claim>(*m_Settings.memory, bytes);
    return true;
}

bool JobRun::readInput(int page, StackSegmentation::InputPage* input)
{
    const QSharedPointer<NorvImage> gray = m_Reader.readGray(page);
    if (!gray)
        return fail(m_Input, m_Reader.reason());
    // Points into the image's own buffer, so it is valid only as long as the owner set below is
    // held.
    input->pixels = gray->getImageBuffer();
    input->width = gray->getImagePixelWidth();
    input->height = gray->getImagePixelHeight();
    // mapping() takes no page number, so it is asked right after readGray() has read this page.
    input->mapping = m_Reader.mapping();
    input->calibration = m_Reader.file().pixelSize(page).calibration();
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
        // Only a buffer of the input's size is made here, and labels->seed points to the input's
        // pixels as the start. When the allocation fails, seed is emptied so that the common test
        // below reports it.
        if (seed->allocateImageBuffer(input.width, input.height, true))
            labels->seed = input.pixels;
        else
            seed.reset();
    } else {
        const QImage image = m_Labels->read(page);
        if (image.isNull())
            return fail(m_Settings.initialLabels, m_Labels->reason());
        // The buffer itself holds the starting labels in this branch, so labels->seed is left
        // alone.
        seed = GrayImageConversion::fromLoadedImage(image);
        // A conversion that gave nothing skips the comparison of sizes and is reported as lack of
        // memory below. Labels of another size are refused rather than scaled.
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
    const StackSegmentation::InputPage& input = *page.input;
    // Set when the parameters were chosen from the image. Only the first line of the table gets
    // the page's prefix; the lines after it belong to the same page and are appended as they are.
    if (page.choice) {
        const std::vector<std::string> lines = ChoiceTable::lines(*page.choice, input.width,
                                                                  input.height);
        for (std::size_t l = 0; l < lines.size(); ++l)
            m_Result.choices.append(l == 0 ? ofPage(page.page, textOf(lines[l]))
                                           : textOf(lines[l]));
    }
    // The page only joins the set here. The set is committed in write(), after all pages, so a run
    // that ends early leaves it uncommitted.
    if (!m_Files->addPage(page.gray, input.width, input.height))
        return failWrite(m_Files->result());
    if (!m_Settings.objects)
        return true;
    ParticleCensus::Context context;
    context.calibration = input.calibration;
    // A number of classes chosen from the image is the page's own.
    const int classes = page.choice ? page.choice->parameters.numberOfClasses
                                    : m_Settings.parameters.numberOfClasses;
    // Null for a page segmented by itself, which is counted at once as a volume of depth 1. In a
    // volume of 10 pages, the pages at positions 0 to 8 return early and the one at position 9
    // counts the whole.
    const StackSegmentation::FinishedVolume* volume = page.volume;
    if (!volume) {
        context.page = page.page + 1;
        return countParticles(LabelVolume::ofGray(page.gray, input.width, input.height, 1, classes),
                              context, ConnectedRegions::Options().neighbourhood);
    }
    // A volume's regions run across its pages: they are counted once, in
    // the run's neighbourhood, when its last page is kept.
    if (page.position + 1 < volume->depth)
        return true;
    // Page 0 tells the rows of a volume from those of a page, whose numbers start at 1.
    context.page = 0;
    // Without a known pixel size the spacing is passed on as 0, even when the volume has one.
    context.pageSpacing = input.calibration.isKnown() ? volume->pageSpacing : 0.0;
    return countParticles(LabelVolume::ofGray(volume->gray, input.width, input.height,
                                              volume->depth, classes),
                          context, volume->neighbours);
}

bool JobRun::countParticles(const LabelVolume& labels, ParticleCensus::Context context,
                            int neighbourhood)
{
    ConnectedRegions::Options options;
    options.neighbourhood = neighbourhood;
    options.cancel = m_Settings.cancel;
    const RegionCensus census = ConnectedRegions::census(labels, options);
    // The count was cut short by the cancel flag, so the job is marked as stopped, with no file or
    // reason, and the partial census gives no rows.
    if (!census.complete) {
        m_Result.stopped = true;
        return false;
    }
    context.file = m_RowFile;
    context.minimumSize = m_Settings.minimumSize;
    const std::vector<ParticleReportRow> rows = ParticleCensus::rows(census, context);
    // Appended, so the rows of several pages stand in the order in which the pages were kept.
    m_Result.particles.insert(m_Result.particles.end(), rows.begin(), rows.end());
    return true;
}

bool JobRun::segment(const SegmentationJob::ProgressReport& progress)
{
    StackSegmentation::Request request;
    request.file = m_RowFile;
    request.cancel = m_Settings.cancel;
    request.inputPages = m_Reader.file().pageCount();
    request.pages.assign(m_Pages.cbegin(), m_Pages.cend());
    request.parameters = m_Settings.parameters;
    request.statedSpacing = m_Reader.file().pixelSize(m_Pages.first()).ofPages(m_Pages).spacing();
    // The header tells the size of a TIFF page, so its memory is claimed
    // before its pixels are decoded; other formats tell it by decoding.
    request.knownSize = [this](int page, int* width, int* height) {
        const QSize size = m_Reader.file().pageSize(page);
        *width = size.width();
        *height = size.height();
        return size.isValid();
    };
    // The callbacks borrow this object, and the one for progress borrows the caller's function;
    // both stay alive until StackSegmentation::run() returns.
    request.claim = [this](int page, int width, int height, int depth,
                           std::shared_ptr<void>* held) {
        return claim(page, width, height, depth, held);
    };
    request.input = [this](int page, StackSegmentation::InputPage* input) {
        return readInput(page, input);
    };
    request.initialLabels = [this](int page, const StackSegmentation::InputPage& input,
                                   StackSegmentation::LabelPage* labels) {
        return readInitialLabels(page, input, labels);
    };
    request.finished = [this](const StackSegmentation::FinishedPage& page) { return keep(page); };
    if (progress) {
        request.progress = [&progress](const StackSegmentation::PageProgress& state) {
            // True only while the parameters are still being chosen. The percentage of an
            // automatic run comes from the choice in both phases, so it does not switch to another
            // scale midway.
            const bool choosing = state.automatic
                && state.choice.phase == ParameterChoice::Progress::Phase::Choosing;
            // A volume is one piece of work: it is reported as 1 of 1, with state.count in the
            // last field. Separate pages are reported as position of count, with 1 there.
            if (state.volume)
                progress({state.page, 1, 1, state.sweep.percent, false, state.count});
            else
                progress({state.page, state.position, state.count,
                          state.automatic ? state.choice.percent : state.sweep.percent, choosing,
                          1});
        };
    }

    const StackSegmentation::Result ran = StackSegmentation::run(request);
    // The callback that returned false has recorded the file and the reason already; recording
    // again here would replace them.
    if (ran.status == StackSegmentation::Status::Stopped)
        return false;
    if (ran.status == StackSegmentation::Status::Cancelled) {
        m_Result.stopped = true;
        return false;
    }
    // A volume that failed as a whole names no page.
    if (!ran.finished())
        return fail(m_Input,
                    ran.page < 0 ? textOf(ran.message) : ofPage(ran.page, textOf(ran.message)));
    // Taken over only from a run that finished, whereas keep() has been adding choices and
    // particles to the result page by page.
    m_Result.rows = ran.rows;
    m_Result.pageRows = ran.pageRows;
    for (const std::string& warning : ran.warnings)
        m_Result.warnings.append(textOf(warning));
    return true;
}

bool JobRun::write()
{
    // failWrite() returns false, so this is true only when the commit succeeded.
    return m_Files->commit() || failWrite(m_Files->result());
}

bool JobRun::failWrite(const LabelFileSet::Result& written)
{
    // An existing name was free when the batch was planned; another
    // process took it since.
    QString reason = written.exists
        ? BatchPlan::existsReason(m_Input, m_Settings.overwriteOption)
        : QStringLiteral("cannot write image: %1").arg(written.errorText);
    // Each file is whole, but the set is not: say which are in place.
    if (!written.placed.isEmpty())
        reason += QStringLiteral(" (written: %1)").arg(written.placed.join(QStringLiteral(", ")));
    // The set tells which file failed, as with masks it need not be m_Output.
    return fail(written.failedFile, reason);
}

// Drops what earlier pages have added, so a failure on page 3 of 5 leaves no rows of pages 1 and 2
// behind. Warnings are kept: they are filled in at the end of segment(), so a failed write still
// carries them. The result is false in every case, which lets a step return this call directly.
bool JobRun::fail(const QString& file, const QString& reason)
{
    m_Result.failedFile = file;
    m_Result.reason = reason;
    m_Result.rows.clear();
    m_Result.choices.clear();
    m_Result.particles.clear();
    m_Result.pageRows.clear();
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

QString SegmentationJob::classesProblem(const SegmentationParameters& parameters,
                                        LabelEncoding::Kind labels, bool masks)
{
    const bool chosen = ParameterTable::isAutomatic(parameters,
                                                    ParameterTable::declaration("classes"));
    // Gray labels without masks pass even when the number is left to the run, and a fixed number
    // passes with any outputs. When masks and class numbers are both asked for, the message names
    // the masks.
    if (!chosen || (!masks && labels == LabelEncoding::Kind::Gray))
        return QString();
    return QStringLiteral("%1 need the number of classes before the run, and a number of classes "
                          "to choose from the image is known only after it; choose it on one "
                          "image, then give it as a number")
        .arg(masks ? QStringLiteral("masks") : QStringLiteral("class numbers and palettes"));
}

SegmentationJob::Result SegmentationJob::run(const ProgressReport& progress) const
{
    JobRun run(m_Input, m_Output, m_Settings);
    // The first step that returns false skips the rest, so nothing is committed after a failed or
    // cancelled segmentation.
    if (!run.open() || !run.segment(progress) || !run.write())
        return run.result();
    // result() refers to a member of the local run, so the result is copied out. ok is set only at
    // this point, after the commit.
    Result result = run.result();
    result.ok = true;
    // The number of pages selected, not of pages in the file: "1,3-5" gives 4 for a file of 20.
    result.pages = int(run.pageCount());
    return result;
}
