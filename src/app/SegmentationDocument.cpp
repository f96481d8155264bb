/*
 * Holds an input image and its segmentation, as gray buffers and as the pictures of the current
 * page, and keeps the class rows and warnings in step with them. open(), remap() and save() finish
 * their reading or writing before they set members, so a failure leaves the document as it was.
 * For a run, runOutput() gives out the buffer to write into, and adoptRunResult() or
 * adoptStackResult() takes it back only if it is still the one given out. The pages of a stack lie
 * one after another in one buffer, all of one size.
 */
#include "app/SegmentationDocument.h"

#include "app/LabelCensus.h"
#include "imageio/AtomicImageWriter.h"
#include "imageio/GrayImageConversion.h"
#include "imageio/LabelFileSet.h"
#include "kernel/ParameterTable.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <new>

namespace {

using Outcome = SegmentationDocument::Outcome;
using Step = Outcome::Step;

// Every file that does not open is told this way. The status bar is
// narrow: the file's name says which file it was.
QString loadFailure(const QString& path = QString(), const QString& reason = QString())
{
    const QString failure = SegmentationDocument::tr("Error Loading Original Image");
    if (path.isEmpty())
        return failure;
    return failure + QStringLiteral(": ") + QFileInfo(path).fileName() + QStringLiteral(": ")
        + reason;
}

QString notConvertedReason()
{
    return QStringLiteral("not enough memory to convert the image to gray");
}

QString saveFailure(const QString& file, const QString& reason)
{
    return SegmentationDocument::tr("Error saving segmented image to %1: %2")
        .arg(QDir::toNativeSeparators(file), reason);
}

// What the user should know of a file that opened only in part.
QString noteOf(const QString& path, const QString& note)
{
    // An empty note has to stay empty: with the file's name before it, it would read as a message.
    return note.isEmpty() ? QString() : QFileInfo(path).fileName() + QStringLiteral(": ") + note;
}

QString pagesText(int pages)
{
    return pages == 1 ? SegmentationDocument::tr("1 page")
                      : SegmentationDocument::tr("%1 pages").arg(pages);
}

// Page page of gray, a stack of pages of size, as the window shows it.
QImage pageShown(const NorvImage& gray, QSize size, int page)
{
    // One byte a pixel, so page 2 of a stack of 100 x 80 pixels starts at byte 16000. The sides
    // are widened before they are multiplied, since 50000 x 50000 no longer fits a 32-bit int.
    const std::size_t bytes = std::size_t(size.width()) * std::size_t(size.height());
    return GrayImageConversion::toDisplayImage(gray.getImageBuffer() + bytes * std::size_t(page),
                                               size.width(), size.height());
}

} // namespace

SegmentationDocument::SegmentationDocument(QObject* parent) : QObject(parent)
{
}

Outcome SegmentationDocument::open(const QString& inputPath, const QString& segmentedPath,
                                   const RangeMapping::Mode& mode)
{
    // Both images are read and converted before anything changes, so that a
    // file that fails leaves the document as it was.
    OpenedImage input;
    // Without an input path input stays closed, which is allowed: a segmentation can be opened
    // alone.
    if (!inputPath.isEmpty()) {
        input = OpenedImage::openInput(inputPath, mode);
        if (!input.isOpen())
            return Outcome::failure(Step::ReadingInput, loadFailure(inputPath, input.reason()));
    }
    Segmented segmented;
    const Outcome read = readSegmented(input, inputPath, segmentedPath, &segmented);
    if (!read.ok)
        return read;

    m_InputPath = inputPath;
    m_SegmentedPath = segmentedPath;
    m_Input = input;
    m_Segmented = segmented.gray;
    m_SegmentedShown = segmented.shown;
    m_InputShown = input.shown();
    m_Pages = segmented.pages;
    m_CurrentPage = 0;
    // A stack's run begun before this point can no longer hand in its result, since
    // adoptStackResult() compares with this reference.
    m_RunOutput.clear();
    m_RunResultUnsaved = false;
    m_SegmentedIsInputCopy = segmentedPath.isEmpty();
    m_RunParameters = SegmentationParameters();
    // Reads the segmented image, the flag for an input copy and the run parameters, so it comes
    // after all of them are set. The 0 says that the number of classes is not known and has to be
    // found from the labels.
    countLabelledClasses(0);
    emit opened();
    // The input's gray copy has no file yet.
    if (segmentedPath.isEmpty())
        setModified(true);
    Outcome opened;
    opened.note = noteOf(inputPath.isEmpty() ? segmentedPath : inputPath,
                         input.note().isEmpty() ? segmented.note : input.note());
    return opened;
}

// Fills segmented and touches no member, so that open() and remap() can still give up after it.
// With an input but no segmented path the input stands in for the segmentation, with a path the
// file is read and matched against the input, and with neither it fails.
Outcome SegmentationDocument::readSegmented(const OpenedImage& input, const QString& inputPath,
                                            const QString& segmentedPath, Segmented* segmented)
{
    if (segmentedPath.isEmpty() && input.isOpen()) {
        // Before any run the segmented image is the input itself. An image's
        // run writes into the segmented image, so a gray copy of its own
        // seeds the first one; a stack's runs write into a copy of their
        // own, and its pages are held once.
        segmented->shown = input.shown();
        segmented->pages = input.pageCount();
        segmented->gray = input.pageCount() > 1 ? input.gray() : input.grayCopy();
        return segmented->gray
            ? Outcome()
            : Outcome::failure(Step::CopyingInput, loadFailure(inputPath, notConvertedReason()));
    }
    // An empty name names no file: with no input there is nothing to show.
    if (segmentedPath.isEmpty())
        return Outcome::failure(Step::ReadingSegmented, loadFailure());
    const OpenedImage file = OpenedImage::openSegmented(segmentedPath);
    // The two failures are told apart by the picture: a file that was read but not converted to
    // gray still has one to show.
    if (!file.isOpen())
        return Outcome::failure(file.shown().isNull() ? Step::ReadingSegmented
                                                      : Step::ConvertingSegmented,
                                loadFailure(segmentedPath, file.reason()));
    // A segmentation labels the pixels of its image one for one.
    const QSize size = file.pageSize();
    const QSize inputSize = input.pageSize();
    // The names are filled in here, and the sizes below go into a text of their own before the two
    // are joined. A "%1" in a file's name is therefore never taken for a place to fill.
    const QString names = tr("Cannot use %1 as the segmentation of %2")
                              .arg(QFileInfo(segmentedPath).fileName(),
                                   QFileInfo(inputPath).fileName());
    // Both tests need an open input; a segmentation opened alone has nothing to match. A file of
    // 512 x 480 pixels is refused for an image of 512 x 512.
    if (input.isOpen() && size != inputSize)
        return Outcome::failure(Step::Pairing,
                                names
                                    + tr(": it is %1 x %2 pixels, the image %3 x %4")
                                          .arg(size.width())
                                          .arg(size.height())
                                          .arg(inputSize.width())
                                          .arg(inputSize.height()));
    if (input.isOpen() && file.pageCount() != input.pageCount())
        return Outcome::failure(Step::Pairing,
                                names
                                    + tr(": it has %1, the image %2")
                                          .arg(pagesText(file.pageCount()),
                                               QString::number(input.pageCount())));
    segmented->gray = file.gray();
    segmented->shown = file.shown();
    segmented->pages = file.pageCount();
    segmented->note = file.note();
    return {};
}

// Reads the input again with another range mode while a segmentation made by a run or read from a
// file stays as it is.
Outcome SegmentationDocument::remap(const RangeMapping::Mode& mode)
{
    // Without an input there is nothing to map, which counts as success.
    if (!hasInput())
        return {};
    const OpenedImage input = OpenedImage::openInput(m_InputPath, mode);
    if (!input.isOpen())
        return Outcome::failure(Step::ReadingInput, loadFailure(m_InputPath, input.reason()));
    // The file may have changed since it was opened.
    if (input.pageCount() != m_Pages || input.pageSize() != pageSize())
        return Outcome::failure(
            Step::Pairing,
            loadFailure(m_InputPath, tr("the file no longer holds the pages of its segmentation")));
    Segmented copy;
    // Before any run the segmentation is the input itself, so it has to be made anew as well, or
    // it would still show the old range.
    if (m_SegmentedIsInputCopy) {
        const Outcome copied = readSegmented(input, m_InputPath, QString(), &copy);
        if (!copied.ok)
            return copied;
    }

    m_Input = input;
    if (m_SegmentedIsInputCopy) {
        m_Segmented = copy.gray;
        m_SegmentedShown = copy.shown;
    }
    // The gray values have changed, so the classes are counted again, from the labels and no
    // longer from a run's model. The known number of classes is passed on; if it is 0, it is
    // looked for in the labels.
    countLabelledClasses(m_NumberOfClasses);
    // Has to follow the counting, because it takes the page's rows and warnings from the census.
    showPage();
    emit inputRemapped();
    return {};
}

// Takes the result of a run on an image of one page. The run wrote into m_Segmented itself, so the
// comparison of pointers tells whether that image is still open: after another open() the document
// holds a different one.
Outcome SegmentationDocument::adoptRunResult(const QSharedPointer<NorvImage>& output,
                                             const SegmentationOutcome& outcome,
                                             const SegmentationParameters& parameters)
{
    // A run's result belongs to the images it was given.
    if (!hasInput() || !output || output != m_Segmented || m_Pages != 1)
        return Outcome::failure(Step::AdoptingResult,
                                tr("The segmentation belongs to an image that is no longer open"));
    return takeRunResult(output, GrayImageConversion::toDisplayImage(*output), {outcome}, false,
                         parameters);
}

// For one page this is the segmented image itself, which the run overwrites. A stack gets a copy
// that starts with the present labels, so the segmentation on show stays whole until the result is
// adopted. Returns a null pointer when there is no segmentation or not enough memory.
QSharedPointer<NorvImage> SegmentationDocument::runOutput()
{
    if (m_Pages <= 1 || !m_Segmented)
        return m_Segmented;
    QSharedPointer<NorvImage> output(new NorvImage);
    try {
        output->initializeImageWithSourceData(m_Segmented->getImagePixelWidth(),
                                              m_Segmented->getImagePixelHeight(),
                                              m_Segmented->getImageBuffer());
    } catch (const std::bad_alloc&) {
        return {};
    }
    // A weak reference: the caller has to keep the copy alive. A later call replaces it, and the
    // output of the earlier run is then refused.
    m_RunOutput = output;
    return output;
}

QSharedPointer<NorvImage> SegmentationDocument::inputPageImage() const
{
    // For one page, and when there is no input, the held pointer is returned as it is; a stack
    // gives a new image of the current page alone, or a null pointer when memory runs out.
    const QSharedPointer<NorvImage> input = m_Input.gray();
    if (m_Pages <= 1 || !input)
        return input;
    const QSize size = pageSize();
    const std::size_t bytes = std::size_t(size.width()) * std::size_t(size.height());
    QSharedPointer<NorvImage> page(new NorvImage);
    try {
        page->initializeImageWithSourceData(size.width(), size.height(),
                                            input->getImageBuffer()
                                                + bytes * std::size_t(m_CurrentPage));
    } catch (const std::bad_alloc&) {
        return {};
    }
    return page;
}

Outcome SegmentationDocument::adoptStackResult(const QSharedPointer<NorvImage>& output,
                                               const std::vector<SegmentationOutcome>& models,
                                               bool volume,
                                               const SegmentationParameters& parameters)
{
    // output is tested for null first, because a run copy that is gone also gives a null pointer
    // and the two would match. There must be one model for each page, for a volume too.
    if (!hasInput() || !output || output != m_RunOutput.toStrongRef()
        || models.size() != std::size_t(m_Pages))
        return Outcome::failure(Step::AdoptingResult,
                                tr("The segmentation belongs to an image that is no longer open"));
    return takeRunResult(output, pageShown(*output, pageSize(), m_CurrentPage), models, volume,
                         parameters);
}

Outcome SegmentationDocument::takeRunResult(const QSharedPointer<NorvImage>& output,
                                            const QImage& display,
                                            const std::vector<SegmentationOutcome>& models,
                                            bool volume, const SegmentationParameters& parameters)
{
    // Tested before any member changes, so a picture that could not be made leaves the earlier
    // segmentation in place.
    if (display.isNull())
        return Outcome::failure(Step::AdoptingResult,
                                tr("Not enough memory to show the segmented image"));
    m_Segmented = output;
    // The copy is now the segmentation itself; with the reference cleared, the same stack output
    // cannot be adopted twice.
    m_RunOutput.clear();
    m_RunParameters = parameters;
    // A volume's model is the model of the whole; pages run one by one have
    // one each, and the whole one estimated from all their labels.
    const int classes = parameters.numberOfClasses;
    // labelledWholeModel() reads the labels from m_Segmented, so the new output has to be set
    // before this line.
    const SegmentationOutcome whole = volume ? models.front() : labelledWholeModel(classes);
    countClasses(classes, models, whole, parameters);
    // countClasses() clears this flag, so it is set after the call.
    m_ClassRowsFromRun = true;
    m_SegmentedShown = display;
    m_RunResultUnsaved = true;
    m_SegmentedIsInputCopy = false;
    // Sent once the members agree with each other, so that a slot can read the new picture, rows
    // and flags.
    emit resultAdopted();
    setModified(true);
    return {};
}

// Only a stack needs a model over all its pages; for one page an empty outcome is enough. For a
// stack both images are used without a test, so the callers make sure of an input and a
// segmentation first.
SegmentationOutcome SegmentationDocument::labelledWholeModel(int classes) const
{
    return m_Pages > 1
        ? LabelCensus::modelOf(m_Input.gray()->getImageBuffer(), m_Segmented->getImageBuffer(),
                               std::size_t(m_Segmented->getTotalPixels()), classes)
        : SegmentationOutcome();
}

// Gives out plain pointers into the two gray buffers, which last only as long as those images are
// held. Needs both images; countClasses() tests for them before it calls this.
StackCensus::Pages SegmentationDocument::censusPages() const
{
    StackCensus::Pages pages;
    pages.input = m_Input.gray()->getImageBuffer();
    pages.labels = m_Segmented->getImageBuffer();
    pages.width = pageSize().width();
    pages.height = pageSize().height();
    pages.pages = m_Pages;
    return pages;
}

// The one place where the census is made. With models it describes the classes as a run ended with
// them; with an empty list it works them out from the labels, and whole is not used.
void SegmentationDocument::countClasses(int classes, const std::vector<SegmentationOutcome>& models,
                                        const SegmentationOutcome& whole,
                                        const SegmentationParameters& parameters)
{
    m_NumberOfClasses = classes;
    // Cleared first, so that with 0 classes, no input or no segmentation nothing of an earlier
    // census remains.
    m_Census = StackCensus();
    m_ClassRowsFromRun = false;
    if (classes > 0 && hasInput() && m_Segmented) {
        // The parameters may carry another number of classes, such as the default one after a file
        // was opened, so the copy gets the number counted with.
        SegmentationParameters counted = parameters;
        counted.numberOfClasses = classes;
        const StackCensus::Source source{m_InputPath.toStdString(), m_Input.range(),
                                         m_Input.pixelSize().calibration()};
        m_Census = models.empty() ? StackCensus::ofLabels(censusPages(), source, counted)
                                  : StackCensus(censusPages(), source, models, whole, counted);
    }
    m_ClassRows = m_Census.pageRows(m_CurrentPage);
    m_ClassWarnings = m_Census.pageWarnings(m_CurrentPage);
}

void SegmentationDocument::countLabelledClasses(int classes)
{
    // A copy of the input holds gray values and no labels; counting them would invent classes. The
    // number is therefore 0.
    if (m_SegmentedIsInputCopy || !m_Segmented || !m_Segmented->getImageBuffer()) {
        countClasses(0, {}, SegmentationOutcome(), m_RunParameters);
        return;
    }
    // A number above 0 is taken as given; otherwise it is found from the labels of all pages, with
    // the largest number the parameter table allows as the limit.
    if (classes <= 0)
        classes = LabelCensus::classCountOf(m_Segmented->getImageBuffer(),
                                            std::size_t(m_Segmented->getTotalPixels()),
                                            int(ParameterTable::declaration("classes").maximum));
    // The labels pair with the input pixel for pixel; without an input
    // only their count is known.
    countClasses(classes, {}, SegmentationOutcome(), m_RunParameters);
}

void SegmentationDocument::setCurrentPage(int page)
{
    // Of 5 pages, a wish for page 7 gives 4 and one for -1 gives 0. clamp() needs m_Pages to be at
    // least 1.
    page = std::clamp(page, 0, m_Pages - 1);
    // Staying on the page sends no signal and draws nothing anew.
    if (page == m_CurrentPage)
        return;
    m_CurrentPage = page;
    showPage();
    emit pageChanged();
}

void SegmentationDocument::showPage()
{
    // An image of one page keeps the images it opened with.
    if (m_Pages > 1) {
        m_InputShown = hasInput() ? m_Input.shownPage(m_CurrentPage) : QImage();
        m_SegmentedShown = pageShown(*m_Segmented, pageSize(), m_CurrentPage);
    } else {
        // Taken from m_Input again, since remap() may have replaced it; the segmented picture is
        // set by remap() itself where it has to change.
        m_InputShown = m_Input.shown();
    }
    // The census already covers the pages, so turning a page looks its rows up and counts nothing.
    m_ClassRows = m_Census.pageRows(m_CurrentPage);
    m_ClassWarnings = m_Census.pageWarnings(m_CurrentPage);
}

QString SegmentationDocument::saveProblem() const
{
    return m_SegmentedShown.isNull() ? tr("There is no segmented image to save") : QString();
}

Outcome SegmentationDocument::save(const QString& file)
{
    const QString problem = saveProblem();
    if (!problem.isEmpty())
        return Outcome::failure(Step::Saving, problem);
    // A stack is written from the gray buffer page by page, an image of one page from the picture
    // on show.
    if (m_Pages > 1) {
        const Outcome saved = saveStack(file);
        if (!saved.ok)
            return saved;
    } else {
        // The document takes the name only once the file is written: a name
        // that failed is no file to open or pair.
        const AtomicImageWriter::Result written = AtomicImageWriter::write(m_SegmentedShown, file,
                                                                           m_Input.pixelSize());
        if (!written.ok)
            return Outcome::failure(Step::Saving, saveFailure(file, written.errorText));
    }
    // Reached only after the writing succeeded, whichever way was taken, so a failed save also
    // leaves the document marked as modified.
    m_SegmentedPath = file;
    m_RunResultUnsaved = false;
    emit saved();
    setModified(false);
    return {};
}

Outcome SegmentationDocument::saveStack(const QString& file)
{
    LabelFileSet::Request request;
    request.fileName = file;
    // A stack saved before any run has 0 classes counted; the request then carries 1.
    request.classes = std::max(m_NumberOfClasses, 1);
    request.pixelSize = m_Input.pixelSize();
    const LabelFileSet::Result written = writeLabels(request);
    return written.ok ? Outcome()
                      : Outcome::failure(Step::Saving, saveFailure(file, written.errorText));
}

// Works on a copy of the request: its pages are replaced by those of the document, while the file
// name, the classes and the pixel size are the caller's.
LabelFileSet::Result SegmentationDocument::writeLabels(LabelFileSet::Request request) const
{
    if (!m_Segmented || !m_Segmented->getImageBuffer())
        return {false, false, request.fileName, tr("There is no segmented image to save"), {}};
    const QSize size = pageSize();
    const unsigned char* const labels = m_Segmented->getImageBuffer();
    request.pages.clear();
    if (m_Pages == 1)
        return LabelFileSet::write(request, labels, size.width(), size.height());
    // Through the writer of varnix-segment, page by page from the one gray
    // image: the same files, and nothing held twice.
    for (int page = 0; page < m_Pages; ++page)
        request.pages.append(size);
    // Asked before the writer is created, so a request that cannot be carried out is refused
    // before a page is handed over.
    const QString problem = LabelFileSet::problem(request);
    if (!problem.isEmpty())
        return {false, false, request.fileName, problem, {}};
    LabelFileSet files(request);
    const std::size_t bytes = std::size_t(size.width()) * std::size_t(size.height());
    for (int page = 0; page < m_Pages; ++page) {
        // Pages go in from first to last. If one fails, the function returns without commit(), and
        // the result tells why.
        if (!files.addPage(labels + bytes * std::size_t(page), size.width(), size.height()))
            return files.result();
    }
    files.commit();
    return files.result();
}

QString SegmentationDocument::segmentedPathFor(const QString& inputPath) const
{
    // Compares the files the paths lead to and not the paths as text, so another spelling of the
    // same location still finds the segmentation.
    const bool sameInput = !m_InputPath.isEmpty() && QFileInfo(inputPath) == QFileInfo(m_InputPath);
    // A segmentation deleted since is not offered, and neither is one that was never saved, since
    // its path is empty.
    return sameInput && QFileInfo::exists(m_SegmentedPath) ? m_SegmentedPath : QString();
}

// Takes over the rows a batch reported for the images that are open, in place of those counted
// from the labels on opening. Rows that do not fit leave the present census alone.
void SegmentationDocument::setClassRows(const std::vector<ClassReportRow>& rows)
{
    if (rows.empty() || !hasInput() || !m_Segmented || m_SegmentedIsInputCopy)
        return;
    // The rows hold the model each page's run ended with, as the kernel
    // gave it, page after page; a batch of some pages only of a stack is no
    // census of it.
    const int firstPage = rows.front().page;
    // The rows of the first page give the number of classes. With 4 classes a stack of 3 pages
    // needs 12 rows; 8 rows cover two pages only and are refused by the test below.
    const int classes = int(std::count_if(rows.begin(), rows.end(), [firstPage](const auto& row) {
        return row.page == firstPage;
    }));
    if (std::size_t(classes) * std::size_t(m_Pages) != rows.size())
        return;
    std::vector<SegmentationOutcome> models(static_cast<std::size_t>(m_Pages));
    for (std::size_t r = 0; r < rows.size(); ++r) {
        // Relies on the rows lying page after page: with 4 classes, row 5 belongs to model 1 and
        // is its second class.
        SegmentationOutcome& model = models[r / std::size_t(classes)];
        model.means.push_back(rows[r].mean);
        model.variances.push_back(rows[r].variance);
    }
    // Kept in the document as well, so that a later recount by remap() uses the parameters of the
    // batch.
    m_RunParameters = rows.front().parameters;
    // Counted again as a run of the window counts them, so that the rows
    // and their warnings read as the window's do.
    countClasses(classes, models, labelledWholeModel(classes), m_RunParameters);
    // Set last, because countClasses() clears it.
    m_ClassRowsFromRun = true;
}

void SegmentationDocument::setModified(bool modified)
{
    // Signals a change only: saving twice in a row sends one signal. The member is set before the
    // signal, so a slot that asks the document gets the new state.
    if (modified == m_Modified)
        return;
    m_Modified = modified;
    emit modifiedChanged(modified);
}
