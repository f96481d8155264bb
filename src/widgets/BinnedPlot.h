#pragma once

#include <QString>
#include <QWidget>

// A plot of bins that tells what the bin under the pointer holds: in its
// tooltip, and through hoverBin() to the plot's drawing, which marks it.
// It paints its whole area and follows the pointer without a button held.
class BinnedPlot : public QWidget
{
    Q_OBJECT

public:
    explicit BinnedPlot(QWidget* parent = nullptr);

    // The bin under a point of the widget, or -1.
    virtual int binAt(QPoint point) const = 0;
    // What hovering over bin shows; empty for -1.
    virtual QString readout(int bin) const = 0;

protected:
    // The bin under the pointer, or -1.
    int hoverBin() const { return m_HoverBin; }
    // The bins changed: none is under the pointer until it moves.
    void clearHover();

    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    int m_HoverBin = -1;
};
