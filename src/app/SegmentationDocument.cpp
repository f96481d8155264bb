#include "app/SegmentationDocument.h"

#include "app/LabelCensus.h"
#include "imageio/AtomicImageWriter.h"
#include "imageio/GrayImageConversion.h"
#include "kernel/ClassCounts.h"
#include "kernel/ClassWarnings.h"
#include "kernel/ParameterTable.h"
#include "report/ClassCensus.h"

#include <QDir>
#include <QFileInfo>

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

// The warnings of a segmentation, one text per cause (ClassWarningGroup).
QStringList groupedWarnings(const NorvImage& input, const NorvImage& segmented, int classes,
                            const SegmentationOutcome& outcome)
{
    const ClassCounts counts =
        SegmentationKernel::countClasses(input.getImageBuffer(), segmented.getImageBuffer(),
                                         std::size_t(input.getTotalPixels()), classes);
    QStringList texts;
    for (const ClassWarningGroup& group : SegmentationKernel::groupWarnings(
             SegmentationKernel::checkClasses(counts, outcome.means, outcome.variances), classes))
        texts.append(QString::fromStdString(group.text));
    return texts;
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
    if (!inputPath.isEmpty()) {
        input = OpenedImage::openInput(inputPath, mode);
        if (!input.isOpen())
            return Outcome::failure(Step::ReadingInput, loadFailure(inputPath, input.reason()));
    }
    QSharedPointer<NorvImage> segmented;
    QImage shown;
    const Outcome read = readSegmented(input, inputPath, segmentedPath, &segmented, &shown);
    if (!read.ok)
        return read;

    m_InputPath = inputPath;
    m_SegmentedPath = segmentedPath;
    m_Input = input;
    m_Segmented = segmented;
    m_SegmentedShown = shown;
    m_RunResultUnsaved = false;
    m_SegmentedIsInputCopy = segmentedPath.isEmpty();
    m_RunParameters = SegmentationParameters();
    countLabelledClasses(0);
    emit opened();
    // The input's gray copy has no file yet.
    if (segmentedPath.isEmpty())
        setModified(true);
    return {};
}

Outcome SegmentationDocument::readSegmented(const OpenedImage& input, const QString& inputPath,
                                            const QString& segmentedPath,
                                            QSharedPointer<NorvImage>* gray, QImage* shown)
{
    if (segmentedPath.isEmpty() && input.isOpen()) {
        // Before any run the segmented image is the input itself, and a gray
        // copy of its own seeds the first run.
        *shown = input.shown();
        *gray = input.grayCopy();
        return *gray
            ? Outcome()
            : Outcome::failure(Step::CopyingInput, loadFailure(inputPath, notConvertedReason()));
    }
    // An empty name names no file: with no input there is nothing to show.
    if (segmentedPath.isEmpty())
        return Outcome::failure(Step::ReadingSegmented, loadFailure());
    const OpenedImage segmented = OpenedImage::openSegmented(segmentedPath);
    if (!segmented.isOpen())
        return Outcome::failure(segmented.shown().isNull() ? Step::ReadingSegmented
                                                           : Step::ConvertingSegmented,
                                loadFailure(segmentedPath, segmented.reason()));
    // A segmentation labels the pixels of its image one for one.
    const QSize size = segmented.shown().size();
    const QSize inputSize = input.shown().size();
    if (input.isOpen() && size != inputSize)
        return Outcome::failure(
            Step::Pairing,
            tr("Cannot use %1 as the segmentation of %2: it is %3 x %4 pixels, the image %5 x %6")
                .arg(QFileInfo(segmentedPath).fileName(), QFileInfo(inputPath).fileName())
                .arg(size.width())
                .arg(size.height())
                .arg(inputSize.width())
                .arg(inputSize.height()));
    *gray = segmented.gray();
    *shown = segmented.shown();
    return {};
}

Outcome SegmentationDocument::remap(const RangeMapping::Mode& mode)
{
    if (!hasInput())
        return {};
    const OpenedImage input = OpenedImage::openInput(m_InputPath, mode);
    if (!input.isOpen())
        return Outcome::failure(Step::ReadingInput, loadFailure(m_InputPath, input.reason()));
    QSharedPointer<NorvImage> copy;
    QImage shown;
    if (m_SegmentedIsInputCopy) {
        const Outcome copied = readSegmented(input, m_InputPath, QString(), &copy, &shown);
        if (!copied.ok)
            return copied;
    }

    m_Input = input;
    if (m_SegmentedIsInputCopy) {
        m_Segmented = copy;
        m_SegmentedShown = shown;
    }
    countLabelledClasses(m_NumberOfClasses);
    emit inputRemapped();
    return {};
}

Outcome SegmentationDocument::adoptRunResult(const QSharedPointer<NorvImage>& output,
                                             const SegmentationOutcome& outcome,
                                             const SegmentationParameters& parameters)
{
    // A run's result belongs to the images it was given.
    if (!hasInput() || !output || output != m_Segmented)
        return Outcome::failure(Step::AdoptingResult,
                                tr("The segmentation belongs to an image that is no longer open"));
    const QImage display = GrayImageConversion::toDisplayImage(*m_Segmented);
    if (display.isNull())
        return Outcome::failure(Step::AdoptingResult,
                                tr("Not enough memory to show the segmented image"));
    m_RunParameters = parameters;
    countClasses(parameters.numberOfClasses, outcome, parameters);
    m_ClassRowsFromRun = true;
    m_SegmentedShown = display;
    m_RunResultUnsaved = true;
    m_SegmentedIsInputCopy = false;
    emit resultAdopted();
    setModified(true);
    return {};
}

void SegmentationDocument::countClasses(int classes, const SegmentationOutcome& outcome,
                                        const SegmentationParameters& parameters)
{
    m_NumberOfClasses = classes;
    m_ClassRows.clear();
    m_ClassWarnings.clear();
    m_ClassRowsFromRun = false;
    if (classes <= 0 || !hasInput() || !m_Segmented)
        return;
    const NorvImage& image = *m_Input.gray();
    SegmentationParameters counted = parameters;
    counted.numberOfClasses = classes;
    m_ClassRows = ClassCensus::count(m_InputPath.toStdString(), 1, image.getImageBuffer(),
                                     m_Segmented->getImageBuffer(), image.getImagePixelWidth(),
                                     image.getImagePixelHeight(), outcome, counted, m_Input.range(),
                                     m_Input.pixelSize().calibration());
    m_ClassWarnings = groupedWarnings(image, *m_Segmented, classes, outcome);
}

void SegmentationDocument::countLabelledClasses(int classes)
{
    if (m_SegmentedIsInputCopy || !m_Segmented || !m_Segmented->getImageBuffer()) {
        countClasses(0, SegmentationOutcome(), m_RunParameters);
        return;
    }
    const unsigned char* const labels = m_Segmented->getImageBuffer();
    const std::size_t count = std::size_t(m_Segmented->getTotalPixels());
    if (classes <= 0)
        classes = LabelCensus::classCountOf(labels, count,
                                            int(ParameterTable::declaration("classes").maximum));
    // The labels pair with the input pixel for pixel; without an input
    // only their count is known.
    const SegmentationOutcome model = hasInput()
        ? LabelCensus::modelOf(m_Input.gray()->getImageBuffer(), labels, count, classes)
        : SegmentationOutcome();
    countClasses(classes, model, m_RunParameters);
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
    // The document takes the name only once the file is written: a name
    // that failed is no file to open or pair.
    const AtomicImageWriter::Result written = AtomicImageWriter::write(m_SegmentedShown, file,
                                                                       m_Input.pixelSize());
    if (!written.ok)
        return Outcome::failure(Step::Saving,
                                tr("Error saving segmented image to %1: %2")
                                    .arg(QDir::toNativeSeparators(file), written.errorText));
    m_SegmentedPath = file;
    m_RunResultUnsaved = false;
    emit saved();
    setModified(false);
    return {};
}

QString SegmentationDocument::segmentedPathFor(const QString& inputPath) const
{
    const bool sameInput = !m_InputPath.isEmpty() && QFileInfo(inputPath) == QFileInfo(m_InputPath);
    return sameInput && QFileInfo::exists(m_SegmentedPath) ? m_SegmentedPath : QString();
}

void SegmentationDocument::setClassRows(const std::vector<ClassReportRow>& rows)
{
    if (rows.empty() || !hasInput() || !m_Segmented || m_SegmentedIsInputCopy)
        return;
    // The rows hold the model the batch's run ended with, as the kernel
    // gave it; its warnings are found again as a run of the window finds
    // them, so that they read as the window's do.
    SegmentationOutcome model;
    for (const ClassReportRow& row : rows) {
        model.means.push_back(row.mean);
        model.variances.push_back(row.variance);
    }
    m_NumberOfClasses = int(rows.size());
    m_RunParameters = rows.front().parameters;
    m_ClassRows = rows;
    m_ClassWarnings = groupedWarnings(*m_Input.gray(), *m_Segmented, m_NumberOfClasses, model);
    m_ClassRowsFromRun = true;
}

void SegmentationDocument::setModified(bool modified)
{
    if (modified == m_Modified)
        return;
    m_Modified = modified;
    emit modifiedChanged(modified);
}
