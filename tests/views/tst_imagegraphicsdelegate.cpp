/*
 * Checks what a graphics view shows after calls to the image delegate: the size of the pixmap, the
 * scene rectangle and the items in the scene. A typical case builds a fresh Pane, caches a gray
 * image of known size, calls zoom, fit or resize slots and compares the shown size in pixels. Two
 * pieces of delegate state run through the cases: the zoom factor, and whether the view is in fit
 * mode. setZoomFactor() only stores its value, so a case must call a drawing slot afterwards to
 * see it.
 */
#include "views/NorvImageGraphicsDelegate.h"
#include "views/support/DelegatePane.h"

#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QGraphicsView>
#include <QPushButton>
#include <QScrollBar>
#include <QtTest>

namespace {

using namespace DelegateFixtures;

int longSide(QSize size)
{
    return qMax(size.width(), size.height());
}

} // namespace

// Qt Test runs a private slot once per row of the slot with the same name plus _data. A failed
// QVERIFY or QCOMPARE returns from the function at once, so later steps may rely on earlier ones.
class TestImageGraphicsDelegate final : public QObject
{
    Q_OBJECT

private slots:
    // Expects seven fixed slots, then one slot without arguments per entry of modeSlots, in table
    // order. A slot added, renamed or moved in the class fails here until the lists agree.
    void slotsAreInMetaObjectOrder()
    {
        QList<QByteArray> expected = {"on_parentResized()",   "setZoomFactor(double)",
                                      "increaseZoom()",       "decreaseZoom()",
                                      "fitToWindow()",        "updateGraphicsScene(bool)",
                                      "updateGraphicsScene()"};
        for (const ModeSlot& entry : modeSlots)
            expected.append(QByteArray(entry.slot) + "()");

        // Its one signal comes first.
        const QMetaObject& meta = NorvImageGraphicsDelegate::staticMetaObject;
        // methodOffset() skips the inherited methods, and moc lists signals before slots, so the
        // first own method must be the signal.
        QCOMPARE(meta.method(meta.methodOffset()).methodType(), QMetaMethod::Signal);
        QCOMPARE(meta.method(meta.methodOffset()).methodSignature(), QByteArray("zoomChanged()"));
        QList<QByteArray> actual;
        for (int i = meta.methodOffset() + 1; i < meta.methodCount(); ++i) {
            QCOMPARE(meta.method(i).methodType(), QMetaMethod::Slot);
            actual.append(meta.method(i).methodSignature());
        }
        QCOMPARE(actual, expected);

        Pane pane;
        QPushButton button;
        // A string-based connect looks the slot up at run time and yields a false connection when
        // the signature is unknown. This needs the form without an argument to be registered
        // beside updateGraphicsScene(bool).
        QVERIFY(QObject::connect(&button, SIGNAL(clicked()), &pane.delegate,
                                 SLOT(updateGraphicsScene())));
    }

    // The factors are those expected after the first, second and later presses. A repeated last
    // value, such as 4.0 twice, means that the ladder has ended and a further press changes
    // nothing.
    void zoomLadder_data()
    {
        QTest::addColumn<QSize>("imageSize");
        QTest::addColumn<QSize>("fitRoom");
        QTest::addColumn<double>("startFactor");
        QTest::addColumn<bool>("zoomIn");
        QTest::addColumn<QList<double>>("factors");

        const QSize square(100, 100), wide(100, 50), tall(50, 100);
        // A default QSize is invalid, which makes zoomLadder() start from startFactor. Rows with a
        // valid room start from the fit instead, and their 0.0 goes unused.
        const QSize noFit;
        QTest::newRow("square in from 1.0")
            << square << noFit << 1.0 << true << QList<double>{1.5, 2.0, 4.0, 4.0};
        QTest::newRow("square out from 1.0")
            << square << noFit << 1.0 << false << QList<double>{0.5, 0.25, 0.1, 0.1};
        QTest::newRow("tall in from 1.0")
            << tall << noFit << 1.0 << true << QList<double>{1.5, 2.0, 4.0, 4.0};
        // An image wider than tall has its own steps: from 1.0 it goes straight to 2.0, 100 px to
        // 200, where the square and tall ones stop at 1.5.
        QTest::newRow("wide in from 1.0")
            << wide << noFit << 1.0 << true << QList<double>{2.0, 4.0, 4.0};
        QTest::newRow("wide out from 1.0")
            << wide << noFit << 1.0 << false << QList<double>{0.5, 0.25, 0.1, 0.1};
        // 0.7 lies between steps. The wide image passes over 0.5 and shows 25 px, while the tall
        // one takes 0.5 first and shows 50.
        QTest::newRow("wide out from 0.7")
            << wide << noFit << 0.7 << false << QList<double>{0.25, 0.1};
        QTest::newRow("tall out from 0.7")
            << tall << noFit << 0.7 << false << QList<double>{0.5, 0.25};

        // Fitted factors: 70 / 1000 = 0.07 and 400 / 50 = 8.0.
        const QSize bigWide(1000, 500), bigTall(500, 1000), smallSquare(50, 50), smallWide(50, 25);
        QTest::newRow("wide fitted at 0.07 out")
            << bigWide << QSize(70, 400) << 0.0 << false << QList<double>{0.05, 0.05};
        // At 0.07 the wide image still steps down to 0.05, 1000 px to 50. The tall one must stay
        // at 70 px: going out may never enlarge it to 0.1.
        QTest::newRow("tall fitted at 0.07 out")
            << bigTall << QSize(300, 70) << 0.0 << false << QList<double>{0.07, 0.07};
        QTest::newRow("wide fitted at 0.07 in")
            << bigWide << QSize(70, 400) << 0.0 << true << QList<double>{0.25, 1.0};
        QTest::newRow("tall fitted at 0.07 in")
            << bigTall << QSize(300, 70) << 0.0 << true << QList<double>{0.1, 0.25};
        QTest::newRow("square fitted at 8.0 out")
            << smallSquare << QSize(400, 400) << 0.0 << false << QList<double>{6.0, 4.0};
        QTest::newRow("wide fitted at 8.0 out")
            << smallWide << QSize(400, 400) << 0.0 << false << QList<double>{6.0, 4.0, 2.0};
        // 8.0 is already beyond the 4.0 where zooming in from 1.0 ends. A press inward must keep
        // it, not pull the image back to 4.0.
        QTest::newRow("square fitted at 8.0 in")
            << smallSquare << QSize(400, 400) << 0.0 << true << QList<double>{8.0};
        QTest::newRow("wide fitted at 8.0 in")
            << smallWide << QSize(400, 400) << 0.0 << true << QList<double>{8.0};
    }

    // The factor is read from what the view shows: the longer side of the
    // pixmap is the image's longer side times the factor.
    void zoomLadder()
    {
        QFETCH(QSize, imageSize);
        QFETCH(QSize, fitRoom);
        QFETCH(double, startFactor);
        QFETCH(bool, zoomIn);
        QFETCH(QList<double>, factors);

        Pane pane;
        pane.delegate.setCachedImage(grayImage(imageSize));
        if (fitRoom.isValid()) {
            // The room must be set before the fit, which derives the factor from it: 1000 x 500 in
            // 70 x 400 takes the smaller of 0.07 and 0.8.
            pane.setRoom(fitRoom);
            pane.delegate.fitToWindow();
        } else {
            pane.delegate.setZoomFactor(startFactor);
        }

        for (int press = 0; press < factors.size(); ++press) {
            if (zoomIn)
                pane.delegate.increaseZoom();
            else
                pane.delegate.decreaseZoom();
            // Checked after each press, so the message names the first wrong step. qRound()
            // absorbs floating-point error in products such as 1000 * 0.07.
            QVERIFY2(longSide(pane.shownSize()) == qRound(longSide(imageSize) * factors.at(press)),
                     qPrintable(QStringLiteral("press %1 shows %2 px")
                                    .arg(press + 1)
                                    .arg(longSide(pane.shownSize()))));
        }
    }

    // The largest factor at which both sides fit the room inside the frame,
    // whatever the image's and the view's shapes.
    void fitShowsTheWholeImage_data()
    {
        QTest::addColumn<QSize>("room");
        QTest::addColumn<QSize>("imageSize");
        QTest::addColumn<QSize>("shownSize");

        const QSize portrait(300, 400), landscape(640, 400);
        QTest::newRow("tall in portrait: 400 / 200")
            << portrait << QSize(100, 200) << QSize(200, 400);
        QTest::newRow("wide in portrait: 300 / 200")
            << portrait << QSize(200, 100) << QSize(300, 150);
        QTest::newRow("square in portrait: 300 / 100")
            << portrait << QSize(100, 100) << QSize(300, 300);
        QTest::newRow("square in landscape: 400 / 512")
            << landscape << QSize(512, 512) << QSize(400, 400);
        QTest::newRow("tall in landscape: 400 / 300")
            << landscape << QSize(150, 300) << QSize(200, 400);
        QTest::newRow("wide, less wide than the room: 640 / 200")
            << landscape << QSize(200, 100) << QSize(640, 320);
        // 640 / 200 is 3.2 and 400 / 160 is 2.5. The smaller one wins, since at 3.2 the image
        // would be 512 high in a room of 400.
        QTest::newRow("wide, wider than the room: 400 / 160")
            << landscape << QSize(200, 160) << QSize(500, 400);
        QTest::newRow("small image grows") << portrait << QSize(10, 20) << QSize(200, 400);
    }

    void fitShowsTheWholeImage()
    {
        QFETCH(QSize, room);
        QFETCH(QSize, imageSize);
        QFETCH(QSize, shownSize);

        Pane pane(room);
        pane.view.show();
        // isVisible() is false for any child of a hidden window, so without a shown view the
        // scroll bar checks below would prove nothing.
        QVERIFY(QTest::qWaitForWindowExposed(&pane.view));
        pane.delegate.setCachedImage(grayImage(imageSize));
        // Zoomed in first, so that the view shows scroll bars before the fit.
        pane.delegate.setZoomFactor(2.0 * (room.width() + room.height())
                                    / std::min(imageSize.width(), imageSize.height()));
        // The factor makes even the shorter side longer than both room sides: for 100 x 200 in 300
        // x 400 it is 2 * 700 / 100 = 14. Only this call draws it.
        pane.delegate.updateGraphicsScene(true);
        QVERIFY(pane.view.horizontalScrollBar()->maximum() > 0);

        pane.delegate.fitToWindow();
        QCOMPARE(pane.shownSize(), shownSize);
        // The scene rectangle has to shrink with the pixmap, as a larger one left over would keep
        // the view scrollable.
        QCOMPARE(pane.scene.sceneRect(), QRectF(QPointF(0, 0), QSizeF(shownSize)));
        QCOMPARE(pane.view.scene(), &pane.scene);
        // Retried because the bars may disappear only after events are processed. Once they are
        // gone the viewport has the full room again.
        QTRY_VERIFY(!pane.view.horizontalScrollBar()->isVisible());
        QVERIFY(!pane.view.verticalScrollBar()->isVisible());
        QCOMPARE(pane.view.viewport()->size(), room);
    }

    void noImageChangesNothing()
    {
        Pane pane;
        pane.delegate.increaseZoom();
        pane.delegate.decreaseZoom();
        pane.delegate.fitToWindow();
        pane.delegate.on_parentResized();
        pane.delegate.updateGraphicsScene(true);
        QVERIFY(pane.scene.items().isEmpty());

        // The fit without an image did not enter fit mode: a resize redraws
        // at the kept factor 1.0 instead of fitting to 2.0.
        pane.delegate.setCachedImage(grayImage(QSize(100, 200)));
        pane.delegate.on_parentResized();
        QCOMPARE(pane.shownSize(), QSize(100, 200));
    }

    void resetCachesKeepsTheItemAndStopsDrawing()
    {
        Pane pane;
        pane.delegate.setCachedImage(grayImage(QSize(100, 200)));
        pane.delegate.fitToWindow();
        QGraphicsPixmapItem* shown = pane.pixmapItems().value(0);
        QVERIFY(shown);

        pane.delegate.resetCaches();
        QVERIFY(pane.delegate.cachedImage().isNull());
        pane.delegate.increaseZoom();
        pane.delegate.fitToWindow();
        pane.delegate.updateGraphicsScene();
        // Comparing pointers shows that the same item stayed, not a new one of equal size.
        QCOMPARE(pane.pixmapItems(), QList<QGraphicsPixmapItem*>{shown});
        QCOMPARE(pane.shownSize(), QSize(200, 400));

        // The zoom press above left fit mode even though it drew nothing.
        pane.delegate.setCachedImage(grayImage(QSize(100, 200)));
        // A fit would give 200 x 400 here too. The smaller room below tells the cases apart: in
        // fit mode the image would shrink to 100 x 200.
        pane.delegate.on_parentResized();
        QCOMPARE(pane.shownSize(), QSize(200, 400));
        pane.setRoom(QSize(200, 200));
        pane.delegate.on_parentResized();
        QCOMPARE(pane.shownSize(), QSize(200, 400));
    }

    void resizeRefitsOnlyInFitMode()
    {
        Pane pane(QSize(300, 400));
        pane.delegate.setCachedImage(grayImage(QSize(100, 200)));
        pane.delegate.fitToWindow();
        QCOMPARE(pane.shownSize(), QSize(200, 400));

        pane.setRoom(QSize(200, 200));
        pane.delegate.on_parentResized();
        QCOMPARE(pane.shownSize(), QSize(100, 200));

        // The press leaves fit mode and goes from 1.0 to 1.5. The next resize must keep 150 x 300,
        // where a fit would give 200 x 400.
        pane.delegate.increaseZoom();
        QCOMPARE(pane.shownSize(), QSize(150, 300));
        pane.setRoom(QSize(400, 400));
        pane.delegate.on_parentResized();
        QCOMPARE(pane.shownSize(), QSize(150, 300));

        pane.delegate.fitToWindow();
        QCOMPARE(pane.shownSize(), QSize(200, 400));
        // Unlike a zoom press, setZoomFactor() does not leave fit mode: the resize refits to 100 /
        // 200 = 0.5 instead of drawing at 1.0.
        pane.delegate.setZoomFactor(1.0);
        pane.setRoom(QSize(300, 100));
        pane.delegate.on_parentResized();
        QCOMPARE(pane.shownSize(), QSize(50, 100));
    }

    void zoomFactorIsStoredWithoutRedrawing()
    {
        Pane pane;
        pane.delegate.setCachedImage(grayImage(QSize(37, 23)));
        pane.delegate.updateGraphicsScene();
        QCOMPARE(pane.shownSize(), QSize(37, 23));

        pane.delegate.setZoomFactor(2.0);
        QCOMPARE(pane.shownSize(), QSize(37, 23));
        QVERIFY(QMetaObject::invokeMethod(&pane.delegate, "updateGraphicsScene"));
        QCOMPARE(pane.shownSize(), QSize(74, 46));

        pane.delegate.setZoomFactor(0.5);
        pane.delegate.updateGraphicsScene(false);
        // Halves round up: 18.5 becomes 19 and 11.5 becomes 12.
        QCOMPARE(pane.shownSize(), QSize(19, 12));
    }

    void factorOfMinusOneOrBelowShowsNaturalSize_data()
    {
        QTest::addColumn<double>("factor");
        QTest::newRow("-1") << -1.0;
        QTest::newRow("-3.5") << -3.5;
    }

    void factorOfMinusOneOrBelowShowsNaturalSize()
    {
        QFETCH(double, factor);
        Pane pane;
        pane.delegate.setCachedImage(grayImage(QSize(37, 23)));
        pane.delegate.setZoomFactor(factor);
        QVERIFY(QMetaObject::invokeMethod(&pane.delegate, "updateGraphicsScene"));
        QCOMPARE(pane.shownSize(), QSize(37, 23));
    }

    void textMessageStaysBeneathLaterPixmaps()
    {
        Pane pane;
        pane.delegate.setCachedImage(grayImage(QSize(40, 30)));
        pane.delegate.updateGraphicsScene();

        pane.delegate.displayTextMessage(QStringLiteral("Segmenting"));
        QVERIFY(pane.pixmapItems().isEmpty());
        QCOMPARE(pane.scene.items().size(), 1);
        auto* text = qgraphicsitem_cast<QGraphicsTextItem*>(pane.scene.items().first());
        QVERIFY(text);
        QCOMPARE(text->toPlainText(), QStringLiteral("Segmenting"));
        QCOMPARE(pane.scene.sceneRect(), text->boundingRect());

        pane.delegate.updateGraphicsScene();
        pane.delegate.updateGraphicsScene();
        // Descending order puts the topmost item first. Two updates must leave one pixmap, with
        // the text still in the scene under it.
        const QList<QGraphicsItem*> stack = pane.scene.items(Qt::DescendingOrder);
        QCOMPARE(stack.size(), 2);
        QVERIFY(qgraphicsitem_cast<QGraphicsPixmapItem*>(stack.at(0)));
        QCOMPARE(stack.at(1), text);
        QCOMPARE(pane.scene.sceneRect(), QRectF(0, 0, 40, 30));
    }
};

// These cases need widgets, so the macro sets up a QApplication. The moc output is included below
// because the Q_OBJECT class is declared in a source file.
QTEST_MAIN(TestImageGraphicsDelegate)
#include "tst_imagegraphicsdelegate.moc"
