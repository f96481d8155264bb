/*
 * Turns pointer moves into a hovered bin through the subclass's binAt() and readout(), and asks
 * for a repaint when that bin changes or the pointer leaves.
 */
#include "widgets/BinnedPlot.h"

#include <QMouseEvent>

BinnedPlot::BinnedPlot(QWidget* parent) : QWidget(parent)
{
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void BinnedPlot::clearHover()
{
    m_HoverBin = -1;
    setToolTip(QString());
}

void BinnedPlot::mouseMoveEvent(QMouseEvent* event)
{
    const int bin = binAt(event->position().toPoint());
    if (bin != m_HoverBin) {
        m_HoverBin = bin;
        setToolTip(readout(bin));
        update();
    }
}

void BinnedPlot::leaveEvent(QEvent*)
{
    m_HoverBin = -1;
    update();
}
