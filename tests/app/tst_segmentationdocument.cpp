/*
 * Checks a SegmentationDocument through its public calls: opening, remapping the gray range,
 * adopting run results, taking class rows, saving and pairing files. The usual pattern is to bring
 * a document into a known condition, take a State snapshot, attach Signals, perform one operation,
 * and then compare the snapshot and the signal counts. Runs are done by calling the kernel
 * directly on the document's buffers, after which the result is handed back for adoption. The test
 * files are written once into a temporary folder that the tests share, so a test that deletes a
 * file works on its own copy.
 */
#include "app/LabelCensus.h"
#include "app/SegmentationDocument.h"
#include "kernel/ClassCounts.h"
#include "kernel/ClassWarnings.h"
#include "kernel/SegmentationKernel.h"
#include "report/ClassCensus.h"
#include "support/DepthFixtures.h"
#include "support/LibtiffWriter.h"
#include "support/TestFiles.h"
#include "support/TestImages.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <vector>

namespace {

using TestImages::bytesOf;

using Step = SegmentationDocument::Outcome::Step;

// Left half dark, right half bright.
QImage twoRegions(int width, int height, int dark, int bright)
{
    // The half is an integer division: at width 48, columns 0 to 23 are dark and 24 to 47 bright.
    // Rows are reached through scanLine() because QImage may pad them.
    QImage image(width, height, QImage::Format_Grayscale8);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.scanLine(y)[x] = uchar(x < width / 2 ? dark : bright);
    return image;
}

// All a caller can see of a document.
struct State
{
    QString input;
    QString segmented;
    // The addresses stand for the identity of the images, not for their pixels. Bytes changed
    // inside the same buffer do not show up here, so tests that care compare bytesOf() as well.
    NorvImage* inputImage = nullptr;
    NorvImage* segmentedImage = nullptr;
    // QImage cache keys: an image that is built anew or written to gets another key even if its
    // pixels come out equal, so a needless rebuild counts as a change.
    qint64 inputShown = 0;
    qint64 segmentedShown = 0;
    QString mapping;
    bool modified = false;
    bool unsavedRun = false;
    bool copy = false;
    // Just the number of rows; their contents are not part of the comparison.
    qsizetype rows = 0;

    static State of(const SegmentationDocument& document)
    {
        // The aggregate is filled by position, so this list must keep the order in which the
        // members are declared. A new member needs an entry here and a term in operator==.
        return {document.inputPath(),
                document.segmentedPath(),
                document.inputImage().data(),
                document.segmentedImage().data(),
                document.input().shown().cacheKey(),
                document.segmentedShown().cacheKey(),
                document.input().mappingText(),
                document.isModified(),
                document.hasUnsavedRunResult(),
                document.segmentedIsInputCopy(),
                qsizetype(document.classRows().size())};
    }

    bool operator==(const State& o) const
    {
        return input == o.input && segmented == o.segmented && inputImage == o.inputImage
            && segmentedImage == o.segmentedImage && inputShown == o.inputShown
            && segmentedShown == o.segmentedShown && mapping == o.mapping && modified == o.modified
            && unsavedRun == o.unsavedRun && copy == o.copy && rows == o.rows;
    }
};

// Counts every signal of a document.
class Signals final
{
public:
    // The spies record from construction on. Tests create this after their preparation, or before
    // open() where the signals of opening are themselves under test.
    explicit Signals(SegmentationDocument& document)
        : opened(&document, &SegmentationDocument::opened),
          remapped(&document, &SegmentationDocument::inputRemapped),
          adopted(&document, &SegmentationDocument::resultAdopted),
          saved(&document, &SegmentationDocument::saved),
          modified(&document, &SegmentationDocument::modifiedChanged)
    {
    }

    int total() const
    {
        // Zero means that none of these five signals was sent. pageChanged is not among them;
        // stackRunsIntoACopy() watches it with a spy of its own.
        return int(opened.size() + remapped.size() + adopted.size() + saved.size()
                   + modified.size());
    }

    QSignalSpy opened;
    QSignalSpy remapped;
    QSignalSpy adopted;
    QSignalSpy saved;
    QSignalSpy modified;
};

// Segments the document's images in place, as a run of the window does.
SegmentationOutcome segmentInPlace(const SegmentationDocument& document,
                                   const SegmentationParameters& parameters)
{
    // The kernel writes straight into the segmented image's buffer, so its bytes change without
    // the document being told. Only adoptRunResult() afterwards brings the shown image, the rows
    // and the flags into line.
    const QSharedPointer<NorvImage> input = document.inputImage();
    return SegmentationKernel::segment(input->getImageBuffer(),
                                       document.segmentedImage()->getImageBuffer(),
                                       input->getImagePixelWidth(), input->getImagePixelHeight(),
                                       parameters, SegmentationCallbacks());
}

// Two classes suit the two halves of twoRegions(). Pass the same parameters to the run and to the
// adoption, since the class rows and the class count are expected to agree with them.
SegmentationParameters shortRun()
{
    SegmentationParameters parameters;
    parameters.emIterations = 2;
    parameters.mpmIterations = 2;
    parameters.numberOfClasses = 2;
    parameters.threads = 1;
    return parameters;
}

} // namespace

// Lets Step be a column type for addColumn() and QFETCH. The macro has to stand in the global
// namespace, outside the unnamed one above.
Q_DECLARE_METATYPE(SegmentationDocument::Outcome::Step)

// The window's document on its own, without a window: every operation
// either does all it says and tells it, or fails with a reason and leaves
// the document as it was.
class TestSegmentationDocument final : public QObject
{
    Q_OBJECT

private:
    // Shared by all tests of the class and never emptied in between, so a file written by one data
    // row is still there for the next.
    QTemporaryDir m_dir;
    // The raw 16-bit values of camera.tif, from which remap() works out the expected bytes without
    // asking the document.
    std::vector<std::uint16_t> m_counts;

    QString path(const QString& name) const
    {
        // An empty name stays empty, which is how a data row says "no file". filePath() would turn
        // it into the path of the folder.
        return name.isEmpty() ? QString() : m_dir.filePath(name);
    }

    QByteArray fileBytes(const QString& name) const
    {
        // Reads through QImage and not through the document, as an independent check. Rows are
        // packed without padding, and qGray() of equal red, green and blue gives that same value.
        // A file that cannot be read gives an empty array.
        const QImage image(path(name));
        QByteArray bytes;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                bytes.append(char(qGray(image.pixel(x, y))));
        return bytes;
    }

    // An input with a saved segmented file, not modified.
    void openSaved(SegmentationDocument& document)
    {
        QVERIFY(document.open(path("cells.tif"), path("labels.tif"), {}).ok);
        QVERIFY(!document.isModified());
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // cells.tif and labels.tif change at the same column, so each label covers exactly one
        // gray value of the input: 0 lies on 40 and 255 on 200. small.tif is there to mismatch in
        // size.
        QVERIFY(twoRegions(48, 32, 40, 200).save(path("cells.tif")));
        QVERIFY(twoRegions(48, 32, 0, 255).save(path("labels.tif")));
        QVERIFY(twoRegions(20, 16, 0, 255).save(path("small.tif")));
        QVERIFY(TestFiles::write(path("notes.txt"), "not an image"));
        const DepthFixtures::PhaseScene scene = DepthFixtures::threePhaseScene(5, 40, 30);
        m_counts = scene.counts12;
        QVERIFY(LibtiffWriter::write(path("camera.tif"), "w",
                                     {DepthFixtures::page16(40, 30, m_counts)}));
    }

    void open_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("segmented");
        QTest::addColumn<bool>("copy");
        QTest::addColumn<int>("classes");
        QTest::addColumn<int>("rows");
        // The gray copy tells nothing about classes, so both the class count and the number of
        // rows are 0.
        QTest::newRow("input alone") << "cells.tif"
                                     << "" << true << 0 << 0;
        QTest::newRow("input and its segmented file") << "cells.tif"
                                                      << "labels.tif" << false << 2 << 2;
        // Only the class count: there is no input to count the classes on.
        QTest::newRow("segmented file alone") << ""
                                              << "labels.tif" << false << 2 << 0;
    }

    // The input as it was read, the segmented image from its file or as the
    // input's gray copy in a buffer of its own, the flags of each, and the
    // classes of a segmented file, read off its gray values.
    void open()
    {
        QFETCH(QString, input);
        QFETCH(QString, segmented);
        QFETCH(bool, copy);
        SegmentationDocument document;
        // Attached before open(), because the signals of opening are counted below.
        Signals told(document);
        QVERIFY(document.open(path(input), path(segmented), {}).ok);

        QCOMPARE(told.opened.size(), 1);
        QCOMPARE(document.inputPath(), path(input));
        QCOMPARE(document.segmentedPath(), path(segmented));
        QCOMPARE(document.hasInput(), !input.isEmpty());
        QCOMPARE(bytesOf(document.inputImage()), input.isEmpty() ? QByteArray() : fileBytes(input));
        QCOMPARE(bytesOf(document.segmentedImage()), fileBytes(copy ? input : segmented));
        // The copy needs a buffer of its own, or a run in place would overwrite the input it is
        // reading.
        QVERIFY(document.segmentedImage() != document.inputImage());
        QCOMPARE(document.segmentedShown().size(), QSize(48, 32));
        QCOMPARE(document.segmentedIsInputCopy(), copy);
        // Only a gray copy lacks a file.
        QCOMPARE(document.isModified(), copy);
        // A new document starts unmodified and modifiedChanged reports changes only. Opening a
        // pair of files therefore sends none, while the unsaved gray copy sends one.
        QCOMPARE(told.modified.size(), copy ? 1 : 0);
        // Modified and unsaved run result are separate flags: a gray copy sets the first but not
        // the second.
        QVERIFY(!document.hasUnsavedRunResult());
        QFETCH(int, classes);
        QFETCH(int, rows);
        QCOMPARE(document.numberOfClasses(), classes);
        QCOMPARE(int(document.classRows().size()), rows);
        QVERIFY(!document.classRowsFromRun());
        QCOMPARE(document.saveProblem(), QString());
    }

    // A segmented file's classes against the input: the class model is the
    // labels', and the warnings are those of that model.
    void segmentedFileIsCounted()
    {
        SegmentationDocument document;
        QVERIFY(document.open(path("cells.tif"), path("labels.tif"), {}).ok);
        const std::vector<ClassReportRow>& rows = document.classRows();
        QCOMPARE(rows.size(), std::size_t(2));
        QCOMPARE(rows[0].gray, 0);
        QCOMPARE(rows[1].gray, 255);
        QCOMPARE(rows[0].pixels, qint64(24 * 32));
        QCOMPARE(rows[0].mean, 40.0);
        QCOMPARE(rows[1].mean, 200.0);
        // Class 1 holds 24 * 32 = 768 of the 1536 pixels, and no input pixel is zero, hence 768 /
        // 1536 = 0.5.
        QCOMPARE(rows[1].nonZeroFraction, 0.5);
        QCOMPARE(rows[0].parameters.numberOfClasses, 2);
        // Each class sits on one gray value.
        QCOMPARE(document.classWarnings().size(), 1);
        // Both classes have the same complaint, so they share one text, which is why the list has
        // a single entry. A class of one gray value has variance 0, below the floor of 1/12.
        QVERIFY2(document.classWarnings().first().startsWith(QStringLiteral(
                     "Class 0 (gray 0) sits on a single gray value (its variance is at or below "
                     "the floor of 1/12); Class 1 (gray 255) sits on a single gray value")),
                 qPrintable(document.classWarnings().first()));
    }

    void failedOpenKeepsTheDocument_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("segmented");
        QTest::addColumn<Step>("step");
        QTest::addColumn<QString>("reason");
        const QString failure = QStringLiteral("Error Loading Original Image");
        QTest::newRow("input is no image")
            << "notes.txt"
            << "" << Step::ReadingInput
            << failure + ": notes.txt: not an image: the file holds text";
        QTest::newRow("input is missing")
            << "missing.tif"
            << "" << Step::ReadingInput
            << failure + ": missing.tif: cannot be opened: No such file or directory";
        // The input is read without trouble here, so the failure comes after half of the new data
        // is at hand. None of it may reach the document.
        QTest::newRow("segmented file is missing")
            << "cells.tif"
            << "missing.tif" << Step::ReadingSegmented
            << failure + ": missing.tif: cannot be opened: No such file or directory";
        // Both files are readable and only the comparison of 20 x 16 with 48 x 32 fails, which is
        // a step of its own with its own wording.
        QTest::newRow("segmented file of another size")
            << "cells.tif"
            << "small.tif" << Step::Pairing
            << "Cannot use small.tif as the segmentation of cells.tif: it is 20 x 16 pixels, the "
               "image 48 x 32";
        // With no input named there is nothing to fail at the input step, so the segmented step
        // reports it. No file is to blame, and the reason is the bare lead text.
        QTest::newRow("neither") << ""
                                 << "" << Step::ReadingSegmented << failure;
    }

    void failedOpenKeepsTheDocument()
    {
        QFETCH(QString, input);
        QFETCH(QString, segmented);
        QFETCH(Step, step);
        QFETCH(QString, reason);
        SegmentationDocument document;
        // Starts from a document that holds two images, class rows and paths, so that there is
        // something a failed open could damage.
        openSaved(document);
        const State before = State::of(document);
        // Created after openSaved(), whose own signals would otherwise spoil the count of zero.
        Signals told(document);

        const SegmentationDocument::Outcome outcome = document.open(path(input), path(segmented),
                                                                    {});
        QVERIFY(!outcome.ok);
        QCOMPARE(outcome.failedStep, step);
        QCOMPARE(outcome.reason, reason);
        QVERIFY(State::of(document) == before);
        QCOMPARE(told.total(), 0);
    }

    void remap_data()
    {
        // "segmentedFirst" adopts a run before the remap, so the segmented image is no longer the
        // input's copy. "fileGone" deletes the input file while the document has it open.
        QTest::addColumn<bool>("segmentedFirst");
        QTest::addColumn<bool>("fileGone");
        QTest::newRow("the gray copy follows") << false << false;
        QTest::newRow("a result stays") << true << false;
        QTest::newRow("the file is gone") << false << true;
    }

    // A new range maps the input again, and with it the segmented image
    // while that is the input's copy; a result's classes are counted again
    // against the new bytes, with a model estimated from its labels.
    void remap()
    {
        QFETCH(bool, segmentedFirst);
        QFETCH(bool, fileGone);
        const QString camera = path("camera-remap.tif");
        // Each row works on a fresh copy because one of them deletes it. The removal comes first
        // since QFile::copy() does not overwrite an existing file.
        QFile::remove(camera);
        QVERIFY(QFile::copy(path("camera.tif"), camera));
        SegmentationDocument document;
        QVERIFY(document.open(camera, QString(), {}).ok);
        QVERIFY(document.input().mappingText().startsWith(QLatin1String("16-bit, range ")));
        if (segmentedFirst) {
            const SegmentationOutcome run = segmentInPlace(document, shortRun());
            QVERIFY(document.adoptRunResult(document.segmentedImage(), run, shortRun()).ok);
        }
        const State before = State::of(document);
        const QByteArray result = bytesOf(document.segmentedImage());
        // Remapping reads the input file again, so it can fail although the image is already open.
        if (fileGone)
            QVERIFY(QFile::remove(camera));
        Signals told(document);

        // The parsed text "0:8190" must lead to the same mapping as RangeMapping::window(0, 8190),
        // which builds the expected bytes below.
        const SegmentationDocument::Outcome outcome = document.remap(
            RangeMapping::parseMode("0:8190").mode);
        if (fileGone) {
            QCOMPARE(outcome.failedStep, Step::ReadingInput);
            QVERIFY(outcome.reason.startsWith(
                QStringLiteral("Error Loading Original Image: camera-remap.tif: ")));
            QVERIFY(State::of(document) == before);
            QCOMPARE(told.total(), 0);
            return;
        }
        QVERIFY(outcome.ok);
        QCOMPARE(told.remapped.size(), 1);
        QCOMPARE(document.input().mappingText(),
                 QStringLiteral("16-bit, range 0..8190 mapped to 0..255"));
        QByteArray expected;
        const RangeMapping window = RangeMapping::window(0, 8190);
        for (const std::uint16_t v : m_counts)
            expected.append(char(window.map(v)));
        QCOMPARE(bytesOf(document.inputImage()), expected);
        // The copy takes on the new input bytes, while a result keeps the labels it had before the
        // remap.
        QCOMPARE(bytesOf(document.segmentedImage()), segmentedFirst ? result : expected);
        QCOMPARE(document.numberOfClasses(), segmentedFirst ? shortRun().numberOfClasses : 0);
        QCOMPARE(int(document.classRows().size()), document.numberOfClasses());
        // The rows were counted again, so they no longer pass as the run's, even where the labels
        // still come from a run.
        QVERIFY(!document.classRowsFromRun());
        if (segmentedFirst) {
            // The expected model is estimated from the new input bytes and the unchanged labels.
            // The means of the earlier run belong to the old mapping and would not fit.
            const SegmentationOutcome model = LabelCensus::modelOf(
                document.inputImage()->getImageBuffer(),
                document.segmentedImage()->getImageBuffer(),
                std::size_t(document.inputImage()->getTotalPixels()), document.numberOfClasses());
            for (const ClassReportRow& row : document.classRows())
                QCOMPARE(row.mean, model.means[std::size_t(row.classIndex)]);
        }
        QCOMPARE(document.isModified(), before.modified);
    }

    // A finished run's result becomes the segmented image with its class
    // rows; a result of other images is refused.
    void adoptRunResult()
    {
        SegmentationDocument document;
        QVERIFY(document.open(path("cells.tif"), QString(), {}).ok);
        // Opening the input alone leaves the document modified. Without this reset the adoption
        // would change nothing there, and the one modifiedChanged expected below would not come.
        document.setModified(false);
        const SegmentationOutcome run = segmentInPlace(document, shortRun());
        QVERIFY(run.finished());
        const State before = State::of(document);
        Signals told(document);

        // The bytes are equal but the object is another one: a result is recognised by the
        // identity of its image, not by its contents.
        const QSharedPointer<NorvImage> other = TestImages::copyOf(document.segmentedImage());
        const SegmentationDocument::Outcome refused = document.adoptRunResult(other, run,
                                                                              shortRun());
        QCOMPARE(refused.failedStep, Step::AdoptingResult);
        QVERIFY(State::of(document) == before);
        QCOMPARE(told.total(), 0);

        QVERIFY(document.adoptRunResult(document.segmentedImage(), run, shortRun()).ok);
        QCOMPARE(told.adopted.size(), 1);
        QCOMPARE(told.modified.size(), 1);
        QVERIFY(document.isModified());
        QVERIFY(document.hasUnsavedRunResult());
        QVERIFY(!document.segmentedIsInputCopy());
        // The run wrote into the buffer behind the document's back, so this shows that adoption
        // refreshes the shown image. 48 is the width in pixels at one byte each, which leaves out
        // any row padding.
        QImage shown = document.segmentedShown();
        QByteArray shownBytes;
        for (int y = 0; y < shown.height(); ++y)
            shownBytes.append(reinterpret_cast<const char*>(shown.constScanLine(y)), 48);
        QCOMPARE(shownBytes, bytesOf(document.segmentedImage()));
        const std::vector<ClassReportRow>& rows = document.classRows();
        QCOMPARE(rows.size(), std::size_t(2));
        // Each pixel is counted in one class, so the two rows add up to 48 * 32 = 1536.
        QCOMPARE(qint64(rows[0].pixels + rows[1].pixels), qint64(48 * 32));
        QCOMPARE(QString::fromStdString(rows[0].file), path("cells.tif"));
        QVERIFY(document.classRowsFromRun());
        QCOMPARE(document.numberOfClasses(), 2);
        // Taken from the run's own model, not estimated again from the labels as after a remap.
        QCOMPARE(rows[0].mean, run.means[0]);
    }

    // A stack's run writes into a copy of its own: the document stays as it
    // was until that very copy is adopted, with one model per page; the
    // page shown clamps to the pages, and the rows of the page and of the
    // whole stack count their own pixels.
    void stackRunsIntoACopy()
    {
        constexpr int Width = 12;
        constexpr int Height = 8;
        constexpr int Pages = 3;
        QList<LibtiffWriter::Page> pages;
        for (int page = 0; page < Pages; ++page) {
            // The dark part is 4, 5 and 6 columns wide on pages 0, 1 and 2, so the pages differ
            // and a mix-up between them can show in the bytes.
            std::vector<std::uint8_t> gray(std::size_t(Width) * Height);
            for (std::size_t i = 0; i < gray.size(); ++i)
                gray[i] = std::uint8_t(int(i % Width) < 4 + page ? 30 : 220);
            pages.append(DepthFixtures::page8(Width, Height, gray));
        }
        QVERIFY(LibtiffWriter::write(path("stack.tif"), "w", pages));
        SegmentationDocument document;
        QVERIFY(document.open(path("stack.tif"), QString(), {}).ok);
        QCOMPARE(document.pageCount(), Pages);
        QCOMPARE(document.pageSize(), QSize(Width, Height));
        QSignalSpy pageChanged(&document, &SegmentationDocument::pageChanged);
        // Pages count from 0, so 7 clamps to 2. Setting page 2 again is no change and sends no
        // second signal.
        document.setCurrentPage(7);
        QCOMPARE(document.currentPage(), Pages - 1);
        document.setCurrentPage(Pages - 1);
        QCOMPARE(pageChanged.size(), 1);

        const QSharedPointer<NorvImage> segmented = document.segmentedImage();
        const QByteArray before = bytesOf(segmented);
        // The output starts as a copy of the segmented bytes in a buffer of its own, so the run
        // can write to it while the document keeps showing the old image.
        const QSharedPointer<NorvImage> output = document.runOutput();
        QVERIFY(output && output != segmented);
        QCOMPARE(bytesOf(output), before);
        constexpr std::size_t bytes = std::size_t(Width) * Height;
        // Pages lie one after another in the buffer, 12 * 8 = 96 bytes each, so page 2 starts at
        // byte 192. Each page is segmented on its own and gives one model, in page order.
        const auto segmentPages = [&document](const QSharedPointer<NorvImage>& into) {
            std::vector<SegmentationOutcome> models;
            for (int page = 0; page < Pages; ++page)
                models.push_back(SegmentationKernel::segment(
                    document.inputImage()->getImageBuffer() + bytes * std::size_t(page),
                    into->getImageBuffer() + bytes * std::size_t(page), Width, Height, shortRun(),
                    SegmentationCallbacks()));
            return models;
        };
        segmentPages(output);
        QCOMPARE(bytesOf(document.segmentedImage()), before);

        // An earlier run's output, or a model short, is no result of the
        // last run.
        const QSharedPointer<NorvImage> last = document.runOutput();
        const std::vector<SegmentationOutcome> models = segmentPages(last);
        // This output was filled by a complete run, but the later call of runOutput() has taken
        // its place. The next check offers the right output with one model for three pages.
        QVERIFY(!document.adoptStackResult(output, models, false, shortRun()).ok);
        QVERIFY(!document.adoptStackResult(last, {models.front()}, false, shortRun()).ok);
        QCOMPARE(bytesOf(document.segmentedImage()), before);
        QVERIFY(document.adoptStackResult(last, models, false, shortRun()).ok);
        // The very object that was adopted becomes the segmented image; its bytes are not copied
        // into the old one.
        QCOMPARE(document.segmentedImage(), last);
        QCOMPARE(document.currentPage(), Pages - 1);
        QVERIFY(document.classRowsFromRun());
        // Two classes on each of three pages make 6 rows. The page's own rows cover 96 pixels and
        // those of the stack 288.
        QCOMPARE(document.reportRows().size(), std::size_t(2 * Pages));
        const auto pixelsOf = [](const std::vector<ClassReportRow>& rows) {
            qint64 pixels = 0;
            for (const ClassReportRow& row : rows)
                pixels += qint64(row.pixels);
            return pixels;
        };
        QCOMPARE(pixelsOf(document.classRows()), qint64(bytes));
        QCOMPARE(pixelsOf(document.stackClassRows()), qint64(bytes) * Pages);
        // Rows number pages from 1, the document from 0: current page 2 is page 3 in the row.
        QCOMPARE(document.classRows().front().page, Pages);
    }

    // A batch's rows of a segmented file opened beside its input are taken
    // as a run's: its class count (three, where the labels tell two), its
    // model, its warnings grouped as a run's are; they go as a run's go.
    void batchRowsAreARunsRows()
    {
        SegmentationDocument document;
        QVERIFY(document.open(path("cells.tif"), path("labels.tif"), {}).ok);
        QCOMPARE(document.numberOfClasses(), 2);
        SegmentationParameters parameters = shortRun();
        parameters.numberOfClasses = 3;
        SegmentationOutcome model;
        // The label file holds only 0 and 255, which go with the means 40 and 200. The class
        // between them has no pixels, and its infinite variance stands for a model without data.
        model.means = {40.0, 0.0, 200.0};
        model.variances = {0.5, std::numeric_limits<double>::infinity(), 0.5};
        const NorvImage& input = *document.inputImage();
        const NorvImage& labels = *document.segmentedImage();
        // Counted outside the document, as a batch would, from the same two buffers. The document
        // has to take these rows as they are.
        const std::vector<ClassReportRow> rows = ClassCensus::count(
            path("cells.tif").toStdString(), 1, input.getImageBuffer(), labels.getImageBuffer(),
            input.getImagePixelWidth(), input.getImagePixelHeight(), model, parameters,
            RangeMapping::unmapped(), PixelCalibration());
        const State before = State::of(document);
        Signals told(document);

        document.setClassRows(rows);
        QCOMPARE(told.total(), 0);
        // The count follows the rows and their parameters. The labels alone had told two classes
        // when the file was opened.
        QCOMPARE(document.numberOfClasses(), 3);
        QVERIFY(document.classRowsFromRun());
        QCOMPARE(document.classRows().size(), rows.size());
        for (std::size_t c = 0; c < rows.size(); ++c) {
            QCOMPARE(document.classRows()[c].pixels, rows[c].pixels);
            QCOMPARE(document.classRows()[c].mean, rows[c].mean);
            QCOMPARE(document.classRows()[c].parameters.emIterations, parameters.emIterations);
        }
        QStringList grouped;
        // The expected warnings go through the kernel's own steps: count the pixels, check them
        // against the model, then group the findings for three classes.
        const ClassCounts counts =
            SegmentationKernel::countClasses(input.getImageBuffer(), labels.getImageBuffer(),
                                             std::size_t(input.getTotalPixels()), 3);
        for (const ClassWarningGroup& group : SegmentationKernel::groupWarnings(
                 SegmentationKernel::checkClasses(counts, model.means, model.variances), 3))
            grouped << QString::fromStdString(group.text);
        // Two empty lists would be equal too, so the comparison means something only if there is a
        // warning.
        QVERIFY(!grouped.isEmpty());
        QCOMPARE(document.classWarnings(), grouped);
        QCOMPARE(State::of(document).modified, before.modified);

        // Mapped again, the file's three classes are counted on the new bytes.
        QVERIFY(document.remap(RangeMapping::Mode()).ok);
        // The recount keeps the three classes taken over from the rows and does not fall back to
        // the two that the labels show.
        QCOMPARE(document.numberOfClasses(), 3);
        QVERIFY(!document.classRowsFromRun());

        // Rows of no segmentation change nothing.
        QVERIFY(document.open(path("cells.tif"), QString(), {}).ok);
        // The segmented image is the input's gray copy here, so there is no segmentation these
        // rows could describe.
        document.setClassRows(rows);
        QCOMPARE(document.numberOfClasses(), 0);
        QVERIFY(document.classRows().empty());
    }

    void save_data()
    {
        // The first two targets can be written. The others fail for different reasons: an unknown
        // suffix, a folder of that name, and a parent folder that does not exist.
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("written");
        QTest::newRow("a new file") << "saved.tif" << true;
        QTest::newRow("over the earlier file") << "earlier.tif" << true;
        QTest::newRow("no image format") << "result.xyz" << false;
        QTest::newRow("a folder in the file's place") << "folder.tif" << false;
        QTest::newRow("no such folder") << "nowhere/saved.tif" << false;
    }

    // A save that works makes the file the segmented file and the document
    // saved; one that fails keeps the earlier file and its name.
    void save()
    {
        QFETCH(QString, target);
        QFETCH(bool, written);
        // Makes a folder with the name of an image file. mkpath() also succeeds if it is already
        // there, so each row can repeat the call.
        QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("folder.tif")));
        SegmentationDocument document;
        QVERIFY(document.open(path("cells.tif"), QString(), {}).ok);
        // Gives the document a segmented file on disk before the run, so that a failed save has an
        // earlier file and name to preserve.
        QVERIFY(document.save(path("earlier.tif")).ok);
        const QByteArray earlier = TestFiles::readAll(path("earlier.tif"));
        // Run and adoption come after that save, so the document holds an unsaved result that
        // differs in state from earlier.tif.
        const SegmentationOutcome run = segmentInPlace(document, shortRun());
        QVERIFY(document.adoptRunResult(document.segmentedImage(), run, shortRun()).ok);
        const State before = State::of(document);
        Signals told(document);

        const SegmentationDocument::Outcome outcome = document.save(path(target));
        QCOMPARE(outcome.ok, written);
        if (!written) {
            QCOMPARE(outcome.failedStep, Step::Saving);
            // The message shows the path with the platform's own separators, so the expected text
            // has to be converted as well.
            QVERIFY(outcome.reason.startsWith(QStringLiteral("Error saving segmented image to %1: ")
                                                  .arg(QDir::toNativeSeparators(path(target)))));
            QVERIFY(State::of(document) == before);
            QCOMPARE(told.total(), 0);
            // Compared byte for byte as a file, so even rewriting it with equal pixels but other
            // contents would be noticed.
            QCOMPARE(TestFiles::readAll(path("earlier.tif")), earlier);
            return;
        }
        QCOMPARE(document.segmentedPath(), path(target));
        QVERIFY(!document.isModified());
        QVERIFY(!document.hasUnsavedRunResult());
        QCOMPARE(told.saved.size(), 1);
        // Read back from disk through QImage: the labels must survive the file format unchanged.
        QCOMPARE(fileBytes(target), bytesOf(document.segmentedImage()));
    }

    // Nothing to save before the first open.
    void saveWithoutAnImage()
    {
        SegmentationDocument document;
        Signals told(document);
        QCOMPARE(document.saveProblem(), QStringLiteral("There is no segmented image to save"));
        const SegmentationDocument::Outcome outcome = document.save(path("never.tif"));
        // save() gives the same reason that saveProblem() announces beforehand, and it creates no
        // file.
        QCOMPARE(outcome.reason, document.saveProblem());
        QVERIFY(!QFileInfo::exists(path("never.tif")));
        QCOMPARE(told.total(), 0);
    }

    void segmentedPathFor_data()
    {
        QTest::addColumn<QString>("next");
        QTest::addColumn<bool>("removed");
        QTest::addColumn<bool>("kept");
        QTest::newRow("the same input") << "cells.tif" << false << true;
        // This becomes the folder's path followed by "/./cells.tif", so inputs have to be compared
        // as files and not as strings.
        QTest::newRow("the same input, another spelling") << "./cells.tif" << false << true;
        QTest::newRow("another input") << "labels.tif" << false << false;
        QTest::newRow("the segmented file is gone") << "cells.tif" << true << false;
    }

    // A segmented file goes only with the input it belongs to.
    void segmentedPathFor()
    {
        QFETCH(QString, next);
        QFETCH(bool, removed);
        QFETCH(bool, kept);
        // A copy of its own, since one row deletes it and labels.tif is needed by other tests.
        const QString pairedLabels = path("paired.tif");
        QFile::remove(pairedLabels);
        QVERIFY(QFile::copy(path("labels.tif"), pairedLabels));
        SegmentationDocument document;
        QVERIFY(document.open(path("cells.tif"), pairedLabels, {}).ok);
        // Deleted after the open, while the document still remembers the path: whether the file
        // exists has to be looked up at the time of the question.
        if (removed)
            QVERIFY(QFile::remove(pairedLabels));
        QCOMPARE(document.segmentedPathFor(path(next)), kept ? pairedLabels : QString());
    }
};

// Runs with a QCoreApplication and no window system, which is enough because the document handles
// images as QImage and uses no widgets.
QTEST_GUILESS_MAIN(TestSegmentationDocument)
#include "tst_segmentationdocument.moc"
