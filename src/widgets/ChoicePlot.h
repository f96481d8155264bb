#pragma once

#include "kernel/ParameterChoice.h"

#include <QPointF>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <vector>

class QPainter;

// The evidence of a choice of parameters (ParameterChoice): the criterion
// against the class count, and against the Capillarity for the chosen
// class count, side by side, the chosen value marked in each. A point is
// the smallest criterion of the finished candidates at that value (of the
// chosen class count, for the Capillarity); a criterion that is no number
// is left out. Without a choice the plot says why (clear()).
class ChoicePlot final : public QWidget
{
    Q_OBJECT

public:
    enum class Axis {
        Classes,
        Capillarity
    };

    explicit ChoicePlot(QWidget* parent = nullptr);

    // The points of one side: x the class count or the Capillarity, in
    // increasing order, y the criterion.
    static std::vector<QPointF> points(const ParameterChoice::Result& result, Axis axis);

    void showChoice(const ParameterChoice::Result& result);
    // No choice to show; text says why, by default that Suggest fills it.
    void clear(const QString& text = QString());

    // What the plot shows, for a test: the points of each side and the
    // chosen value.
    const std::vector<QPointF>& shownPoints(Axis axis) const;
    double chosen(Axis axis) const;

    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void paintSide(QPainter& painter, const QRectF& area, Axis axis) const;

    std::vector<QPointF> m_Points[2];
    double m_Chosen[2] = {0.0, 0.0};
    QString m_Empty;
};
