#include "views/ViewLink.h"

#include "views/NorvImageGraphicsDelegate.h"

#include <QGraphicsView>
#include <QScrollBar>

ViewLink::ViewLink(QGraphicsView* first, QGraphicsView* second, QObject* parent)
    : QObject(parent),
      m_First(first),
      m_Second(second)
{
    linkScrollBars(first, second);
    linkScrollBars(second, first);
}

void ViewLink::linkScrollBars(QGraphicsView* leader, QGraphicsView* follower)
{
    const auto follow = [this, leader, follower] { followScroll(leader, follower); };
    connect(leader->horizontalScrollBar(), &QScrollBar::valueChanged, this, follow);
    connect(leader->verticalScrollBar(), &QScrollBar::valueChanged, this, follow);
    // A redraw at a new zoom resets the range; the place follows afterwards.
    connect(leader->horizontalScrollBar(), &QScrollBar::rangeChanged, this, follow);
    connect(leader->verticalScrollBar(), &QScrollBar::rangeChanged, this, follow);
}

void ViewLink::setDelegates(NorvImageGraphicsDelegate* first, NorvImageGraphicsDelegate* second)
{
    if (m_FirstDelegate)
        disconnect(m_FirstDelegate, nullptr, this, nullptr);
    if (m_SecondDelegate)
        disconnect(m_SecondDelegate, nullptr, this, nullptr);
    m_FirstDelegate = first;
    m_SecondDelegate = second;
    if (first && second) {
        connect(first, &NorvImageGraphicsDelegate::zoomChanged, this,
                [this] { followZoom(m_FirstDelegate, m_SecondDelegate); });
        connect(second, &NorvImageGraphicsDelegate::zoomChanged, this,
                [this] { followZoom(m_SecondDelegate, m_FirstDelegate); });
    }
}

void ViewLink::setLinked(bool linked)
{
    m_Linked = linked;
    if (linked) {
        followZoom(m_FirstDelegate, m_SecondDelegate);
        followScroll(m_First, m_Second);
    }
}

void ViewLink::followZoom(NorvImageGraphicsDelegate* leader, NorvImageGraphicsDelegate* follower)
{
    if (!m_Linked || m_Following || !leader || !follower)
        return;
    m_Following = true;
    // A fit is each pane's own: both then re-fit to their views on resizing.
    if (leader->fitsToWindow())
        follower->fitToWindow();
    else if (follower->zoomFactor() != leader->zoomFactor() || follower->fitsToWindow())
        follower->showAtZoom(leader->zoomFactor());
    m_Following = false;
    followScroll(leader == m_FirstDelegate ? m_First : m_Second,
                 leader == m_FirstDelegate ? m_Second : m_First);
}

void ViewLink::followScroll(QGraphicsView* leader, QGraphicsView* follower)
{
    if (!m_Linked || m_Following)
        return;
    // The panes may differ in size: what follows is the image point at the
    // centre, which is the same scene point at the same zoom.
    m_Following = true;
    follower->centerOn(leader->mapToScene(leader->viewport()->rect().center()));
    m_Following = false;
}
