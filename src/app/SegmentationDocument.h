#pragma once

#include "app/StackCensus.h"
#include "image/NorvImage.h"
#include "imageio/LabelFileSet.h"
#include "imageio/OpenedImage.h"
#include "kernel/RangeMapping.h"
#include "kernel/SegmentationOutcome.h"
#include "kernel/SegmentationParameters.h"
#include "report/ClassReportRow.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QSharedPointer>
#include <QSize>
#include <QString>
#include <QStringList>

#include <vector>

// The main window's document: an input image and its segmented image, with
// their files, what the window shows of them, whether they hold changes
// that are not saved, and the class rows of the result. The segmented
// image is a gray copy of the input until a run's result or a segmented
// file replaces it; a run writes its result into segmentedImage()'s buffer
// and then hands it over with adoptRunResult().
//
// Every operation either succeeds and emits what changed, or fails with the
// user-visible reason and leaves the document exactly as it was. No widget
// is involved: the window shows what the signals tell.
//
// A running task shares the two gray images. Its owner ends the run before
// open() or remap() replace them, and hands over only the result of a run
// that wrote into this document's segmented image; save() writes
// segmentedShown(), an image of its own, and may be called during a run.
//
// A file of several pages of one size opens as a stack (OpenedImage): both
// images then hold every page, one after another, each once; the document
// shows one page at a time (currentPage()), whose images are made when it
// is shown. A stack's run writes into an image of its own (runOutput()),
// so that the document stays as it was until the run's result is adopted.
// Its class rows are those of every page and of the whole stack.
class SegmentationDocument final : public QObject
{
    Q_OBJECT

public:
    // How an operation ended.
    struct Outcome
    {
        // The step that failed, for a caller that names it.
        enum class Step {
            None,
            // The input file could not be read or converted.
            ReadingInput,
            // There is no segmented file to read, or it could not be read.
            ReadingSegmented,
            // The segmented file was read but not converted to gray.
            ConvertingSegmented,
            // The input's gray copy for the segmented image could not be made.
            CopyingInput,
            // The segmented image is of another size than the input.
            Pairing,
            // The run's result could not be taken over.
            AdoptingResult,
            Saving
        };

        bool ok = true;
        Step failedStep = Step::None;
        // Why it failed, for the user; empty on success.
        QString reason;
        // What the user should know of an open that succeeded but did not
        // open all of a file ("b.tif: its 3 pages differ in size; only the
        // first page is open"); empty otherwise.
        QString note;

        static Outcome failure(Step step, const QString& reason)
        {
            Outcome failed;
            failed.ok = false;
            failed.failedStep = step;
            failed.reason = reason;
            return failed;
        }
    };

    explicit SegmentationDocument(QObject* parent = nullptr);

    // Makes inputPath and segmentedPath the document, each read under the
    // range mode given. With segmentedPath empty, the segmented image is a
    // gray copy of the input, and the document is modified; otherwise the
    // segmented file must be of the input's size, and the modified state
    // is left as it was, and its classes are counted (numberOfClasses(),
    // classRows()). An empty inputPath gives a document of the
    // segmented file alone. A stack's segmented file must hold as many
    // pages. Emits opened(), showing the first page. A failure names the
    // file and why: "Error Loading Original Image: name: reason", or
    // "Cannot use b.tif as the segmentation of a.tif: it is W x H pixels,
    // the image W x H" (or "it has 3 pages, the image 40", "it has 1
    // page, the image 40").
    Outcome open(const QString& inputPath, const QString& segmentedPath,
                 const RangeMapping::Mode& mode);
    // Reads the input again under mode, and with it the segmented image
    // while that is the input's gray copy; a result or a segmented file
    // stays, and its classes are counted again against the new bytes, with
    // a class model estimated from its labels, since the model of its run
    // belongs to the bytes it was fitted to. Refused when the file no longer
    // holds the pages and size of its segmented image. Emits
    // inputRemapped().
    Outcome remap(const RangeMapping::Mode& mode);
    // Takes the finished run that wrote into output (segmentedImage()) with
    // parameters as the segmented image: shown, counted into class rows,
    // modified and not saved. Refused for an output that is not this
    // document's segmented image. Emits resultAdopted().
    Outcome adoptRunResult(const QSharedPointer<NorvImage>& output,
                           const SegmentationOutcome& outcome,
                           const SegmentationParameters& parameters);
    // The image a run of this document writes into: segmentedImage() for
    // one page; for a stack a copy of it of its own, which only
    // adoptStackResult() takes over (null when there is no memory for it).
    QSharedPointer<NorvImage> runOutput();
    // Takes the finished run of a stack that wrote into output (the last
    // runOutput()) with parameters, models holding the class model of
    // every page (the one model of the volume on every page when volume):
    // the segmented image, counted, modified and not saved, showing the
    // page it showed. Refused for any other output. Emits resultAdopted().
    Outcome adoptStackResult(const QSharedPointer<NorvImage>& output,
                             const std::vector<SegmentationOutcome>& models, bool volume,
                             const SegmentationParameters& parameters);
    // Writes the segmented image to file (AtomicImageWriter: a failure
    // leaves the file that was there), in the format of its suffix, with
    // the input's pixel size; a stack every page into one TIFF file
    // (LabelFileSet, as varnix-segment writes one). Written, file
    // becomes the segmented file and the document is saved; emits saved().
    // Otherwise the segmented file stays what it was: "Error saving
    // segmented image to <file>: reason".
    Outcome save(const QString& file);
    // Writes the segmented image, every page of a stack, as the label files
    // request asks for (LabelFileSet, its pages set here); a failure names
    // the file and why.
    LabelFileSet::Result writeLabels(LabelFileSet::Request request) const;
    // Why save() cannot write at all now ("There is no segmented image to
    // save"); empty when it can.
    QString saveProblem() const;

    QString inputPath() const { return m_InputPath; }
    // The file the segmented image was opened from or saved to, or the name
    // chosen for its next save; empty when it has none.
    QString segmentedPath() const { return m_SegmentedPath; }
    // Names the file the next save writes to; emits nothing, since no file
    // was written.
    void setSegmentedPath(const QString& path) { m_SegmentedPath = path; }
    // The segmented file that goes with inputPath when it is opened next:
    // the document's own, while it exists and inputPath is the input it
    // belongs to; empty otherwise, since a segmented file never pairs with
    // another image than its own.
    QString segmentedPathFor(const QString& inputPath) const;

    // The input as it was read: its gray image (null without an input), the
    // image shown, its raw samples, mapping and pixel size.
    const OpenedImage& input() const { return m_Input; }
    bool hasInput() const { return !m_Input.gray().isNull(); }
    // The gray images, every page of a stack one after another.
    QSharedPointer<NorvImage> inputImage() const { return m_Input.gray(); }
    QSharedPointer<NorvImage> segmentedImage() const { return m_Segmented; }
    // The input's page shown as an image of its own: inputImage() for one
    // page, a copy of the page of a stack; null without an input or memory
    // for the copy.
    QSharedPointer<NorvImage> inputPageImage() const;

    // The pages of the document's images (1 for an image, and before the
    // first open) and the size of each.
    int pageCount() const { return m_Pages; }
    QSize pageSize() const { return m_SegmentedShown.size(); }
    // The page shown, from 0. setCurrentPage() shows another (clamped to
    // the pages) and emits pageChanged() when it changed.
    int currentPage() const { return m_CurrentPage; }
    void setCurrentPage(int page);
    // The input's page shown; null without an input.
    QImage inputShown() const { return m_InputShown; }
    // The segmented image's page shown, the whole image saved for one page;
    // null before the first open.
    QImage segmentedShown() const { return m_SegmentedShown; }

    // Changes not saved: a gray copy without a file, or a run's result.
    bool isModified() const { return m_Modified; }
    void setModified(bool modified);
    // The segmented image holds a run's result not saved since.
    bool hasUnsavedRunResult() const { return m_RunResultUnsaved; }
    // The segmented image is the input's gray copy, not a segmentation, so
    // a run starts from the image itself.
    bool segmentedIsInputCopy() const { return m_SegmentedIsInputCopy; }

    // The classes of the segmented image shown: those of the run that made
    // it, or, for a segmented file, the count its gray values are the
    // labels of (LabelCensus); 0 while it is the input's copy or no
    // segmentation.
    int numberOfClasses() const { return m_NumberOfClasses; }
    // The class rows of the page shown against the input (ClassCensus)
    // and their warnings, grouped by cause (each group's text): with the
    // class model of the run right after it, else with one estimated from
    // the labels (classRowsFromRun() false). Empty while numberOfClasses()
    // is 0 or there is no input.
    const std::vector<ClassReportRow>& classRows() const { return m_ClassRows; }
    QStringList classWarnings() const { return m_ClassWarnings; }
    // The same of a stack's pages counted as one: with the one model of a
    // volume, else with a model estimated from all the labels. Empty for
    // one page.
    const std::vector<ClassReportRow>& stackClassRows() const { return m_Census.stackRows(); }
    QStringList stackClassWarnings() const { return m_Census.stackWarnings(); }
    // The rows of every page, as varnix-segment reports the file.
    const std::vector<ClassReportRow>& reportRows() const { return m_Census.rows(); }
    // The rows are those of a finished run, with the parameters and the
    // model it ended with, as varnix-segment reports them: of a run of
    // this document, or of the batch that wrote its segmented file.
    bool classRowsFromRun() const { return m_ClassRowsFromRun; }
    // Takes rows, a batch's rows of the segmented image as it is now (the
    // run's own, as its report lists them), as the class rows of a run:
    // their classes, parameters and model, with the warnings of that model
    // grouped by cause. Rows of no input or no segmentation are ignored.
    // Emits nothing.
    void setClassRows(const std::vector<ClassReportRow>& rows);

signals:
    // A new document: both paths, both images, the flags.
    void opened();
    // The input's bytes and what is shown of it, and the segmented image
    // with them when it is the input's copy; the class rows are gone.
    void inputRemapped();
    // The segmented image is a run's result, with its class rows.
    void resultAdopted();
    // The segmented image was written to segmentedPath().
    void saved();
    // Another page is shown: both images shown and the page's class rows.
    void pageChanged();
    void modifiedChanged(bool modified);

private:
    // The segmented image of the document, as readSegmented() gives it.
    struct Segmented
    {
        QSharedPointer<NorvImage> gray;
        QImage shown;
        int pages = 1;
        QString note;
    };

    // Counts the classes of the segmented image against the input, with
    // the class model of each page in models and whole for the stack, into
    // the census and the rows and warnings of the page shown.
    void countClasses(int classes, const std::vector<SegmentationOutcome>& models,
                      const SegmentationOutcome& whole, const SegmentationParameters& parameters);
    // Counts them with models estimated from the labels, with classes
    // classes, or as many as the gray values tell when classes is 0.
    void countLabelledClasses(int classes);
    // adoptRunResult() and adoptStackResult() of output, whose page shown is
    // display, once it is known to be the result of the last run.
    Outcome takeRunResult(const QSharedPointer<NorvImage>& output, const QImage& display,
                          const std::vector<SegmentationOutcome>& models, bool volume,
                          const SegmentationParameters& parameters);
    // The model of a stack's pages counted as one, estimated from all the
    // labels; none for one page.
    SegmentationOutcome labelledWholeModel(int classes) const;
    // The pages both images hold, for the census.
    StackCensus::Pages censusPages() const;
    // The page shown of both images and its rows, after currentPage() or
    // the images changed.
    void showPage();
    // The segmented image that goes with input, read from inputPath: the
    // file segmentedPath, or the input's gray copy when that is empty (a
    // stack's own gray pages, which no run writes into).
    static Outcome readSegmented(const OpenedImage& input, const QString& inputPath,
                                 const QString& segmentedPath, Segmented* segmented);
    // save() of a stack.
    Outcome saveStack(const QString& file);

    QString m_InputPath;
    QString m_SegmentedPath;
    OpenedImage m_Input;
    QSharedPointer<NorvImage> m_Segmented;
    QImage m_SegmentedShown;
    QImage m_InputShown;
    int m_Pages = 1;
    int m_CurrentPage = 0;
    // The output of a stack's run under way, which only it may adopt.
    QWeakPointer<NorvImage> m_RunOutput;
    StackCensus m_Census;
    bool m_Modified = false;
    bool m_RunResultUnsaved = false;
    bool m_SegmentedIsInputCopy = false;
    int m_NumberOfClasses = 0;
    std::vector<ClassReportRow> m_ClassRows;
    QStringList m_ClassWarnings;
    bool m_ClassRowsFromRun = false;
    // The parameters of the run that made the segmented image; the
    // defaults for a segmented file.
    SegmentationParameters m_RunParameters;
};
