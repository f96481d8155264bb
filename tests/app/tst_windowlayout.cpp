#include "app/support/WindowFixtures.h"
#include "app/support/WindowTestMain.h"
#include "app/support/WindowUnderTest.h"
#include "support/DepthFixtures.h"
#include "support/LibtiffWriter.h"
#include "widgets/ElidedLabel.h"
#include "widgets/RangeControl.h"
#include "widgets/WarningStrip.h"

#include <QDir>
#include <QDockWidget>
#include <QGraphicsScene>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>
#include <QSpinBox>
#include <QSplitter>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QtTest>

namespace {

QRect availableGeometry()
{
    return QGuiApplication::primaryScreen()->availableGeometry();
}

} // namespace

// The window's size and what may change it: long texts, the readout, the
// size it opens at and the layout it keeps.
class TestWindowLayout final : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_longFolder;

    QString longPath(const QString& name) const { return m_longFolder + QLatin1Char('/') + name; }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // A path of more than 170 characters, as on shared drives.
        m_longFolder = m_dir.filePath(QStringLiteral("microscopy-shared/2026-11-03_session-4/")
                                      + QString(90, 'x') + QStringLiteral("/region-07-stack"));
        QVERIFY(QDir().mkpath(m_longFolder));
        QVERIFY(longPath(QStringLiteral("cells.tif")).size() > 170);
        QVERIFY(WindowFixtures::write(WindowFixtures::twoRegionImage(64, 48),
                                      longPath(QStringLiteral("cells.tif"))));
        QVERIFY(WindowFixtures::write(WindowFixtures::twoRegionImage(64, 48, 0, 255),
                                      longPath(QStringLiteral("cells-segmented.tif"))));
    }

    void init() { WindowTestEnvironment::store()->clear(); }

    // However long the paths and messages, the window needs no more width
    // than it needs with none: the titles elide in the middle and hold the
    // whole path in their tooltips, messages wrap.
    void longTextsNeverWidenTheWindow_data()
    {
        QTest::addColumn<QString>("what");
        QTest::newRow("input") << "input";
        QTest::newRow("input and segmented file") << "segmented";
        QTest::newRow("failed open") << "failure";
        QTest::newRow("many warnings") << "warnings";
    }

    void longTextsNeverWidenTheWindow()
    {
        QFETCH(QString, what);
        WindowUnderTest window;
        QVERIFY(window.showExposed());
        const int minimum = window.minimumSizeHint().width();
        QVERIFY(minimum <= availableGeometry().width());

        const QString input = longPath(QStringLiteral("cells.tif"));
        const QString segmented = longPath(QStringLiteral("cells-segmented.tif"));
        if (what == QLatin1String("failure")) {
            window.open(longPath(QStringLiteral("missing.tif")));
            QVERIFY(window.messageText().size() > 0);
        } else {
            window.open(input);
        }
        if (what == QLatin1String("segmented"))
            window._openSegmentedImage(segmented);
        if (what == QLatin1String("warnings")) {
            window.widget<QSpinBox>("m_NumClasses")->setValue(40);
            window.setLoops(1, 1);
            QVERIFY(window.segmentAndWait());
            QVERIFY(window.findChild<WarningStrip*>()->isVisible());
        }
        QCoreApplication::processEvents();
        QCOMPARE(window.minimumSizeHint().width(), minimum);
        QVERIFY(window.width() <= availableGeometry().width());

        for (const char* name : {"originalImageTitle", "mountImageTitle"}) {
            const auto* title = window.widget<ElidedLabel>(name);
            const QString shown = title->shownText();
            QVERIFY(title->fontMetrics().horizontalAdvance(shown) <= title->contentsRect().width());
            if (title->text().size() > 150)
                QVERIFY2(shown.contains(QChar(0x2026)), qPrintable(shown));
        }
        if (what != QLatin1String("failure"))
            QCOMPARE(window.originalTitle(), input);
        if (what == QLatin1String("segmented"))
            QCOMPARE(window.segmentedTitle(), segmented);
    }

    // The readout has a field of its own under the panes, as wide as its
    // longest text for the open image: moving over the pane changes its
    // text, never its width or the place of anything else, and the status
    // bar keeps its width for messages.
    void readoutKeepsItsPlace()
    {
        const QString camera = m_dir.filePath(QStringLiteral("camera.tif"));
        const DepthFixtures::PhaseScene scene = DepthFixtures::threePhaseScene(3, 120, 110);
        QVERIFY(LibtiffWriter::write(
            camera, "w", {DepthFixtures::page16(scene.width, scene.height, scene.counts12)}));
        WindowUnderTest window;
        QVERIFY(window.showExposed());
        window.open(camera);
        window.setLoops(1, 1);
        window.widget<QSpinBox>("m_NumClasses")->setValue(3);
        QVERIFY(window.segmentAndWait());
        QCoreApplication::processEvents();

        auto* readout = window.widget<QLabel>("pixelReadout");
        auto* range = window.findChild<RangeControl*>();
        auto* heading = window.widget<QLabel>("label_18");
        QVERIFY(!window.statusBar()->isAncestorOf(readout));
        const int width = readout->width();
        const QRect place = range->geometry();
        const QRect headingPlace = heading->geometry();
        QSet<qsizetype> lengths;
        for (const QPoint& pixel : {QPoint(0, 0), QPoint(9, 9), QPoint(119, 109), QPoint(55, 3)}) {
            WindowUnderTest::moveOverPixel(window.originalView(), scene.width, pixel.x(),
                                           pixel.y());
            QCoreApplication::processEvents();
            QVERIFY(readout->text().startsWith(
                QStringLiteral("x %1, y %2 | ").arg(pixel.x()).arg(pixel.y())));
            QVERIFY2(readout->fontMetrics().horizontalAdvance(readout->text()) <= readout->width(),
                     qPrintable(readout->text()));
            lengths.insert(readout->text().size());
            QCOMPARE(readout->width(), width);
            QCOMPARE(range->geometry(), place);
            QCOMPARE(heading->geometry(), headingPlace);
        }
        QVERIFY(lengths.size() > 1);
    }

    // A fitted pane stays fitted whatever changes its view's size without
    // the window: warnings or a failure above the panes, or the splitter.
    void fittedPanesStayFitted_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("warnings come") << "warnings";
        QTest::newRow("a failure shows") << "failure";
        QTest::newRow("the splitter moves") << "splitter";
    }

    void fittedPanesStayFitted()
    {
        QFETCH(QString, change);
        // Taller than wide: the fit follows the views' height.
        const QString tall = m_dir.filePath(QStringLiteral("tall.tif"));
        QVERIFY(WindowFixtures::write(WindowFixtures::twoRegionImage(40, 80), tall));
        WindowUnderTest window;
        QVERIFY(window.showExposed());
        window.open(tall);
        const auto fitsItsView = [&window] {
            for (QGraphicsView* view : {window.originalView(), window.segmentedView()}) {
                // The fit fills the room inside the frame (see the delegate).
                const QSize shown = WindowUnderTest::shownPixmap(view).size();
                if (qAbs(shown.height() - view->maximumViewportSize().height()) > 1)
                    return false;
            }
            return true;
        };
        QTRY_VERIFY(fitsItsView());
        const int before = window.originalView()->height();
        const int widthBefore = window.originalView()->width();
        if (change == QLatin1String("warnings")) {
            window.widget<QSpinBox>("m_NumClasses")->setValue(30);
            window.setLoops(1, 1);
            QVERIFY(window.segmentAndWait());
        } else if (change == QLatin1String("failure")) {
            window.open(m_dir.filePath(QStringLiteral("missing.tif")));
        } else {
            auto* splitter = window.widget<QSplitter>("splitter");
            splitter->setSizes({splitter->width() / 5, splitter->width() * 4 / 5});
        }
        QTRY_VERIFY(window.originalView()->height() != before
                    || window.originalView()->width() != widthBefore);
        QTRY_VERIFY(fitsItsView());
    }

    // Without a stored layout the window takes most of the screen,
    // centred, so that the panes are large.
    void opensOnMostOfTheScreen()
    {
        WindowUnderTest window;
        const QRect available = availableGeometry();
        const QSize expected = (QSizeF(available.size()) * Varnix::DefaultScreenShare)
                                   .toSize()
                                   .expandedTo(window.minimumSizeHint())
                                   .boundedTo(available.size());
        QCOMPARE(window.size(), expected);
        QVERIFY(qAbs(window.geometry().center().x() - available.center().x()) <= 1);
        QVERIFY(qAbs(window.geometry().center().y() - available.center().y()) <= 1);
    }

    // An accepted close keeps the window's size, place and panels, under
    // keys of their own beside the five parameters; the next window opens
    // with them where they fit the screens, and as at first where not.
    void keepsItsLayout_data()
    {
        QTest::addColumn<bool>("fits");
        QTest::newRow("fits the screen") << true;
        QTest::newRow("from a larger screen") << false;
    }

    void keepsItsLayout()
    {
        QFETCH(bool, fits);
        const QRect available = availableGeometry();
        const QSize size(available.width() - 40, available.height() - 60);
        QList<int> split;
        {
            WindowUnderTest window;
            QVERIFY(window.showExposed());
            window.resize(size);
            window.move(available.topLeft() + QPoint(10, 20));
            window.findChild<QDockWidget*>(QStringLiteral("classesDock"))->hide();
            auto* splitter = window.widget<QSplitter>("splitter");
            splitter->setSizes({splitter->width() / 4, splitter->width() * 3 / 4});
            split = splitter->sizes();
            QVERIFY(window.close());
        }
        const auto store = WindowTestEnvironment::store();
        for (const char* key :
             {"windowGeometry", "windowNormalGeometry", "windowState", "paneSplit"})
            QVERIFY2(store->contains(QLatin1String(key)), key);
        for (const char* key :
             {"m_Beta", "m_Gamma", "m_EmIterations", "m_MpmIterations", "m_NumClasses"})
            QVERIFY(store->contains(QLatin1String(key)));
        if (!fits) {
            store->setValue(QStringLiteral("windowNormalGeometry"),
                            QRect(QPoint(0, 0), available.size() * 2));
            store->sync();
        }

        WindowUnderTest window;
        QVERIFY(window.showExposed());
        auto* dock = window.findChild<QDockWidget*>(QStringLiteral("classesDock"));
        if (fits) {
            QCOMPARE(window.size(), size);
            QVERIFY(dock->isHidden());
            QCOMPARE(window.widget<QSplitter>("splitter")->sizes(), split);
        } else {
            QCOMPARE(window.size(),
                     (QSizeF(available.size()) * Varnix::DefaultScreenShare)
                         .toSize()
                         .expandedTo(window.minimumSizeHint())
                         .boundedTo(available.size()));
            QVERIFY(!dock->isHidden());
        }
    }
};

VARNIX_WINDOW_TEST_MAIN(TestWindowLayout)
#include "tst_windowlayout.moc"
