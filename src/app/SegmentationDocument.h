#pragma once

#include "image/NorvImage.h"
#include "imageio/OpenedImage.h"
#include "kernel/RangeMapping.h"
#include "kernel/SegmentationOutcome.h"
#include "kernel/SegmentationParameters.h"
#include "report/ClassReportRow.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QSharedPointer>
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

        static Outcome failure(Step step, const QString& reason) { return {false, step, reason}; }
    };

    explicit SegmentationDocument(QObject* parent = nullptr);

    // Makes inputPath and segmentedPath the document, each read under the
    // range mode given. With segmentedPath empty, the segmented image is a
    // gray copy of the input, and the document is modified; otherwise the
    // segmented file must be of the input's size, and the modified state
    // is left as it was, and its classes are counted (numberOfClasses(),
    // classRows()). An empty inputPath gives a document of the
    // segmented file alone. Emits opened(). A failure names the file and
    // why: "Error Loading Original Image: name: reason", or "Cannot use
    // b.tif as the segmentation of a.tif: it is W x H pixels, the image W x
    // H".
    Outcome open(const QString& inputPath, const QString& segmentedPath,
                 const RangeMapping::Mode& mode);
    // Reads the input again under mode, and with it the segmented image
    // while that is the input's gray copy; a result or a segmented file
    // stays, and its classes are counted again against the new bytes, with
    // a class model estimated from its labels, since the model of its run
    // belongs to the bytes it was fitted to. Emits inputRemapped().
    Outcome remap(const RangeMapping::Mode& mode);
    // Takes the finished run that wrote into output (segmentedImage()) with
    // parameters as the segmented image: shown, counted into class rows,
    // modified and not saved. Refused for an output that is not this
    // document's segmented image. Emits resultAdopted().
    Outcome adoptRunResult(const QSharedPointer<NorvImage>& output,
                           const SegmentationOutcome& outcome,
                           const SegmentationParameters& parameters);
    // Writes the segmented image to file (AtomicImageWriter: a failure
    // leaves the file that was there), in the format of its suffix, with
    // the input's pixel size. Written, file becomes the segmented file and
    // the document is saved; emits saved(). Otherwise the segmented file
    // stays what it was: "Error saving segmented image to <file>: reason".
    Outcome save(const QString& file);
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
    QSharedPointer<NorvImage> inputImage() const { return m_Input.gray(); }
    QSharedPointer<NorvImage> segmentedImage() const { return m_Segmented; }
    // The segmented image as shown and saved; null before the first open.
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
    // The class rows of the segmented image against the input (ClassCensus)
    // and their warnings, grouped by cause (each group's text): with the
    // class model of the run right after it, else with one estimated from
    // the labels (classRowsFromRun() false). Empty while numberOfClasses()
    // is 0 or there is no input.
    const std::vector<ClassReportRow>& classRows() const { return m_ClassRows; }
    QStringList classWarnings() const { return m_ClassWarnings; }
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
    void modifiedChanged(bool modified);

private:
    // Counts the classes of the segmented image against the input, with the
    // class model of outcome, into the rows and warnings.
    void countClasses(int classes, const SegmentationOutcome& outcome,
                      const SegmentationParameters& parameters);
    // Counts them with a model estimated from the labels, with classes
    // classes, or as many as the gray values tell when classes is 0.
    void countLabelledClasses(int classes);
    // The segmented image that goes with input, read from inputPath: the
    // file segmentedPath, or the input's gray copy when that is empty.
    static Outcome readSegmented(const OpenedImage& input, const QString& inputPath,
                                 const QString& segmentedPath, QSharedPointer<NorvImage>* gray,
                                 QImage* shown);

    QString m_InputPath;
    QString m_SegmentedPath;
    OpenedImage m_Input;
    QSharedPointer<NorvImage> m_Segmented;
    QImage m_SegmentedShown;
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
