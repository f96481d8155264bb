#pragma once

#include "app/Varnix.h"
#include "app/support/ScriptedDialogs.h"

#include <QGraphicsView>
#include <QPixmap>
#include <QPushButton>

// The main window with its dialogs scripted and its protected operations
// open to the tests, plus what a test reads off the screen.
class WindowUnderTest final : public Varnix
{
public:
    WindowUnderTest();

    using Varnix::_checkDirtyDocument;
    using Varnix::_openFile;
    using Varnix::_openSegmentedImage;
    using Varnix::dragEnterEvent;
    using Varnix::dropEvent;
    using Varnix::initGraphicViews;
    using Varnix::initWithFile;
    using Varnix::saveSegmentedImage;
    using Varnix::setupGui;

    template <typename T> T* widget(const char* name) const
    {
        return findChild<T*>(QString::fromLatin1(name));
    }
    QGraphicsView* originalView() const;
    QGraphicsView* segmentedView() const;
    QPushButton* segmentButton() const;

    // The one pixmap item a view shows; a null pixmap when it shows none or
    // more than one.
    static QPixmap shownPixmap(const QGraphicsView* view);
    // The segmented image at full size, as the segmented pane holds it and
    // "Save" writes it: the result after a run, the loaded file, or the gray
    // copy of the input. Null before anything is open.
    QImage segmentedPaneImage() const;

    // Sends a mouse move over image pixel (x, y) of a pane showing an image
    // imageWidth pixels wide.
    static void moveOverPixel(QGraphicsView* view, int imageWidth, int x, int y);

    // Shows the window and waits until it is on screen and laid out.
    bool showExposed();
    void open(const QString& path);
    // Triggers the form's action of that object name.
    void trigger(const char* action);
    QString statusText() const;
    // The message the message area shows whole, a failure's reason above
    // all; empty while it shows none.
    QString messageText() const;
    QString originalTitle() const;
    QString segmentedTitle() const;

    // Few loops, so that runs stay short.
    void setLoops(int emLoops, int mpmLoops);
    // Whether the run's task has begun: the status bar tells it, or an EM
    // loop.
    bool runHasBegun() const;
    // Presses "Segment" and waits until the run has ended; false when no
    // run started or it did not end in time.
    bool segmentAndWait();

    ScriptedDialogs* const dialogs;
};
