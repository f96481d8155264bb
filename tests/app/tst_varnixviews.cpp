/*
 * Checks what the window's two image panes show after opening, zooming, resizing and compositing.
 * The helpers at the top work out the expected factor, size or colour independently, and the tests
 * compare them with the pixmap found in a pane's scene. Sizes depend on the real layout, so tests
 * that measure them show the window before opening an image. The fixture images live in one
 * directory shared by all the tests, so each name has to stand for one image only.
 */
#include "app/support/WindowFixtures.h"
#include "app/support/WindowTestMain.h"
#include "app/support/WindowUnderTest.h"
#include "imageio/ImageReadingLimit.h"
#include "views/NorvImageGraphicsDelegate.h"

#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QGraphicsScene>
#include <QImageWriter>
#include <QPainter>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStatusBar>
#include <QToolButton>
#include <QtTest>

namespace {

// In ascending order, which both step functions rely on when they take the first match.
const double zoomLadder[] = {0.05, 0.1, 0.25, 0.5, 1.0, 1.5, 2.0, 4.0, 6.0};

// The factor fitToWindow gives an image in a view: the largest at which the
// whole image fits inside the view's frame.
double fitFactor(QSize image, const QGraphicsView* view)
{
    // maximumViewportSize is the room with the scroll bars hidden, so the result does not depend
    // on whether they are showing or on the present zoom.
    const QSize room = view->maximumViewportSize();
    // The smaller ratio wins, as the larger would push the other side out. For 160 x 60 in a room
    // of 320 x 240 the ratios are 2 and 4, and the factor is 2.
    return std::min(double(room.width()) / image.width(), double(room.height()) / image.height());
}

// The size the delegate draws an image at: the rounded products, then the
// image's own aspect kept within them.
QSize scaled(QSize image, double factor)
{
    // Rounding each side alone can bend the aspect slightly. For 50 x 140 at 1.012 the products
    // round to 51 x 142; at height 142 the aspect allows a width of 50, so the result is 50 x 142.
    return image.scaled(QSize(qRound(image.width() * factor), qRound(image.height() * factor)),
                        Qt::KeepAspectRatio);
}

// The ladder value one zoom-in press of a square or tall image reaches.
double oneStepUp(double factor)
{
    // Stops at index 7, so a press reaches 4.0 at most: 2.7 gives 4.0, while 4.5 stays 4.5.
    // Starting at index 1 makes 0.1 the lowest target, even from 0.02.
    for (int k = 1; k <= 7; ++k) {
        if (zoomLadder[k] > factor)
            return zoomLadder[k];
    }
    return factor;
}

// The ladder value one zoom-out press of a square or tall image reaches.
double oneStepDown(double factor)
{
    // Walks down from the top, so the first smaller value is the nearest one: 5.0 gives 4.0 and
    // 6.5 gives 6.0. Index 0 is left out, so 0.07 stays as it is.
    for (int k = 8; k >= 1; --k) {
        if (zoomLadder[k] < factor)
            return zoomLadder[k];
    }
    return factor;
}

QRgb pixelAtCentre(const QPixmap& pixmap)
{
    // The conversion keeps the alpha channel, which the comparison of translucent colours needs.
    const QImage image = pixmap.toImage();
    return image.pixel(image.width() / 2, image.height() / 2);
}

bool closeTo(QRgb actual, QRgb expected)
{
    // Blending and premultiplied storage round each channel, so up to 2 steps of difference are
    // accepted, in alpha too.
    return qAbs(qRed(actual) - qRed(expected)) <= 2 && qAbs(qGreen(actual) - qGreen(expected)) <= 2
        && qAbs(qBlue(actual) - qBlue(expected)) <= 2
        && qAbs(qAlpha(actual) - qAlpha(expected)) <= 2;
}

QImage flatColour(QSize size, QRgb colour)
{
    // In ARGB32 the colour is stored as given, not multiplied by its alpha, so the translucent
    // fixtures keep their exact values.
    QImage image(size, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

} // namespace

// The main window's two image panes: the mode list, loading images into the
// panes, the zoom buttons, resizing and the composite controls.
class TestVarnixViews final : public QObject
{
    Q_OBJECT

private:
    // Lives as long as the test object, so files written by one test are still there for the next.
    QTemporaryDir m_dir;

    QString fixture(const QString& name, const QImage& image)
    {
        return WindowFixtures::writeOnce(m_dir.path(), name, image);
    }

    // A shown window, laid out, with the image at path open in both panes.
    void showWithImage(WindowUnderTest& window, const QString& path)
    {
        // Exposed before opening, so that the panes have their final size when the image is fitted
        // to them.
        QVERIFY(window.showExposed());
        window.open(path);
        QCOMPARE(window.statusText(), QStringLiteral("Input Image Loaded"));
    }

    QString squareImage()
    {
        // A square image keeps its aspect under any rounding, and a zoom press moves it exactly
        // one ladder step.
        return fixture("square.tif", WindowFixtures::twoRegionImage(100, 100));
    }

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void windowListsTheModes()
    {
        WindowUnderTest window;
        auto* modes = window.widget<QComboBox>("modeComboBox");
        QStringList texts;
        for (int i = 0; i < modes->count(); ++i) {
            texts << modes->itemText(i);
            // The items carry neither icon nor data, so an item's position is what ties it to its
            // mode. A change of order here needs the same change in the mode table of
            // modeItemsCompositeWithTheirMode_data.
            QVERIFY(modes->itemIcon(i).isNull());
            QVERIFY(!modes->itemData(i).isValid());
        }
        QCOMPARE(texts,
                 (QStringList{"Exclusion",        "Source",      "Destination", "Source Over",
                              "Destination Over", "Source In",   "Dest In",     "Difference",
                              "Dest Out",         "Source Atop", "Dest Atop",   "Plus",
                              "Multiply",         "Screen",      "Overlay",     "Darken",
                              "Lighten",          "Color Dodge", "Color Burn",  "Hard Light",
                              "Soft Light"}));
        QCOMPARE(modes->currentIndex(), 0);
    }

    // Filling an empty list would announce index 0 unless its signals are
    // blocked.
    void modeListIsFilledSilently()
    {
        WindowUnderTest window;
        auto* modes = window.widget<QComboBox>("modeComboBox");
        // Emptied before the spy exists, so the change to index -1 is not counted; only signals
        // from the refill would be.
        modes->clear();
        QSignalSpy changes(modes, &QComboBox::currentIndexChanged);
        window.setupGui();
        QCOMPARE(changes.count(), 0);
        // 21 and not 42: the list is filled once.
        QCOMPARE(modes->count(), 21);
        QCOMPARE(modes->currentIndex(), 0);
    }

    void controlsDoNothingBeforeAnImageIsOpen()
    {
        WindowUnderTest window;
        QVERIFY(window.showExposed());
        window.widget<QCheckBox>("compositeWithOriginal")->setChecked(true);
        // Item 12 is "Multiply". Moving away from the first item makes sure that a change is
        // announced.
        window.widget<QComboBox>("modeComboBox")->setCurrentIndex(12);
        for (const char* button : {"zoomIn", "zoomOut", "fitToWindow", "zoomIn_mount",
                                   "zoomOut_mount", "fitToWindow_mount"})
            window.widget<QToolButton>(button)->click();
        window.resize(800, 600);
        // Delivers the pending resize, so that the panes' handling of it is exercised before the
        // checks.
        QCoreApplication::processEvents();
        // None of the controls may create a scene or a delegate as a side effect, nor put a
        // message in the status bar.
        QVERIFY(!window.originalView()->scene());
        QVERIFY(!window.segmentedView()->scene());
        QVERIFY(window.findChildren<NorvImageGraphicsDelegate*>().isEmpty());
        QVERIFY(window.statusText().isEmpty());
    }

    // The wide and the tall image make different sides decide the factor, while the square depends
    // on the shape of the pane.
    void openShowsTheImageFittedInBothPanes_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("square") << QSize(100, 100);
        QTest::newRow("wide") << QSize(160, 60);
        QTest::newRow("tall") << QSize(50, 140);
    }

    void openShowsTheImageFittedInBothPanes()
    {
        QFETCH(QSize, size);
        // The size is part of the name, so that each row has a file of its own.
        const QString path =
            fixture(QStringLiteral("fit-%1x%2.tif").arg(size.width()).arg(size.height()),
                    WindowFixtures::twoRegionImage(size.width(), size.height()));
        WindowUnderTest window;
        showWithImage(window, path);
        // Sets the views up a second time, so the checks below look at the rebuilt scenes.
        QCOMPARE(window.initGraphicViews(), 0);
        for (QGraphicsView* view : {window.originalView(), window.segmentedView()}) {
            const QPixmap shown = WindowUnderTest::shownPixmap(view);
            QCOMPARE(shown.size(), scaled(size, fitFactor(size, view)));
            // The scene has to be exactly as large as the pixmap; a larger one could bring up
            // scroll bars.
            QCOMPARE(view->scene()->sceneRect().size(), QSizeF(shown.size()));
            // Before any run the segmented pane shows the input image too.
            const QImage image = shown.toImage();
            QCOMPARE(qGray(image.pixel(image.width() / 4, image.height() / 2)), 40);
            QCOMPARE(qGray(image.pixel(3 * image.width() / 4, image.height() / 2)), 200);
        }
    }

    void fitShowsTheWholeImage_data()
    {
        QTest::addColumn<QSize>("windowSize");
        QTest::addColumn<QSize>("imageSize");
        QTest::newRow("square in a large landscape window") << QSize(1280, 1024) << QSize(512, 512);
        QTest::newRow("portrait in a landscape window") << QSize(1280, 700) << QSize(300, 900);
        QTest::newRow("landscape in a tall window") << QSize(701, 1000) << QSize(900, 300);
        QTest::newRow("square in the first window") << QSize(701, 539) << QSize(512, 512);
    }

    // Both panes show the whole image with no scroll bar, as large as the
    // pane allows: one side fills it, the other fits in it. A fit by the
    // longer side alone would crop the square and the portrait image.
    void fitShowsTheWholeImage()
    {
        QFETCH(QSize, windowSize);
        QFETCH(QSize, imageSize);
        const QString path = fixture(
            QStringLiteral("whole-%1x%2.tif").arg(imageSize.width()).arg(imageSize.height()),
            WindowFixtures::twoRegionImage(imageSize.width(), imageSize.height()));
        WindowUnderTest window;
        // Resized before the image is opened, so the fit is made at the row's size and not
        // corrected by a later resize.
        window.resize(windowSize);
        showWithImage(window, path);
        for (QGraphicsView* view : {window.originalView(), window.segmentedView()}) {
            // Scroll bars come and go with the layout, which may need a few more events.
            QTRY_VERIFY(!view->horizontalScrollBar()->isVisible());
            QVERIFY(!view->verticalScrollBar()->isVisible());
            const QSize shown = WindowUnderTest::shownPixmap(view).size();
            // A 900 x 300 image in a room 334 wide has the factor 0.3711. The height 111.3 rounds
            // to 111, which allows a width of 333, one pixel short of the room. The check on the
            // filling side below leaves space for this.
            const QSize room = view->viewport()->size();
            QVERIFY2(shown.width() <= room.width() && shown.height() <= room.height(),
                     qPrintable(QStringLiteral("%1 x %2 shown in %3 x %4")
                                    .arg(shown.width())
                                    .arg(shown.height())
                                    .arg(room.width())
                                    .arg(room.height())));
            // The scaled size keeps the image's aspect in whole pixels, which
            // may cost the filling side one pixel.
            QVERIFY(shown.width() >= room.width() - 1 || shown.height() >= room.height() - 1);
            QCOMPARE(view->scene()->sceneRect().size(), QSizeF(shown));
        }
    }

    // An empty name means that the image is not given. An empty failure text marks a row as a
    // success, and the test takes the expected return value of initGraphicViews from that as well.
    void initGraphicViewsReportsWhatFailed_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("segmented");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<QString>("failure");
        QTest::addColumn<bool>("originalSetUp");
        QTest::addColumn<bool>("segmentedSetUp");

        // A failed open sets up neither view: the window keeps the document
        // it had, here none. The status bar names the step, then gives way
        // to the message area, which holds the reason whole.
        const QString openFailed = "Error Loading Original Image";
        QTest::newRow("input is no image")
            << "notes.txt"
            << "" << QStringList{"Error loading image from file", ""}
            << openFailed + ": notes.txt: not an image: the file holds text" << false << false;
        // The input is a good image here, yet neither view may be set up: a pair is taken whole or
        // not at all.
        QTest::newRow("segmented file is missing")
            << "square.tif"
            << "missing.tif" << QStringList{"Error loading Segmented image from file", ""}
            << openFailed + ": missing.tif: cannot be opened: No such file or directory" << false
            << false;
        QTest::newRow("neither image")
            << ""
            << "" << QStringList{"Error loading Segmented image from file", ""} << openFailed
            << false << false;
        // A segmented image without an input is a valid document, so this counts as a success with
        // only one pane filled.
        QTest::newRow("segmented image alone")
            << ""
            << "square.tif" << QStringList{"Input Image Loaded"} << QString() << false << true;
        QTest::newRow("both images")
            << "square.tif"
            << "square.tif" << QStringList{"Input Image Loaded"} << QString() << true << true;
    }

    void initGraphicViewsReportsWhatFailed()
    {
        QFETCH(QString, input);
        QFETCH(QString, segmented);
        QFETCH(QStringList, messages);
        QFETCH(QString, failure);
        QFETCH(bool, originalSetUp);
        QFETCH(bool, segmentedSetUp);

        // Called for the file it writes; the rows refer to it by name.
        squareImage();
        QFile notes(m_dir.filePath("notes.txt"));
        QVERIFY(notes.open(QIODevice::WriteOnly));
        notes.write("not an image");
        // Closed before the window opens it, so that the text is really on disk.
        notes.close();
        // An empty name has to stay empty. Joined to the directory it would turn into a path, and
        // the row would test another case.
        auto path = [this](const QString& name) {
            return name.isEmpty() ? QString() : m_dir.filePath(name);
        };

        WindowUnderTest window;
        // Connected after the window is built and before the open, so the list holds the messages
        // of this open alone.
        QSignalSpy shown(window.statusBar(), &QStatusBar::messageChanged);
        window.initWithFile(path(input), path(segmented));
        QStringList texts;
        for (const QList<QVariant>& message : shown)
            texts << message.first().toString();
        QCOMPARE(texts, messages);
        QCOMPARE(window.messageText(), failure);
        QCOMPARE(window.originalView()->scene() != nullptr, originalSetUp);
        QCOMPARE(window.segmentedView()->scene() != nullptr, segmentedSetUp);
        // Asking again gives the same verdict: -1 while there is no document, 0 once there is one,
        // even if only one pane is set up.
        QCOMPARE(window.initGraphicViews(), failure.isEmpty() ? 0 : -1);
    }

    // Each replaced scene and delegate goes away with its connections, so a
    // press reaches one delegate and moves its factor one step.
    void reopeningKeepsOneDelegatePerPane()
    {
        WindowUnderTest window;
        showWithImage(window, squareImage());
        // Together with the first open this makes ten, so leftovers would show as up to 20
        // delegates instead of 2.
        for (int i = 1; i < 10; ++i)
            window.open(squareImage());
        QCOMPARE(window.findChildren<NorvImageGraphicsDelegate*>().size(), 2);
        QCOMPARE(window.findChildren<QGraphicsScene*>().size(), 2);
        // The two scenes still owned by the window must be the ones in use, not remains of earlier
        // opens.
        QVERIFY(window.findChildren<QGraphicsScene*>().contains(window.originalView()->scene()));
        QVERIFY(window.findChildren<QGraphicsScene*>().contains(window.segmentedView()->scene()));

        QGraphicsView* view = window.originalView();
        const double fitted = fitFactor(QSize(100, 100), view);
        window.widget<QToolButton>("zoomIn")->click();
        // If older delegates still listened to the button, one press could move the factor by
        // several steps.
        QCOMPARE(WindowUnderTest::shownPixmap(view).size(),
                 scaled(QSize(100, 100), oneStepUp(fitted)));
        // A redraw replaces the pixmap item; it does not lay a second one over the first.
        QCOMPARE(view->scene()->items().size(), 1);
    }

    void zoomButtonsActOnTheirOwnPane_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("original");
        QTest::addColumn<QString>("change");
        QTest::newRow("zoom in") << "zoomIn" << true << "up";
        QTest::newRow("zoom out") << "zoomOut" << true << "down";
        QTest::newRow("fit") << "fitToWindow" << true << "fit";
        QTest::newRow("zoom in, segmented") << "zoomIn_mount" << false << "up";
        QTest::newRow("zoom out, segmented") << "zoomOut_mount" << false << "down";
        QTest::newRow("fit, segmented") << "fitToWindow_mount" << false << "fit";
    }

    // A square image, so that each press moves one ladder step. Before a
    // fit press both panes are zoomed in, so that the fit shows. The views
    // are not linked.
    void zoomButtonsActOnTheirOwnPane()
    {
        QFETCH(QString, button);
        QFETCH(bool, original);
        QFETCH(QString, change);

        WindowUnderTest window;
        showWithImage(window, squareImage());
        // With the link off, a change in the other pane can only come from a button wired to the
        // wrong one.
        window.widget<QCheckBox>("linkViews")->setChecked(false);
        const QSize image(100, 100);
        if (change == "fit") {
            window.widget<QToolButton>("zoomIn")->click();
            window.widget<QToolButton>("zoomIn_mount")->click();
        }
        QGraphicsView* target = original ? window.originalView() : window.segmentedView();
        QGraphicsView* other = original ? window.segmentedView() : window.originalView();
        // Taken after the optional zoom-in, so it is the state just before the press under test.
        const QSize otherBefore = WindowUnderTest::shownPixmap(other).size();
        // Does not depend on the present zoom, so it is right even though the fit rows have
        // already zoomed in.
        const double fitted = fitFactor(image, target);
        const double expected = change == "up" ? oneStepUp(fitted)
            : change == "down"                 ? oneStepDown(fitted)
                                               : fitted;

        window.widget<QToolButton>(qPrintable(button))->click();
        QCOMPARE(WindowUnderTest::shownPixmap(target).size(), scaled(image, expected));
        QCOMPARE(WindowUnderTest::shownPixmap(other).size(), otherBefore);
    }

    void resizeRefitsAfterAFitAndKeepsAZoom()
    {
        WindowUnderTest window;
        showWithImage(window, squareImage());
        window.widget<QCheckBox>("linkViews")->setChecked(false);
        const QSize image(100, 100);
        QGraphicsView* view = window.originalView();
        QGraphicsView* segmented = window.segmentedView();

        // Neither pane has been zoomed yet, so both are still in the fitted state and must grow
        // with the window.
        window.resize(window.width() + 200, window.height() + 160);
        QTRY_COMPARE(WindowUnderTest::shownPixmap(view).size(),
                     scaled(image, fitFactor(image, view)));
        QTRY_COMPARE(WindowUnderTest::shownPixmap(segmented).size(),
                     scaled(image, fitFactor(image, segmented)));

        window.widget<QToolButton>("zoomIn")->click();
        // The size to be kept when the window shrinks.
        const QSize zoomed = WindowUnderTest::shownPixmap(view).size();
        // Used for comparing addresses only. The redraw may delete the item, so the pointer must
        // not be followed afterwards.
        const QGraphicsItem* before = view->scene()->items().first();
        window.resize(window.width() - 250, window.height() - 200);
        // The pane redraws at its kept factor: a new item of the same size.
        QTRY_VERIFY(!view->scene()->items().isEmpty() && view->scene()->items().first() != before);
        QCOMPARE(WindowUnderTest::shownPixmap(view).size(), zoomed);
        // The segmented pane was not zoomed, so it still follows the window while its neighbour
        // keeps its factor.
        QTRY_COMPARE(WindowUnderTest::shownPixmap(segmented).size(),
                     scaled(image, fitFactor(image, segmented)));
    }

    // Translucent flat images in both panes, so that the modes give
    // different colours; the pane must show what QPainter gives for the
    // mode of the chosen item.
    void modeItemsCompositeWithTheirMode_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("mode");
        // Listed in the order of the combo box, not of the Qt enumeration; the position in this
        // table is the item's index.
        const QPainter::CompositionMode modes[] = {
            QPainter::CompositionMode_Exclusion,       QPainter::CompositionMode_Source,
            QPainter::CompositionMode_Destination,     QPainter::CompositionMode_SourceOver,
            QPainter::CompositionMode_DestinationOver, QPainter::CompositionMode_SourceIn,
            QPainter::CompositionMode_DestinationIn,   QPainter::CompositionMode_Difference,
            QPainter::CompositionMode_DestinationOut,  QPainter::CompositionMode_SourceAtop,
            QPainter::CompositionMode_DestinationAtop, QPainter::CompositionMode_Plus,
            QPainter::CompositionMode_Multiply,        QPainter::CompositionMode_Screen,
            QPainter::CompositionMode_Overlay,         QPainter::CompositionMode_Darken,
            QPainter::CompositionMode_Lighten,         QPainter::CompositionMode_ColorDodge,
            QPainter::CompositionMode_ColorBurn,       QPainter::CompositionMode_HardLight,
            QPainter::CompositionMode_SoftLight};
        // The rows are named by index, so a failing row "12" points to "Multiply".
        for (int i = 0; i < 21; ++i)
            QTest::addRow("%d", i) << i << int(modes[i]);
        // With no item chosen the composite falls back to Exclusion, the mode of the first item.
        QTest::newRow("no current item") << -1 << int(QPainter::CompositionMode_Exclusion);
    }

    void modeItemsCompositeWithTheirMode()
    {
        QFETCH(int, index);
        QFETCH(int, mode);

        // Three different channels and two different alphas below full. With opaque colours
        // several modes would give the same result, Source and Source Over for example.
        const QRgb originalColour = qRgba(200, 60, 120, 170);
        const QRgb segmentedColour = qRgba(40, 180, 90, 110);
        const QString input = fixture("translucent-original.tif",
                                      flatColour(QSize(40, 40), originalColour));
        const QString segmentedFile = fixture("translucent-segmented.tif",
                                              flatColour(QSize(40, 40), segmentedColour));
        WindowUnderTest window;
        QVERIFY(window.showExposed());
        window.initWithFile(input, segmentedFile);
        auto* modes = window.widget<QComboBox>("modeComboBox");
        // Setting the index it already has would announce nothing. Row 0 therefore starts from 1
        // and the others from 0, so that the later call is a real change.
        modes->setCurrentIndex(index == 0 ? 1 : 0);
        // Checked before the row's mode is chosen, so the change of mode alone has to redraw the
        // pane.
        window.widget<QCheckBox>("compositeWithOriginal")->setChecked(true);
        modes->setCurrentIndex(index);

        QImage expected(1, 1, QImage::Format_ARGB32_Premultiplied);
        expected.fill(Qt::transparent);
        QPainter painter(&expected);
        // The original is the destination and the segmented image the source. Swapping them would
        // alter the modes that are not symmetric, such as Source In.
        painter.drawImage(0, 0, flatColour(QSize(1, 1), originalColour));
        painter.setCompositionMode(QPainter::CompositionMode(mode));
        painter.drawImage(0, 0, flatColour(QSize(1, 1), segmentedColour));
        painter.end();
        // Both images are flat, so one pixel away from the edges stands for the whole pane.
        const QRgb shown = pixelAtCentre(WindowUnderTest::shownPixmap(window.segmentedView()));
        QVERIFY2(closeTo(shown, expected.pixel(0, 0)),
                 qPrintable(QStringLiteral("shown %1, expected %2")
                                .arg(shown, 8, 16)
                                .arg(expected.pixel(0, 0), 8, 16)));
    }

    // Unchecked, a mode changes nothing visible: the segmented image alone.
    void uncheckedShowsTheSegmentedImageAlone()
    {
        const QString input = fixture("gray-original.tif", WindowFixtures::flatImage(40, 40, 200));
        const QString segmentedFile = fixture("gray-segmented.tif",
                                              WindowFixtures::flatImage(40, 40, 60));
        WindowUnderTest window;
        QVERIFY(window.showExposed());
        window.initWithFile(input, segmentedFile);
        auto* composite = window.widget<QCheckBox>("compositeWithOriginal");
        // The expected gray is 200 + 60 - 24000 / 255 = 260 - 94 = 166, far from both inputs, so
        // it cannot be mistaken for either image shown alone.
        composite->setChecked(true);
        // Exclusion of the two grays.
        QVERIFY(qAbs(qGray(pixelAtCentre(WindowUnderTest::shownPixmap(window.segmentedView())))
                     - (200 + 60 - 2 * 200 * 60 / 255))
                <= 1);
        composite->setChecked(false);
        // The mode is changed after unchecking, so this also covers a redraw that ignores the
        // check box: "Multiply" would give about 200 * 60 / 255 = 47 instead of 60.
        window.widget<QComboBox>("modeComboBox")->setCurrentIndex(12);
        QCOMPARE(qGray(pixelAtCentre(WindowUnderTest::shownPixmap(window.segmentedView()))), 60);
    }

    // Far beyond Qt's default reading limit of 128 MB.
    void largeImageOpens()
    {
        const QString path = m_dir.filePath("large.tif");
        {
            // At one byte per pixel this is 144,000,000 bytes, against 128 x 1,048,576 =
            // 134,217,728 for the default limit. The block frees the image before the window loads
            // its own copy.
            QImage large(12000, 12000, QImage::Format_Grayscale8);
            large.fill(90);
            QImageWriter writer(path);
            // For TIFF this turns on LZW, which shrinks a flat image to a small file.
            writer.setCompression(1);
            QVERIFY(writer.write(large));
        }
        // As both executables do at start-up.
        ImageReadingLimit::install();
        WindowUnderTest window;
        QVERIFY(window.showExposed());
        QElapsedTimer timer;
        timer.start();
        window.open(path);
        // Read right after the open, so the checks do not add to it. The time is only reported; no
        // limit is set on it, as it depends on the machine.
        const qint64 elapsed = timer.elapsed();
        QCOMPARE(window.statusText(), QStringLiteral("Input Image Loaded"));
        const QPixmap shown = WindowUnderTest::shownPixmap(window.originalView());
        // The factor is far below 1 here, so this also checks a strong reduction in size.
        QCOMPARE(shown.size(),
                 scaled(QSize(12000, 12000),
                        fitFactor(QSize(12000, 12000), window.originalView())));
        qInfo("12000 x 12000 opened and shown in %lld ms", elapsed);
    }
};

VARNIX_WINDOW_TEST_MAIN(TestVarnixViews)
#include "tst_varnixviews.moc"
