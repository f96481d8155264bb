/*
 * Drives the main window through its own actions and reads back what it displays. Widgets are
 * looked up by object name at each call, so the names here must match the form's, and most methods
 * use the result without a null check. Nothing read is stored: each reader reports the window as
 * it is at that moment.
 */
#include "app/support/WindowUnderTest.h"

#include <QAction>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QLabel>
#include <QMouseEvent>
#include <QSpinBox>
#include <QStatusBar>
#include <QTest>

#include "views/NorvImageGraphicsDelegate.h"
#include "widgets/MessageArea.h"

// The Varnix base is complete before this initialiser runs, so installOn gets a window whose own
// constructor has finished.
WindowUnderTest::WindowUnderTest() : dialogs(ScriptedDialogs::installOn(*this))
{
}

QGraphicsView* WindowUnderTest::originalView() const
{
    return widget<QGraphicsView>("originalImageGView");
}

QGraphicsView* WindowUnderTest::segmentedView() const
{
    return widget<QGraphicsView>("mountImageGView");
}

QPushButton* WindowUnderTest::segmentButton() const
{
    return widget<QPushButton>("m_SegmentBtn");
}

QPixmap WindowUnderTest::shownPixmap(const QGraphicsView* view)
{
    if (!view->scene())
        return QPixmap();
    QList<QGraphicsPixmapItem*> found;
    for (QGraphicsItem* item : view->scene()->items()) {
        if (auto* pixmapItem = qgraphicsitem_cast<QGraphicsPixmapItem*>(item))
            found.append(pixmapItem);
    }
    return found.size() == 1 ? found.first()->pixmap() : QPixmap();
}

QImage WindowUnderTest::segmentedPaneImage() const
{
    // Every open makes the segmented pane's delegate after the input pane's,
    // so it is the window's last.
    const QList<NorvImageGraphicsDelegate*> delegates = findChildren<NorvImageGraphicsDelegate*>();
    return delegates.isEmpty() ? QImage() : delegates.last()->cachedImage();
}

void WindowUnderTest::moveOverPixel(QGraphicsView* view, int imageWidth, int x, int y)
{
    const QRectF drawn = view->scene()->sceneRect();
    const double scale = drawn.width() / imageWidth;
    // The half pixel aims at the pixel's centre, away from its neighbours' edges. A 100 pixel wide
    // image drawn 250 wide has scale 2.5, so pixel (5, 7) lies at offset (13.75, 18.75). One scale
    // serves both axes, so the image must be drawn in proportion.
    const QPoint position = view->mapFromScene(drawn.topLeft()
                                               + QPointF((x + 0.5) * scale, (y + 0.5) * scale));
    QMouseEvent move(QEvent::MouseMove, position, view->viewport()->mapToGlobal(position),
                     Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    // sendEvent delivers at once, so a caller can check the readout right after the move.
    QCoreApplication::sendEvent(view->viewport(), &move);
}

bool WindowUnderTest::showExposed()
{
    show();
    return QTest::qWaitForWindowExposed(this);
}

void WindowUnderTest::open(const QString& path)
{
    QString file = path;
    _openFile(file);
}

void WindowUnderTest::trigger(const char* action)
{
    widget<QAction>(action)->trigger();
}

QString WindowUnderTest::statusText() const
{
    return statusBar()->currentMessage();
}

bool WindowUnderTest::runHasBegun() const
{
    // A poll may come after a loop's message has replaced the first one, so either counts.
    return statusText() == QLatin1String("Starting Segmentation")
        || statusText().startsWith(QLatin1String("EM loop "));
}

QString WindowUnderTest::messageText() const
{
    const auto* area = widget<MessageArea>("messageArea");
    return area ? area->text() : QString();
}

QString WindowUnderTest::originalTitle() const
{
    return widget<QLabel>("originalImageTitle")->text();
}

QString WindowUnderTest::segmentedTitle() const
{
    return widget<QLabel>("mountImageTitle")->text();
}

void WindowUnderTest::setLoops(int emLoops, int mpmLoops)
{
    widget<QSpinBox>("m_EmIterations")->setValue(emLoops);
    widget<QSpinBox>("m_MpmIterations")->setValue(mpmLoops);
}

bool WindowUnderTest::segmentAndWait()
{
    QPushButton* button = segmentButton();
    button->click();
    // Without this check a run that never started would pass: the button would still read
    // "Segment" and the wait below would succeed at once. The wait looks at nothing but the text,
    // so true means ended, not succeeded.
    if (button->text() != QLatin1String("Cancel"))
        return false;
    return QTest::qWaitFor([button] { return button->text() == QLatin1String("Segment"); }, 30000);
}
