#pragma once

#include <QObject>
#include <QPointer>

class NorvImageGraphicsDelegate;
class QGraphicsView;

// Makes two image panes follow each other while linked: a zoom step in one
// gives the other the same factor, a fit fits the other to its own view, and scrolling one scrolls
// the other so that the same image point lies at its centre. The views stay for the window's life;
// the delegates are replaced on every open and handed over with setDelegates().
class ViewLink final : public QObject
{
    Q_OBJECT

public:
    ViewLink(QGraphicsView* first, QGraphicsView* second, QObject* parent = nullptr);

    // Either may be null (nothing open yet). Not owned.
    void setDelegates(NorvImageGraphicsDelegate* first, NorvImageGraphicsDelegate* second);

    bool isLinked() const { return m_Linked; }

public slots:
    // Linking brings the second pane to the first one's zoom and place.
    void setLinked(bool linked);

private:
    void followZoom(NorvImageGraphicsDelegate* leader, NorvImageGraphicsDelegate* follower);
    void followScroll(QGraphicsView* leader, QGraphicsView* follower);
    void linkScrollBars(QGraphicsView* leader, QGraphicsView* follower);

    QGraphicsView* m_First;
    QGraphicsView* m_Second;
    QPointer<NorvImageGraphicsDelegate> m_FirstDelegate;
    QPointer<NorvImageGraphicsDelegate> m_SecondDelegate;
    bool m_Linked = true;
    // Set while one pane follows the other, so that the follower's own
    // signals are not echoed back.
    bool m_Following = false;
};
