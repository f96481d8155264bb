/*
 * Reduces the candidates of a parameter search to two small curves and paints them side by side.
 * showChoice() runs points() for both axes and keeps the results, with the chosen values, in
 * arrays indexed by sideOf(); paintEvent() then hands each side to paintSide(). A non-empty
 * m_Empty replaces both curves by its text, so clear() fills it and showChoice() empties it.
 */
#include "widgets/ChoicePlot.h"

#include "report/ChoiceTable.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <map>

namespace {

// The index into m_Points and m_Chosen. showChoice() writes m_Chosen[0] and m_Chosen[1] directly,
// so the numbers here must agree with it.
int sideOf(ChoicePlot::Axis axis)
{
    return axis == ChoicePlot::Axis::Classes ? 0 : 1;
}

// Class counts are whole numbers held as doubles, so 4.0 reads "4"; a Capillarity keeps three
// significant digits, so 0.33333 reads "0.333".
QString valueText(ChoicePlot::Axis axis, double value)
{
    return axis == ChoicePlot::Axis::Classes ? QString::number(int(value))
                                             : QString::number(value, 'g', 3);
}

} // namespace

ChoicePlot::ChoicePlot(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("choicePlot"));
    clear();
}

std::vector<QPointF> ChoicePlot::points(const ParameterChoice::Result& result, Axis axis)
{
    const ParameterChoice::Candidate* chosen = result.chosen();
    // Keyed by the x value, so that repeated values collapse into one point and the points come
    // out in increasing x.
    std::map<double, double> best;
    for (const ParameterChoice::Candidate& candidate : result.candidates) {
        // A NaN or infinite criterion would spoil the span by which paintSide() scales the curve.
        if (!candidate.finished || !std::isfinite(candidate.criterion))
            continue;
        // Without a chosen candidate there is no class count to cut at, so this side stays empty.
        if (axis == Axis::Capillarity && (!chosen || candidate.classes != chosen->classes))
            continue;
        const double x = axis == Axis::Classes ? double(candidate.classes) : double(candidate.beta);
        const auto known = best.find(x);
        // Class counts and criteria of (3, 5.0), (3, 4.2) and (4, 4.5) leave the points (3, 4.2)
        // and (4, 4.5).
        if (known == best.end() || candidate.criterion < known->second)
            best[x] = candidate.criterion;
    }
    std::vector<QPointF> points;
    for (const auto& [x, y] : best)
        points.emplace_back(x, y);
    return points;
}

void ChoicePlot::showChoice(const ParameterChoice::Result& result)
{
    const ParameterChoice::Candidate* chosen = result.chosen();
    if (!chosen) {
        clear(tr("No candidate gave a result to choose from"));
        return;
    }
    for (Axis axis : {Axis::Classes, Axis::Capillarity})
        m_Points[sideOf(axis)] = points(result, axis);
    // The same conversion to double as in points(), so that paintSide() can find the chosen point
    // by an exact comparison.
    m_Chosen[0] = double(chosen->classes);
    m_Chosen[1] = double(chosen->beta);
    m_Empty.clear();
    update();
}

void ChoicePlot::clear(const QString& text)
{
    m_Points[0].clear();
    m_Points[1].clear();
    m_Empty = text.isEmpty()
        ? tr("Suggest chooses the parameters from the image and shows here why")
        : text;
    update();
}

const std::vector<QPointF>& ChoicePlot::shownPoints(Axis axis) const
{
    return m_Points[sideOf(axis)];
}

double ChoicePlot::chosen(Axis axis) const
{
    return m_Chosen[sideOf(axis)];
}

QSize ChoicePlot::minimumSizeHint() const
{
    return QSize(fontMetrics().averageCharWidth() * 40, fontMetrics().height() * 8);
}

QSize ChoicePlot::sizeHint() const
{
    return QSize(fontMetrics().averageCharWidth() * 60, fontMetrics().height() * 12);
}

void ChoicePlot::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), palette().base());
    painter.setPen(palette().text().color());
    if (!m_Empty.isEmpty()) {
        painter.drawText(rect().adjusted(8, 8, -8, -8), Qt::AlignCenter | Qt::TextWordWrap,
                         m_Empty);
        return;
    }
    const QRectF whole = QRectF(rect()).adjusted(4, 4, -4, -4);
    // Each side gives up 4 of its half, a gap of 8 between them: a widget 408 wide has its sides
    // at 4 to 200 and 208 to 404.
    const double half = whole.width() / 2.0;
    paintSide(painter, QRectF(whole.left(), whole.top(), half - 4, whole.height()), Axis::Classes);
    paintSide(painter, QRectF(whole.left() + half + 4, whole.top(), half - 4, whole.height()),
              Axis::Capillarity);
}

// The values sit at equal steps, as the candidates are spaced: the
// Capillarity's roughly by factors of three.
void ChoicePlot::paintSide(QPainter& painter, const QRectF& area, Axis axis) const
{
    const std::vector<QPointF>& shown = m_Points[sideOf(axis)];
    const QFontMetrics metrics = painter.fontMetrics();
    const double line = metrics.height();
    const QString title = axis == Axis::Classes
        ? tr("Criterion by classes")
        : tr("By Capillarity, %1 classes").arg(int(m_Chosen[0]));
    painter.setPen(palette().text().color());
    painter.drawText(QRectF(area.left(), area.top(), area.width(), line), Qt::AlignCenter, title);
    // The room left above holds the title, the room below the value labels.
    const QRectF plot = area.adjusted(line * 0.5, line * 1.5, -line * 0.5, -line * 1.4);
    painter.setPen(palette().mid().color());
    // The marks of the other side leave their brush, which would fill the
    // frame and the curve.
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(plot);
    if (shown.empty())
        return;
    const auto [low, high] =
        std::minmax_element(shown.begin(), shown.end(),
                            [](const QPointF& a, const QPointF& b) { return a.y() < b.y(); });
    // A single point, or equal criteria, would make this 0 and the division below invalid; with
    // the floor such points lie at the bottom of the plot.
    const double span = std::max(high->y() - low->y(), 1e-9);
    const double step = plot.width() / double(shown.size());
    QPainterPath path;
    std::vector<QPointF> places;
    for (std::size_t i = 0; i < shown.size(); ++i) {
        // The middle of the value's own slot: three points in a plot 300 wide lie 50, 150 and 250
        // from its left edge.
        const double x = plot.left() + step * (double(i) + 0.5);
        // The smallest criterion lies 6 above the bottom and the largest 6 below the top, so that
        // a dot of radius 5 stays inside the frame.
        const double y = plot.bottom() - 6
            - (shown[i].y() - low->y()) / span * (plot.height() - 12);
        places.emplace_back(x, y);
        if (i == 0)
            path.moveTo(x, y);
        else
            path.lineTo(x, y);
        painter.setPen(palette().text().color());
        painter.drawText(QRectF(x - step / 2, plot.bottom() + 2, step, line), Qt::AlignCenter,
                         valueText(axis, shown[i].x()));
    }
    painter.setPen(QPen(palette().highlight().color(), 1.5));
    painter.drawPath(path);
    // A second pass, after the curve, so that the dots lie on top of it.
    for (std::size_t i = 0; i < shown.size(); ++i) {
        const bool isChosen = shown[i].x() == m_Chosen[sideOf(axis)];
        painter.setPen(Qt::NoPen);
        painter.setBrush(isChosen ? QColor(200, 30, 30) : palette().highlight().color());
        painter.drawEllipse(places[i], isChosen ? 5.0 : 3.0, isChosen ? 5.0 : 3.0);
        if (isChosen) {
            painter.setPen(QColor(200, 30, 30));
            painter.setBrush(Qt::NoBrush);
            painter.drawText(
                QRectF(plot.left(), plot.top() + 2, plot.width(), line), Qt::AlignCenter,
                tr("chosen: %1")
                    .arg(QString::fromStdString(ChoiceTable::criterionText(shown[i].y()))));
        }
    }
}
