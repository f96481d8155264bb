#include "app/LabelExportDialog.h"
#include "app/support/WindowFixtures.h"
#include "app/support/WindowTestMain.h"
#include "app/support/WindowUnderTest.h"
#include "engine/RunController.h"
#include "image/NorvImage.h"
#include "imageio/GrayImageConversion.h"
#include "imageio/OpenedImage.h"
#include "kernel/ParameterChoice.h"
#include "kernel/ParameterTable.h"
#include "kernel/SegmentationKernel.h"
#include "support/DepthFixtures.h"
#include "support/LibtiffWriter.h"
#include "support/TestFiles.h"
#include "views/NorvImageGraphicsDelegate.h"
#include "views/OrthogonalCuts.h"
#include "views/PixelReadout.h"
#include "widgets/ClassTable.h"
#include "widgets/ParticlePanel.h"
#include "widgets/StackBar.h"
#include "widgets/VolumeOptions.h"

#include <QAction>
#include <QComboBox>
#include <QDockWidget>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QtTest>

#include <cmath>
#include <numeric>
#include <random>

using Kind = ScriptedDialogs::Kind;

namespace {

constexpr int Width = 40;
constexpr int PageHeight = 28;
constexpr int Pages = 5;

// Two noisy phases whose boundary moves from page to page, so that every
// page segments differently, and a third on threePhasePage; 16-bit
// samples, so that the one mapping of the whole stack matters.
std::vector<std::uint16_t> stackSamples(int pages, std::uint32_t seed, int threePhasePage = -1)
{
    std::mt19937 generator(seed);
    std::normal_distribution<double> noise(0.0, 300.0);
    std::vector<std::uint16_t> samples;
    for (int page = 0; page < pages; ++page) {
        for (int y = 0; y < PageHeight; ++y) {
            for (int x = 0; x < Width; ++x) {
                const bool bright = x + y / 2 > 12 + 3 * page;
                // A third phase, brighter still, in the lower rows of one page.
                const bool third = page == threePhasePage && y > PageHeight / 2;
                const double value = (third ? 4000.0 : bright ? 2400.0 : 800.0) + noise(generator);
                samples.push_back(std::uint16_t(std::clamp(std::lround(value), 1L, 4095L)));
            }
        }
    }
    return samples;
}

// A stack of pages, 16-bit, with ImageJ's pixel width of 0.25 micron and
// page spacing (0.5 micron by default) when calibrated.
bool writeStack(const QString& path, int pages, bool calibrated, std::uint32_t seed = 7,
                const QByteArray& spacing = "0.5", int threePhasePage = -1)
{
    const std::vector<std::uint16_t> samples = stackSamples(pages, seed, threePhasePage);
    const std::size_t bytes = std::size_t(Width) * PageHeight;
    QList<LibtiffWriter::Page> list;
    for (int page = 0; page < pages; ++page) {
        LibtiffWriter::Page written = DepthFixtures::page16(
            Width, PageHeight,
            std::vector<std::uint16_t>(samples.begin() + std::ptrdiff_t(bytes * page),
                                       samples.begin() + std::ptrdiff_t(bytes * (page + 1))));
        if (calibrated) {
            written.xResolution = 4.0f;
            written.yResolution = 4.0f;
            written.resolutionUnit = 1;
            written.description = QByteArray("ImageJ=1.54f\nimages=") + QByteArray::number(pages)
                + "\nslices=" + QByteArray::number(pages) + "\nunit=micron\nspacing=" + spacing
                + "\n";
        }
        list.append(written);
    }
    return LibtiffWriter::write(path, "w", list);
}

// Gray pages of one size, as a multi-page label file.
bool writeLabels(const QString& path, int pages, int width = Width, int height = PageHeight)
{
    QList<LibtiffWriter::Page> list;
    for (int page = 0; page < pages; ++page)
        list.append(
            DepthFixtures::page8(width, height,
                                 std::vector<std::uint8_t>(std::size_t(width) * std::size_t(height),
                                                           std::uint8_t(page % 2 ? 255 : 0))));
    return LibtiffWriter::write(path, "w", list);
}

QByteArray bytesOf(const QSharedPointer<NorvImage>& image)
{
    return QByteArray(reinterpret_cast<const char*>(image->getImageBuffer()),
                      qsizetype(image->getTotalPixels()));
}

QByteArray pageOf(const QByteArray& stack, int page)
{
    return stack.mid(qsizetype(page) * Width * PageHeight, qsizetype(Width) * PageHeight);
}

// The gray bytes of every page of a stack file as the window opens it.
QByteArray fileBytes(const QString& path, int* pages = nullptr)
{
    const OpenedImage opened = OpenedImage::openSegmented(path);
    if (pages)
        *pages = opened.pageCount();
    return opened.isOpen() ? bytesOf(opened.gray()) : QByteArray();
}

// Runs varnix-segment quietly with arguments; false with its errors in
// *failure when it fails.
bool runCommandLine(QStringList arguments, QString* failure)
{
    arguments.prepend(QStringLiteral("--quiet"));
    QProcess tool;
    tool.start(QStringLiteral(VARNIX_BIN_DIR "/varnix-segment"), arguments);
    if (!tool.waitForFinished(120000) || tool.exitCode() != 0) {
        *failure = QString::fromLocal8Bit(tool.readAllStandardError());
        return false;
    }
    return true;
}

StackBar* stackBar(const WindowUnderTest& window)
{
    return window.widget<StackBar>("stackBar");
}

VolumeOptions* volumeOptions(const WindowUnderTest& window)
{
    return window.widget<VolumeOptions>("volumeOptions");
}

// The input's page as its pane holds it, at full size.
QByteArray inputPaneBytes(const WindowUnderTest& window)
{
    const QList<NorvImageGraphicsDelegate*> delegates =
        window.findChildren<NorvImageGraphicsDelegate*>();
    return delegates.isEmpty() ? QByteArray()
                               : WindowFixtures::grayBytes(delegates.first()->cachedImage());
}

QByteArray segmentedPaneBytes(const WindowUnderTest& window)
{
    return WindowFixtures::grayBytes(window.segmentedPaneImage());
}

} // namespace

// A file of several pages in the window: one page shown at a time, every
// page segmented as varnix-segment segments it, or all as one volume; the
// class table of the page or of the stack; a multi-page result saved and
// opened again; cuts across the pages.
class TestWindowStack final : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_stack;

    QString path(const QString& name) const { return m_dir->filePath(name); }

    // Exports the window's class report to window.csv through the scripted
    // dialog.
    void exportReport(WindowUnderTest& window) const
    {
        window.dialogs->pick(path("window.csv"));
        window.trigger("actionExport_Class_Report");
        QVERIFY2(QFileInfo::exists(path("window.csv")), qPrintable(window.messageText()));
    }

    // Runs varnix-segment with arguments on input into cli.tif, with its
    // report in cli.csv.
    void runWithReport(QStringList arguments, const QString& input) const
    {
        arguments << QStringLiteral("--report=") + path("cli.csv") << input << path("cli.tif");
        QString failure;
        QVERIFY2(runCommandLine(arguments, &failure), qPrintable(failure));
    }

private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_stack = path("sections.tif");
        QVERIFY(writeStack(m_stack, Pages, true));
    }

    // The slider, Page Up and Page Down choose the page both panes show,
    // "page k of N" names it, and the readout tells it; the ends stay put.
    void pagesThroughTheStack()
    {
        WindowUnderTest window;
        QVERIFY(window.showExposed());
        window.open(m_stack);
        StackBar* bar = stackBar(window);
        QVERIFY(bar->isVisible());
        QVERIFY(volumeOptions(window)->isVisible());
        QCOMPARE(bar->pageText(), QStringLiteral("page 1 of 5"));
        const OpenedImage opened = OpenedImage::openInput(m_stack, RangeMapping::Mode());
        const QByteArray gray = bytesOf(opened.gray());
        QCOMPARE(inputPaneBytes(window), pageOf(gray, 0));

        window.originalView()->setFocus();
        QTest::keyClick(&window, Qt::Key_PageUp);
        QCOMPARE(bar->page(), 0);
        QTest::keyClick(&window, Qt::Key_PageDown);
        QTest::keyClick(&window, Qt::Key_PageDown);
        QCOMPARE(bar->page(), 2);
        QCOMPARE(bar->pageText(), QStringLiteral("page 3 of 5"));
        QCOMPARE(inputPaneBytes(window), pageOf(gray, 2));
        // Before a run the segmented pane shows the input's page too.
        QCOMPARE(segmentedPaneBytes(window), pageOf(gray, 2));

        bar->findChild<QSlider*>()->setValue(5);
        QCOMPARE(bar->pageText(), QStringLiteral("page 5 of 5"));
        QCOMPARE(inputPaneBytes(window), pageOf(gray, 4));
        QTest::keyClick(&window, Qt::Key_PageDown);
        QCOMPARE(bar->page(), 4);

        QString readout;
        connect(window.findChild<PixelReadout*>(), &PixelReadout::textChanged, this,
                [&readout](const QString& text) { readout = text; });
        WindowUnderTest::moveOverPixel(window.originalView(), Width, 3, 4);
        QVERIFY2(readout.startsWith(
                     QStringLiteral("x 3, y 4, page 5 | gray %1")
                         .arg(int(uchar(gray[4 * Width * PageHeight + 4 * Width + 3])))),
                 qPrintable(readout));
    }

    // An image of one page shows nothing of stacks, and the page keys do
    // nothing.
    void anImageShowsNoStackControls()
    {
        const QString image = path("one.tif");
        QVERIFY(writeStack(image, 1, false));
        WindowUnderTest window;
        QVERIFY(window.showExposed());
        window.open(m_stack);
        window.open(image);
        QVERIFY(!stackBar(window)->isVisible());
        QVERIFY(!volumeOptions(window)->isVisible());
        QVERIFY(!window.widget<QComboBox>("classScope")->isVisible());
        QVERIFY(window.findChild<QDockWidget*>(QStringLiteral("cutsDock"))->isHidden());
        QVERIFY(!window.widget<QAction>("actionNext_Page")->isEnabled());
        const QByteArray before = inputPaneBytes(window);
        QTest::keyClick(&window, Qt::Key_PageDown);
        QCOMPARE(inputPaneBytes(window), before);
    }

    // Segment runs every page as varnix-segment does: the saved file and
    // the exported report are the command line's, byte for byte, and the
    // saved file keeps the pixel size and the page spacing.
    void segmentsEveryPageAsTheCommandLine()
    {
        WindowUnderTest window;
        window.setLoops(3, 2);
        window.widget<QSpinBox>("m_NumClasses")->setValue(3);
        window.open(m_stack);
        window.trigger("actionNext_Page");
        QList<int> started;
        connect(window.findChild<RunController*>(), &RunController::pageStarted, this,
                [&started](int page) { started << page; });
        QVERIFY(window.segmentAndWait());
        QCOMPARE(started, QList<int>({0, 1, 2, 3, 4}));
        QVERIFY2(window.statusText().startsWith(QStringLiteral("Segmented 5 pages in ")),
                 qPrintable(window.statusText()));
        QVERIFY(window.isWindowModified());
        QCOMPARE(stackBar(window)->page(), 1);

        const QString saved = path("window.tif");
        window.dialogs->pick(saved);
        window.trigger("actionSave");
        QVERIFY2(QFileInfo::exists(saved), qPrintable(window.messageText()));
        QVERIFY(!window.isWindowModified());
        exportReport(window);

        runWithReport({QStringLiteral("--em=3"), QStringLiteral("--mpm=2"),
                       QStringLiteral("--classes=3")},
                      m_stack);
        int pages = 0;
        const QByteArray labels = fileBytes(saved, &pages);
        QCOMPARE(pages, Pages);
        QCOMPARE(labels, fileBytes(path("cli.tif")));
        QCOMPARE(TestFiles::readAll(path("window.csv")), TestFiles::readAll(path("cli.csv")));
        for (int page = 0; page < Pages; ++page) {
            const LibtiffWriter::Resolution written = LibtiffWriter::readResolution(saved, page);
            QCOMPARE(written.x, 4.0f);
            QVERIFY2(written.description.contains("spacing=0.5"), written.description.constData());
        }
        // The pane shows the result's page.
        QCOMPARE(segmentedPaneBytes(window), pageOf(labels, 1));
    }

    // The class table shows the page shown, or the whole stack: the same
    // classes, counted over every page.
    void classesOfThePageAndOfTheStack()
    {
        WindowUnderTest window;
        window.setLoops(2, 2);
        window.open(m_stack);
        QVERIFY(window.segmentAndWait());
        auto* scope = window.widget<QComboBox>("classScope");
        auto* table = window.findChild<ClassTable*>();
        constexpr int PixelsColumn = 3;
        const auto pixelsShown = [table] {
            QList<qint64> pixels;
            for (int row = 0; row < table->rowCount(); ++row)
                pixels << table->item(row, PixelsColumn)->text().toLongLong();
            return pixels;
        };
        const auto sum = [](const QList<qint64>& pixels) {
            return std::accumulate(pixels.begin(), pixels.end(), qint64(0));
        };
        QCOMPARE(table->rowCount(), 2);
        const QList<qint64> firstPage = pixelsShown();
        QCOMPARE(sum(firstPage), qint64(Width) * PageHeight);
        window.trigger("actionNext_Page");
        window.trigger("actionNext_Page");
        window.trigger("actionNext_Page");
        QVERIFY(pixelsShown() != firstPage);
        QCOMPARE(sum(pixelsShown()), qint64(Width) * PageHeight);
        scope->setCurrentIndex(1);
        QCOMPARE(table->rowCount(), 2);
        QCOMPARE(sum(pixelsShown()), qint64(Width) * PageHeight * Pages);
        // The whole stack's counts do not change with the page.
        const QList<qint64> whole = pixelsShown();
        window.trigger("actionPrevious_Page");
        QCOMPARE(pixelsShown(), whole);
    }

    // A cancel at any page leaves the document as it was: the panes, the
    // file to save, and no result.
    void cancelInTheMiddleOfTheStack_data()
    {
        QTest::addColumn<int>("cancelAt");
        QTest::newRow("second page") << 1;
        QTest::newRow("last page") << Pages - 1;
    }

    void cancelInTheMiddleOfTheStack()
    {
        QFETCH(int, cancelAt);
        WindowUnderTest window;
        // Pages long enough that the cancel lands in the page it is meant for.
        window.setLoops(400, 50);
        window.open(m_stack);
        window.trigger("actionNext_Page");
        const QByteArray before = segmentedPaneBytes(window);
        auto* run = window.findChild<RunController*>();
        QList<int> started;
        connect(run, &RunController::pageStarted, this, [&window, &started, cancelAt](int page) {
            started << page;
            if (page == cancelAt)
                window.segmentButton()->click();
        });
        QVERIFY(window.segmentAndWait());
        QCOMPARE(started.last(), cancelAt);
        QCOMPARE(window.statusText(), QStringLiteral("Segmentation Cancelled"));
        QCOMPARE(segmentedPaneBytes(window), before);
        QCOMPARE(window.segmentedTitle(), QStringLiteral("Unsaved Segmented Image"));
        QCOMPARE(window.findChild<ClassTable*>()->rowCount(), 0);
        // What Save writes is the input's gray copy still.
        const QString saved = path("after cancel.tif");
        window.dialogs->pick(saved);
        window.trigger("actionSave");
        QCOMPARE(fileBytes(saved),
                 bytesOf(OpenedImage::openInput(m_stack, RangeMapping::Mode()).gray()));
    }

    // A saved result opens again as the stack's segmentation: every page,
    // with its classes counted from the labels.
    void savedResultOpensAgain()
    {
        const QString saved = path("sections-segmented.tif");
        QByteArray labels;
        {
            WindowUnderTest window;
            window.setLoops(2, 2);
            window.open(m_stack);
            QVERIFY(window.segmentAndWait());
            window.dialogs->pick(saved);
            window.trigger("actionSave");
            labels = fileBytes(saved);
            QCOMPARE(labels.size(), Width * PageHeight * Pages);
        }
        WindowUnderTest window;
        window.open(m_stack);
        window._openSegmentedImage(saved);
        QVERIFY2(window.messageText().isEmpty(), qPrintable(window.messageText()));
        QCOMPARE(window.segmentedTitle(), saved);
        for (int page = 0; page < Pages; ++page) {
            stackBar(window)->findChild<QSlider*>()->setValue(page + 1);
            QCOMPARE(segmentedPaneBytes(window), pageOf(labels, page));
        }
        QCOMPARE(window.findChild<ClassTable*>()->rowCount(), 2);
    }

    // A segmentation of another size or page count is refused, and the one
    // shown stays.
    void segmentationOfOtherPagesRefused_data()
    {
        QTest::addColumn<int>("pages");
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("reason");
        QTest::newRow("one page") << 1 << Width << "it has 1 page, the image 5";
        QTest::newRow("fewer pages") << 3 << Width << "it has 3 pages, the image 5";
        QTest::newRow("more pages") << 7 << Width << "it has 7 pages, the image 5";
        QTest::newRow("another size")
            << Pages << Width + 1 << "it is 41 x 28 pixels, the image 40 x 28";
    }

    void segmentationOfOtherPagesRefused()
    {
        QFETCH(int, pages);
        QFETCH(int, width);
        QFETCH(QString, reason);
        const QString labels = path("labels.tif");
        QVERIFY(writeLabels(labels, pages, width));
        WindowUnderTest window;
        window.open(m_stack);
        const QByteArray before = segmentedPaneBytes(window);
        window._openSegmentedImage(labels);
        QCOMPARE(window.messageText(),
                 QStringLiteral("Cannot use labels.tif as the segmentation of sections.tif: ")
                     + reason);
        QCOMPARE(window.originalTitle(), m_stack);
        QCOMPARE(segmentedPaneBytes(window), before);
        QCOMPARE(stackBar(window)->pageText(), QStringLiteral("page 1 of 5"));
    }

    // As one volume the result is the kernel's volume, with the
    // neighbourhood and weight chosen; the weight by default is the pixel
    // width over the page spacing, or 1 where the file tells neither.
    void segmentsOneVolume_data()
    {
        QTest::addColumn<bool>("calibrated");
        QTest::addColumn<int>("neighbours");
        QTest::addColumn<QString>("weight");
        QTest::addColumn<double>("expectedWeight");
        QTest::newRow("calibrated, default weight") << true << 26 << QString() << 0.5;
        QTest::newRow("uncalibrated, default weight") << false << 6 << QString() << 1.0;
        QTest::newRow("weight typed") << true << 18 << "2.25" << 2.25;
    }

    void segmentsOneVolume()
    {
        QFETCH(bool, calibrated);
        QFETCH(int, neighbours);
        QFETCH(QString, weight);
        QFETCH(double, expectedWeight);
        const QString file = path("volume.tif");
        QVERIFY(writeStack(file, Pages, calibrated, 11));
        WindowUnderTest window;
        window.setLoops(2, 2);
        window.widget<QSpinBox>("m_NumClasses")->setValue(3);
        window.open(file);
        VolumeOptions* options = volumeOptions(window);
        options->setVolume(true);
        options->setNeighbours(neighbours);
        if (!weight.isEmpty())
            options->weightField()->setText(weight);
        QVERIFY(window.segmentAndWait());
        QVERIFY2(window.statusText().startsWith(
                     QStringLiteral("Segmented 5 pages as one volume in ")),
                 qPrintable(window.statusText()));

        const QSharedPointer<NorvImage> input =
            OpenedImage::openInput(file, RangeMapping::Mode()).gray();
        QByteArray expected = bytesOf(input);
        SegmentationParameters parameters;
        parameters.emIterations = 2;
        parameters.mpmIterations = 2;
        parameters.numberOfClasses = 3;
        VolumeParameters field;
        field.neighbours = neighbours;
        field.outOfPlaneWeight = expectedWeight;
        const SegmentationOutcome outcome = SegmentationKernel::segmentVolume(
            input->getImageBuffer(), reinterpret_cast<unsigned char*>(expected.data()), Width,
            PageHeight, Pages, parameters, field);
        QVERIFY(outcome.finished());
        const QString saved = path("volume-segmented.tif");
        window.dialogs->pick(saved);
        window.trigger("actionSave");
        QCOMPARE(fileBytes(saved), expected);
    }

    // With the weight it proposes, the window's volume is varnix-segment
    // --volume's on the same file, also where the weight is no short
    // decimal (0.25 micron pixels, pages 0.3 micron apart); Export Class
    // Report writes --volume --report's rows, byte for byte, one per class
    // of the whole volume; the whole stack's classes show the volume in the
    // unit cubed where the file tells the pixel size and the page spacing.
    void volumeAsTheCommandLine_data()
    {
        QTest::addColumn<bool>("calibrated");
        QTest::newRow("pixel size and spacing") << true;
        QTest::newRow("no pixel size") << false;
    }

    void volumeAsTheCommandLine()
    {
        QFETCH(bool, calibrated);
        const QString file = path("serial.tif");
        QVERIFY(writeStack(file, Pages, calibrated, 5, "0.3"));
        WindowUnderTest window;
        window.setLoops(2, 3);
        window.open(file);
        volumeOptions(window)->setVolume(true);
        // The weight as typed is the weight itself, to the last bit.
        QCOMPARE(volumeOptions(window)->weightField()->text().toDouble(),
                 calibrated ? 0.25 / 0.3 : 1.0);
        QVERIFY(window.segmentAndWait());
        const QString saved = path("window.tif");
        window.dialogs->pick(saved);
        window.trigger("actionSave");
        exportReport(window);

        runWithReport({QStringLiteral("--em=2"), QStringLiteral("--mpm=3"),
                       QStringLiteral("--volume")},
                      file);
        const QByteArray labels = fileBytes(saved);
        QCOMPARE(labels.size(), Width * PageHeight * Pages);
        QCOMPARE(labels, fileBytes(path("cli.tif")));
        QCOMPARE(TestFiles::readAll(path("window.csv")), TestFiles::readAll(path("cli.csv")));

        window.widget<QComboBox>("classScope")->setCurrentIndex(1);
        auto* table = window.findChild<ClassTable*>();
        constexpr int PixelsColumn = 3;
        constexpr int SizeColumn = 8;
        QCOMPARE(table->rowCount(), 2);
        qint64 pixels = 0;
        for (int row = 0; row < table->rowCount(); ++row)
            pixels += table->item(row, PixelsColumn)->text().toLongLong();
        QCOMPARE(pixels, qint64(Width) * PageHeight * Pages);
        QCOMPARE(table->horizontalHeaderItem(SizeColumn)->text(), QStringLiteral("Volume"));
        QCOMPARE(table->isColumnHidden(SizeColumn), !calibrated);
        if (calibrated)
            for (int row = 0; row < table->rowCount(); ++row)
                QVERIFY2(table->item(row, SizeColumn)->text().endsWith(QStringLiteral(" µm³")),
                         qPrintable(table->item(row, SizeColumn)->text()));
        // A page of the volume still tells its own area.
        window.widget<QComboBox>("classScope")->setCurrentIndex(0);
        QCOMPARE(table->horizontalHeaderItem(SizeColumn)->text(), QStringLiteral("Area"));
    }

    // Export Labels writes every page, as varnix-segment --labels writes
    // the stack's result, byte for byte.
    void exportLabelsOfEveryPage()
    {
        WindowUnderTest window;
        window.setLoops(2, 2);
        window.open(m_stack);
        QVERIFY(window.segmentAndWait());
        LabelExportDialog::Choice choice;
        choice.fileName = path("labels.tif");
        choice.labels = LabelEncoding::Kind::Index;
        window.dialogs->chooseLabels(choice);
        window.trigger("actionExport_Labels");
        QVERIFY2(QFileInfo::exists(choice.fileName), qPrintable(window.messageText()));

        const QString cliResult = path("cli.tif");
        QString failure;
        QVERIFY2(runCommandLine({QStringLiteral("--em=2"), QStringLiteral("--mpm=2"),
                                 QStringLiteral("--labels=index"), m_stack, cliResult},
                                &failure),
                 qPrintable(failure));
        QCOMPARE(TestFiles::readAll(choice.fileName), TestFiles::readAll(cliResult));
    }

    // The particle tab counts the regions of the page shown, not of the
    // pages laid one under another.
    void particlesOfThePageShown()
    {
        WindowUnderTest window;
        QVERIFY(window.showExposed());
        window.setLoops(2, 2);
        window.open(m_stack);
        QVERIFY(window.segmentAndWait());
        window.trigger("actionNext_Page");
        window.trigger("actionNext_Page");
        auto* panel = window.findChild<ParticlePanel*>();
        window.findChild<QTabWidget*>(QStringLiteral("classTabs"))->setCurrentWidget(panel);
        QVERIFY(QTest::qWaitFor([panel] { return !panel->rows().empty(); }, 10000));
        for (const ParticleReportRow& row : panel->rows()) {
            QCOMPARE(row.page, 3);
            QCOMPARE(row.width, Width);
            QCOMPARE(row.height, PageHeight);
        }
    }

    // Suggest chooses from the page shown, as the kernel's choice does for
    // that page alone.
    void suggestsFromThePageShown()
    {
        const QString file = path("three phases on page 3.tif");
        QVERIFY(writeStack(file, Pages, false, 7, "", 2));
        WindowUnderTest window;
        window.open(file);
        window.trigger("actionNext_Page");
        window.trigger("actionNext_Page");
        SegmentationParameters parameters;
        parameters.gamma = window.widget<QLineEdit>("m_Gamma")->text().toFloat();
        parameters.mpmIterations = window.widget<QSpinBox>("m_MpmIterations")->value();
        for (const char* name : {"classes", "beta", "em"})
            ParameterTable::setAutomatic(parameters, ParameterTable::declaration(name), true);
        const QByteArray gray = bytesOf(OpenedImage::openInput(file, RangeMapping::Mode()).gray());
        const ParameterChoice::Result expected = ParameterChoice::choose(
            reinterpret_cast<const unsigned char*>(pageOf(gray, 2).constData()), nullptr, Width,
            PageHeight, parameters);
        QVERIFY(expected.finished() && expected.chosen());
        QCOMPARE(expected.parameters.numberOfClasses, 3);

        auto* suggest = window.widget<QPushButton>("m_SuggestBtn");
        suggest->click();
        QVERIFY(QTest::qWaitFor([suggest] { return suggest->text() == QLatin1String("Suggest"); },
                                60000));
        QCOMPARE(window.widget<QSpinBox>("m_NumClasses")->value(),
                 expected.parameters.numberOfClasses);
        QCOMPARE(window.widget<QSpinBox>("m_EmIterations")->value(),
                 expected.parameters.emIterations);
        QCOMPARE(window.widget<QLineEdit>("m_Beta")->text(),
                 QString::fromStdString(ParameterTable::numberText(
                     ParameterTable::shortestDecimal(expected.parameters.beta))));
    }

    // A weight that is no number of 0 or more starts nothing.
    void weightRefused()
    {
        WindowUnderTest window;
        window.open(m_stack);
        VolumeOptions* options = volumeOptions(window);
        options->setVolume(true);
        options->weightField()->setText(QStringLiteral("-1"));
        window.segmentButton()->click();
        QCOMPARE(window.segmentButton()->text(), QStringLiteral("Segment"));
        QVERIFY2(window.messageText().startsWith(QStringLiteral("Cannot segment: ")),
                 qPrintable(window.messageText()));
        QVERIFY(window.messageText().endsWith(QStringLiteral("got \"-1\"")));
    }

    // The cuts follow the cursor over the panes: row y and column x of
    // every page, of the input and of the labels.
    void cutsFollowTheCursor()
    {
        WindowUnderTest window;
        QVERIFY(window.showExposed());
        window.setLoops(2, 2);
        window.open(m_stack);
        QVERIFY(window.segmentAndWait());
        auto* cuts = window.findChild<OrthogonalCuts*>();
        QVERIFY(cuts->isVisible());
        QCOMPARE(cuts->cutX(), Width / 2);
        WindowUnderTest::moveOverPixel(window.segmentedView(), Width, 7, 19);
        QCOMPARE(cuts->cutX(), 7);
        QCOMPARE(cuts->cutY(), 19);

        const QByteArray gray = bytesOf(
            OpenedImage::openInput(m_stack, RangeMapping::Mode()).gray());
        const QImage xz = OrthogonalCuts::xzCut(reinterpret_cast<const uchar*>(gray.constData()),
                                                Width, PageHeight, Pages, 19);
        const QImage yz = OrthogonalCuts::yzCut(reinterpret_cast<const uchar*>(gray.constData()),
                                                Width, PageHeight, Pages, 7);
        QCOMPARE(xz.size(), QSize(Width, Pages));
        QCOMPARE(yz.size(), QSize(PageHeight, Pages));
        for (int page = 0; page < Pages; ++page) {
            const char* pageBytes = gray.constData() + page * Width * PageHeight;
            QCOMPARE(QByteArray(reinterpret_cast<const char*>(xz.constScanLine(page)), Width),
                     QByteArray(pageBytes + 19 * Width, Width));
            for (int y = 0; y < PageHeight; ++y)
                QCOMPARE(yz.constScanLine(page)[y], uchar(pageBytes[y * Width + 7]));
        }
        // Out of the page: no cut.
        QVERIFY(OrthogonalCuts::xzCut(reinterpret_cast<const uchar*>(gray.constData()), Width,
                                      PageHeight, Pages, PageHeight)
                    .isNull());
        // Pages half a micron apart, pixels a quarter: drawn twice as tall.
        QCOMPARE(cuts->pageScale(), 2.0);
    }
};

VARNIX_WINDOW_TEST_MAIN(TestWindowStack)
#include "tst_windowstack.moc"
