#include "app/support/WindowFixtures.h"
#include "app/support/WindowTestMain.h"
#include "app/support/WindowUnderTest.h"
#include "kernel/GrayMapping.h"
#include "reference/NoisyPhases.h"
#include "support/TestFiles.h"
#include "views/NorvImageGraphicsDelegate.h"
#include "widgets/ClassHistogram.h"
#include "widgets/ClassPalette.h"
#include "widgets/ClassTable.h"
#include "widgets/WarningStrip.h"

#include <QCheckBox>
#include <QDialog>
#include <QGraphicsScene>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QScrollBar>
#include <QSet>
#include <QSpinBox>
#include <QStatusBar>
#include <QTextBrowser>
#include <QToolButton>
#include <QtTest>

namespace {

// The noisy three-phase picture of the class warnings, as a window image.
QImage noisyPhases(int size)
{
    const std::vector<unsigned char> pixels = NoisyPhases::image(size, 45.0, 12345);
    QImage image(size, size, QImage::Format_Grayscale8);
    for (int y = 0; y < size; ++y)
        std::memcpy(image.scanLine(y), pixels.data() + std::size_t(y) * std::size_t(size),
                    std::size_t(size));
    return image;
}

} // namespace

// What the window shows of a run's classes: the class table and its
// report, the warnings, the colour labels, the linked views, the readout
// under the cursor and the help on the parameters.
class TestClassInsight final : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;

    QString fixture(const QString& name, const QImage& image)
    {
        return WindowFixtures::writeOnce(m_dir.path(), name, image);
    }

    // The window's defaults on the noisy three-phase image: the run merges
    // two phases.
    void segmentNoisyPhases(WindowUnderTest& window)
    {
        QVERIFY(window.showExposed());
        window.open(fixture("noisy.tif", noisyPhases(64)));
        window.widget<QLineEdit>("m_Beta")->setText(QStringLiteral("5.5"));
        window.widget<QLineEdit>("m_Gamma")->setText(QStringLiteral("0.1"));
        window.setLoops(5, 5);
        window.widget<QSpinBox>("m_NumClasses")->setValue(3);
        QVERIFY(window.segmentAndWait());
    }

private slots:
    // The table shows the rows the report writer writes for the same run,
    // and the export goes through that writer.
    void classTableMatchesTheReport()
    {
        WindowUnderTest window;
        segmentNoisyPhases(window);
        const QString report = m_dir.filePath(QStringLiteral("classes.csv"));
        window.dialogs->pick(report);
        window.findChild<QAction*>(QStringLiteral("actionExport_Class_Report"))->trigger();
        QCOMPARE(window.statusText(), QStringLiteral("Class report written to classes.csv"));

        const QList<QByteArray> lines = TestFiles::readAll(report).split('\n');
        QVERIFY(lines[0].startsWith("file,page,width,height,class,gray,pixels,fraction,"
                                    "nonzero_fraction,mean,variance,"));
        QVERIFY(lines[0].endsWith(",warnings,auto,criterion,depth,neighbourhood,z_weight,"
                                  "pixel_depth,volume"));
        const QStringList table = window.findChild<ClassTable*>()->text().split(QLatin1Char('\n'));
        // A TIFF that QImage writes states its resolution, so the table
        // shows the areas in the unit the report names.
        QCOMPARE(table[0],
                 QStringLiteral("Class\tGray\tColour\tPixels\tShare\tNon-zero "
                                "share\tMean\tσ\tArea"));
        qint64 total = 0;
        for (int c = 0; c < 3; ++c) {
            // No field but the last holds a comma: the file's name has none.
            const QList<QByteArray> fields = lines[c + 1].split(',');
            const QStringList cells = table[c + 1].split(QLatin1Char('\t'));
            QCOMPARE(cells[0], QString::number(c));
            QCOMPARE(cells[1], QString::fromLatin1(fields[5]));
            QCOMPARE(cells[2], ClassPalette::nameOf(c));
            QCOMPARE(cells[3], QString::fromLatin1(fields[6]));
            QCOMPARE(cells[4], QString::number(fields[7].toDouble() * 100, 'f', 2) + '%');
            QCOMPARE(cells[5], QString::number(fields[8].toDouble() * 100, 'f', 2) + '%');
            // A class without a model has empty cells in the report and
            // dashes in the table.
            if (fields[10].isEmpty()) {
                QCOMPARE(cells[6], QStringLiteral("-"));
                QCOMPARE(cells[7], QStringLiteral("-"));
            } else {
                QCOMPARE(cells[6], QString::number(fields[9].toDouble(), 'f', 2));
                QCOMPARE(cells[7], QString::number(std::sqrt(fields[10].toDouble()), 'f', 2));
            }
            // The area in the report's readable unit, beside its raw one: a
            // 64 x 64 page at 96 dots per inch measures 2.87 cm².
            QCOMPARE(QString::fromUtf8(fields[25]), QStringLiteral("cm²"));
            QCOMPARE(cells[8].section(QLatin1Char(' '), 1), QString::fromUtf8(fields[25]));
            QVERIFY(
                qAbs(cells[8].section(QLatin1Char(' '), 0, 0).toDouble() - fields[26].toDouble())
                <= 0.001 * fields[26].toDouble());
            QVERIFY(!cells[8].contains(QLatin1Char('e')));
            total += fields[6].toLongLong();
        }
        QCOMPARE(total, qint64(64 * 64));
    }

    // The merge of the noisy phases is named above the panes, in the
    // kernel's words.
    void warningStripNamesTheEmptyClass()
    {
        WindowUnderTest window;
        auto* strip = window.findChild<WarningStrip*>();
        QVERIFY(window.showExposed());
        QVERIFY(!strip->isVisible());
        segmentNoisyPhases(window);
        QCOMPARE(strip->warnings(),
                 QStringList{QStringLiteral("Class 1 (gray 127) holds no pixels: two phases may "
                                            "have merged. Try a lower Capillarity, more EM loops, "
                                            "or fewer classes.")});
        QVERIFY(strip->isVisible());

        // A new open clears what belonged to the earlier result, once the
        // result may go.
        window.dialogs->answer(QMessageBox::Discard);
        window.open(fixture("square.tif", WindowFixtures::twoRegionImage(100, 100)));
        QCOMPARE(window.dialogs->callsOf(ScriptedDialogs::Kind::Warning).size(), 1);
        QVERIFY(!strip->isVisible());
        QCOMPARE(window.findChild<ClassTable*>()->rowCount(), 0);
    }

    // A segmentation opened from its file is shown with its legend: its
    // classes, read off its gray values, are counted against the input
    // with a model estimated from the labels, coloured, and named by the
    // readout. Only a run's rows are exported as a report.
    void openedSegmentationShowsItsClasses()
    {
        const QString input = fixture("noisy.tif", noisyPhases(64));
        const QString saved = m_dir.filePath(QStringLiteral("noisy-seg.tif"));
        QStringList runTable;
        {
            WindowUnderTest window;
            segmentNoisyPhases(window);
            window.dialogs->pick(saved);
            QCOMPARE(window.saveSegmentedImage(), 0);
            runTable = window.findChild<ClassTable*>()->text().split(QLatin1Char('\n'));
        }
        WindowUnderTest window;
        QVERIFY(window.showExposed());
        window.findChild<QCheckBox*>(QStringLiteral("colourLabels"))->setChecked(true);
        window.open(input);
        window._openSegmentedImage(saved);
        QCOMPARE(window.statusText(), QStringLiteral("Input Image Loaded"));

        // The run's middle class held no pixel, so the file's gray values
        // are those of two classes: 0 and 255.
        const QStringList table = window.findChild<ClassTable*>()->text().split(QLatin1Char('\n'));
        QCOMPARE(table.size(), 4);
        for (int row = 1; row <= 2; ++row) {
            const QStringList cells = table[row].split(QLatin1Char('\t'));
            const QStringList ran = runTable[row == 1 ? 1 : 3].split(QLatin1Char('\t'));
            // Gray value and pixels as the run counted them.
            QCOMPARE(cells[1], ran[1]);
            QCOMPARE(cells[3], ran[3]);
            QVERIFY(cells[6] != QLatin1String("-"));
        }
        QCOMPARE(window.findChild<ClassHistogram*>()->classChanges().size(), 1);

        const QImage shown = WindowUnderTest::shownPixmap(window.segmentedView()).toImage();
        QSet<QRgb> colours;
        for (int y = 0; y < shown.height(); y += 4)
            for (int x = 0; x < shown.width(); x += 4)
                colours.insert(shown.pixel(x, y) | 0xff000000u);
        QCOMPARE(colours,
                 (QSet<QRgb>{ClassPalette::colourOf(0).rgb(), ClassPalette::colourOf(1).rgb()}));

        const QByteArray labels = WindowFixtures::grayBytes(saved);
        int x = 0;
        while (x < 64 && static_cast<unsigned char>(labels.at(x)) != 255)
            ++x;
        QVERIFY(x < 64);
        WindowUnderTest::moveOverPixel(window.originalView(), 64, x, 0);
        QVERIFY2(window.findChild<QLabel*>(QStringLiteral("pixelReadout"))
                     ->text()
                     .contains(QStringLiteral("| class 1 (gray 255) |")),
                 qPrintable(window.findChild<QLabel*>(QStringLiteral("pixelReadout"))->text()));

        window.findChild<QAction*>(QStringLiteral("actionExport_Class_Report"))->trigger();
        QCOMPARE(window.messageText(),
                 QStringLiteral("There is no class report yet: segment the image first"));
        QVERIFY(window.dialogs->callsOf(ScriptedDialogs::Kind::SaveFile).isEmpty());
    }

    // The histogram gets the input's counts on open and one curve per
    // class after the run, holding the class's non-zero pixels.
    void histogramFollowsOpenAndRun()
    {
        WindowUnderTest window;
        segmentNoisyPhases(window);
        auto* histogram = window.findChild<ClassHistogram*>();
        const QImage image = noisyPhases(64);
        const ClassHistogram::Counts direct = ClassHistogram::countGrays(image.constBits(),
                                                                         image.sizeInBytes());
        QCOMPARE(histogram->counts(), direct);
        const QStringList table = window.findChild<ClassTable*>()->text().split(QLatin1Char('\n'));
        for (int c = 0; c < 3; ++c) {
            const qint64 pixels = table[c + 1].split(QLatin1Char('\t'))[3].toLongLong();
            double area = 0.0;
            // Quarter gray levels from -500 to 756, counted exactly.
            for (int step = -2000; step < 3024; ++step)
                area += histogram->curveAt(c, double(step) * 0.25) * 0.25;
            QVERIFY2(qAbs(area - double(pixels)) < 0.5, qPrintable(QString::number(area)));
        }
    }

    // Colour labels change only what the pane shows: the saved file holds
    // the gray values, the same bytes as without colours.
    void colourLabelsLeaveTheSavedBytes()
    {
        WindowUnderTest window;
        segmentNoisyPhases(window);
        const QString gray = m_dir.filePath(QStringLiteral("gray.tif"));
        window.dialogs->pick(gray);
        QCOMPARE(window.saveSegmentedImage(), 0);
        const QPixmap before = WindowUnderTest::shownPixmap(window.segmentedView());

        window.findChild<QCheckBox*>(QStringLiteral("colourLabels"))->setChecked(true);
        const QImage shown = WindowUnderTest::shownPixmap(window.segmentedView()).toImage();
        QCOMPARE(shown.size(), before.size());
        const QRgb corner = shown.pixel(0, 0);
        QVERIFY2(qRed(corner) != qGreen(corner) || qGreen(corner) != qBlue(corner),
                 "the pane shows a class colour");

        const QString coloured = m_dir.filePath(QStringLiteral("coloured.tif"));
        window.dialogs->pick(coloured);
        window.findChild<QAction*>(QStringLiteral("actionSave_As"))->trigger();
        QCOMPARE(WindowFixtures::grayBytes(coloured), WindowFixtures::grayBytes(gray));
        QCOMPARE(TestFiles::readAll(coloured), TestFiles::readAll(gray));

        // The composite takes the colours too.
        window.findChild<QCheckBox*>(QStringLiteral("compositeWithOriginal"))->setChecked(true);
        QVERIFY(WindowUnderTest::shownPixmap(window.segmentedView()).toImage()
                != WindowUnderTest::shownPixmap(window.originalView()).toImage());
        window.findChild<QCheckBox*>(QStringLiteral("colourLabels"))->setChecked(false);
        window.findChild<QCheckBox*>(QStringLiteral("compositeWithOriginal"))->setChecked(false);
        QCOMPARE(WindowUnderTest::shownPixmap(window.segmentedView()).toImage(), before.toImage());
    }

    void linkedZoomAndScroll_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("original");
        QTest::newRow("zoom in, original") << "zoomIn" << true;
        QTest::newRow("zoom in, segmented") << "zoomIn_mount" << false;
        QTest::newRow("zoom out, original") << "zoomOut" << true;
        QTest::newRow("fit, segmented") << "fitToWindow_mount" << false;
    }

    // Linked (the default), a zoom in one pane is the other's zoom too;
    // unlinked, the other pane stays. The image is larger than the panes,
    // so that every press changes the zoom.
    void linkedZoomAndScroll()
    {
        QFETCH(QString, button);
        QFETCH(bool, original);
        WindowUnderTest window;
        QVERIFY(window.showExposed());
        window.open(fixture("large.tif", WindowFixtures::twoRegionImage(400, 400)));
        auto* link = window.findChild<QCheckBox*>(QStringLiteral("linkViews"));
        QVERIFY(link->isChecked());
        QGraphicsView* target = original ? window.originalView() : window.segmentedView();
        QGraphicsView* other = original ? window.segmentedView() : window.originalView();
        if (button.startsWith(QLatin1String("fit"))) {
            window.widget<QToolButton>("zoomIn")->click();
            window.widget<QToolButton>("zoomIn")->click();
        }

        window.widget<QToolButton>(qPrintable(button))->click();
        const auto fitted = [](QGraphicsView* view) {
            // The whole image inside the view's frame: a square image takes
            // the shorter side of the room there.
            const QSize room = view->maximumViewportSize();
            const int side = qMin(room.width(), room.height());
            return QSize(side, side);
        };
        if (button.startsWith(QLatin1String("fit"))) {
            // A fit fits each pane to its own view.
            QCOMPARE(WindowUnderTest::shownPixmap(target).size(), fitted(target));
            QCOMPARE(WindowUnderTest::shownPixmap(other).size(), fitted(other));
        } else {
            QCOMPARE(WindowUnderTest::shownPixmap(other).size(),
                     WindowUnderTest::shownPixmap(target).size());
        }

        link->setChecked(false);
        const QSize otherBefore = WindowUnderTest::shownPixmap(other).size();
        window.widget<QToolButton>(original ? "zoomIn" : "zoomIn_mount")->click();
        QCOMPARE(WindowUnderTest::shownPixmap(other).size(), otherBefore);
        QVERIFY(WindowUnderTest::shownPixmap(target).size() != otherBefore);

        // Linking again brings the segmented pane to the original's zoom
        // (or fits both when the original is fitted).
        link->setChecked(true);
        if (button.startsWith(QLatin1String("fit")))
            QCOMPARE(WindowUnderTest::shownPixmap(window.segmentedView()).size(),
                     fitted(window.segmentedView()));
        else
            QCOMPARE(WindowUnderTest::shownPixmap(window.segmentedView()).size(),
                     WindowUnderTest::shownPixmap(window.originalView()).size());
    }

    // Scrolling one pane brings the same image point to the other's centre,
    // within the pixel or two by which the panes' sizes differ. In a window
    // wide enough for panes alike: at the window's first size the segmented
    // pane's tool row holds that pane wider, and a pane that shows nearly
    // the whole image cannot bring every point to its centre.
    void linkedScrolling()
    {
        WindowUnderTest window;
        window.resize(1000, 700);
        QVERIFY(window.showExposed());
        window.open(fixture("large.tif", WindowFixtures::twoRegionImage(400, 400)));
        QVERIFY(qAbs(window.originalView()->width() - window.segmentedView()->width()) <= 2);
        for (int i = 0; i < 4; ++i)
            window.widget<QToolButton>("zoomIn")->click();
        const auto centre = [](QGraphicsView* view) {
            return view->mapToScene(view->viewport()->rect().center());
        };
        QScrollBar* left = window.originalView()->horizontalScrollBar();
        QVERIFY(left->maximum() > 10);
        left->setValue(left->minimum() + 7);
        QVERIFY((centre(window.segmentedView()) - centre(window.originalView())).manhattanLength()
                <= 4.0);
        QScrollBar* up = window.segmentedView()->verticalScrollBar();
        up->setValue(up->maximum() - 5);
        QVERIFY((centre(window.segmentedView()) - centre(window.originalView())).manhattanLength()
                <= 4.0);
    }

    // Both panes scale with the same filtering at every zoom.
    void panesShareTheFiltering()
    {
        QCOMPARE(NorvImageGraphicsDelegate::transformationAt(1.5), Qt::SmoothTransformation);
        QCOMPARE(NorvImageGraphicsDelegate::transformationAt(2.0), Qt::FastTransformation);
        QCOMPARE(NorvImageGraphicsDelegate::transformationAt(0.25), Qt::SmoothTransformation);

        WindowUnderTest window;
        QVERIFY(window.showExposed());
        window.open(fixture("square.tif", WindowFixtures::twoRegionImage(100, 100)));
        for (int i = 0; i < 4; ++i)
            window.widget<QToolButton>("zoomIn")->click();
        QCOMPARE(WindowUnderTest::shownPixmap(window.segmentedView()).toImage(),
                 WindowUnderTest::shownPixmap(window.originalView()).toImage());
    }

    void readoutAtAKnownPixel_data()
    {
        QTest::addColumn<bool>("original");
        QTest::newRow("original pane") << true;
        QTest::newRow("segmented pane") << false;
    }

    // Pixel (5, 7) of the two-region image is dark (gray 40) and falls in
    // class 0; pixel (90, 3) is bright and falls in class 1.
    void readoutAtAKnownPixel()
    {
        QFETCH(bool, original);
        WindowUnderTest window;
        QVERIFY(window.showExposed());
        window.open(fixture("square.tif", WindowFixtures::twoRegionImage(100, 100)));
        auto* readout = window.findChild<QLabel*>(QStringLiteral("pixelReadout"));
        QGraphicsView* view = original ? window.originalView() : window.segmentedView();
        const QString zoom = QString::number(qRound(view->scene()->sceneRect().width()));

        WindowUnderTest::moveOverPixel(view, 100, 5, 7);
        QCOMPARE(readout->text(), QStringLiteral("x 5, y 7 | gray 40 | zoom %1%").arg(zoom));

        window.setLoops(2, 2);
        QVERIFY(window.segmentAndWait());
        WindowUnderTest::moveOverPixel(view, 100, 5, 7);
        QCOMPARE(readout->text(),
                 QStringLiteral("x 5, y 7 | gray 40 | class 0 (gray 0) | zoom %1%").arg(zoom));
        WindowUnderTest::moveOverPixel(view, 100, 90, 3);
        QCOMPARE(readout->text(),
                 QStringLiteral("x 90, y 3 | gray 200 | class 1 (gray 255) | zoom %1%").arg(zoom));

        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(view->viewport(), &leave);
        QCOMPARE(readout->text(), QString());
    }

    // The five fields explain themselves, and Help > Parameters gathers
    // the same texts.
    void parameterHelp()
    {
        WindowUnderTest window;
        const char* const fields[] = {"m_Beta", "m_Gamma", "m_EmIterations", "m_MpmIterations",
                                      "m_NumClasses"};
        QStringList whatsThis;
        for (const char* name : fields) {
            QWidget* field = window.widget<QWidget>(name);
            QVERIFY2(!field->toolTip().isEmpty(), name);
            QVERIFY2(!field->whatsThis().isEmpty(), name);
            whatsThis.append(field->whatsThis());
        }
        QVERIFY(whatsThis[0].contains(QLatin1String("Capillarity")));
        QVERIFY(whatsThis[0].contains(QLatin1String("classes merge")));

        window.findChild<QAction*>(QStringLiteral("actionParameters"))->trigger();
        auto* help = window.findChild<QDialog*>(QStringLiteral("parameterHelp"));
        QVERIFY(help && help->isVisible());
        QTextBrowser probe;
        probe.setHtml(whatsThis.join(QString()));
        QCOMPARE(help->findChild<QTextBrowser*>()->toPlainText(), probe.toPlainText());
        help->hide();
    }
};

VARNIX_WINDOW_TEST_MAIN(TestClassInsight)
#include "tst_classinsight.moc"
