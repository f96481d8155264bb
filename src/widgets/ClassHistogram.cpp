/*
 * Draws gray-value counts as bars and lays the fitted classes' curves over them. The setters store
 * their data and schedule a repaint; paintEvent() then works out the scale, the curves and the
 * class changes afresh, so no derived value can go stale. curveAt() is the base for the sum, the
 * likeliest class and the changes between classes. Painting and binAt() share plotArea(), which
 * keeps the hovered bin in line with the bar drawn there.
 */
#include "widgets/ClassHistogram.h"

#include "kernel/GaussianLikelihood.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

// The margins hold text drawn outside the plot: count labels on the left, change marks and the
// hover readout above, gray labels below.
constexpr double LeftMargin = 48.0;
constexpr double RightMargin = 14.0;
constexpr double TopMargin = 18.0;
constexpr double BottomMargin = 18.0;
const QColor BarColour(150, 150, 150);
const QColor ZeroBarColour(200, 80, 80);
const QColor SumColour(40, 40, 40);

} // namespace

ClassHistogram::ClassHistogram(QWidget* parent) : QWidget(parent)
{
    setMouseTracking(true);
    // Qt then does not clear the background, so paintEvent() has to fill the whole widget before
    // drawing.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

ClassHistogram::Counts ClassHistogram::countGrays(const unsigned char* pixels, qsizetype count)
{
    // Four tables side by side: runs of one gray value would otherwise make
    // every increment wait for the one before.
    std::array<Counts, 4> partial{};
    qsizetype i = 0;
    // Whole groups of four only; the next loop takes the remaining zero to three bytes. For 10
    // bytes this one handles 0 to 7 and the next 8 and 9.
    for (; i + 4 <= count; i += 4) {
        ++partial[0][pixels[i]];
        ++partial[1][pixels[i + 1]];
        ++partial[2][pixels[i + 2]];
        ++partial[3][pixels[i + 3]];
    }
    for (; i < count; ++i)
        ++partial[0][pixels[i]];
    Counts counts{};
    for (int g = 0; g < 256; ++g)
        counts[std::size_t(g)] = partial[0][std::size_t(g)] + partial[1][std::size_t(g)]
            + partial[2][std::size_t(g)] + partial[3][std::size_t(g)];
    return counts;
}

void ClassHistogram::setCounts(const Counts& counts)
{
    m_Counts = counts;
    update();
}

void ClassHistogram::setClasses(const QList<FittedClass>& classes)
{
    m_Classes = classes;
    update();
}

void ClassHistogram::setLogarithmic(bool logarithmic)
{
    m_Logarithmic = logarithmic;
    update();
}

double ClassHistogram::curveAt(int classIndex, double gray) const
{
    if (classIndex < 0 || classIndex >= m_Classes.size())
        return 0.0;
    const FittedClass& fitted = m_Classes[classIndex];
    // Written as a negated comparison so that a NaN variance is caught too.
    if (fitted.pixels <= 0 || !(fitted.variance > 0.0) || !std::isfinite(fitted.variance))
        return 0.0;
    // The density the engine fitted, scaled to the class's pixels.
    return double(fitted.pixels)
        * std::exp(GaussianLikelihood(fitted.mean, fitted.variance).at(gray));
}

double ClassHistogram::sumAt(double gray) const
{
    double sum = 0.0;
    for (int c = 0; c < m_Classes.size(); ++c)
        sum += curveAt(c, gray);
    return sum;
}

int ClassHistogram::likeliestClass(double gray) const
{
    int best = -1;
    double largest = 0.0;
    for (int c = 0; c < m_Classes.size(); ++c) {
        const double value = curveAt(c, gray);
        // Strictly larger, starting from 0: on a tie the lower index wins, and where every curve
        // is 0 the result stays -1.
        if (value > largest) {
            largest = value;
            best = c;
        }
    }
    return best;
}

QList<int> ClassHistogram::classChanges() const
{
    QList<int> changes;
    // Starts at gray 1 because the zero pixels are not part of the fit.
    int previous = likeliestClass(1.0);
    for (int g = 2; g < 256; ++g) {
        const int current = likeliestClass(double(g));
        if (current != previous && current >= 0 && previous >= 0)
            changes.append(g);
        // The last class found is kept across grays that have none. If class 0 ends at 100 and
        // class 1 begins at 141, the single change is reported at 141.
        if (current >= 0)
            previous = current;
    }
    return changes;
}

QRectF ClassHistogram::plotArea() const
{
    // At least one pixel each way, so that later divisions by the width hold even in a tiny
    // widget.
    return QRectF(LeftMargin, TopMargin, std::max(1.0, width() - LeftMargin - RightMargin),
                  std::max(1.0, height() - TopMargin - BottomMargin));
}

int ClassHistogram::binAt(QPoint point) const
{
    const QRectF area = plotArea();
    if (point.x() < area.left() || point.x() >= area.right() || point.y() < area.top()
        || point.y() > area.bottom())
        return -1;
    // In an area 512 wide, a point 100 pixels from the left edge falls in bin 50. The clamp guards
    // the ends against rounding.
    return std::clamp(int((point.x() - area.left()) * 256.0 / area.width()), 0, 255);
}

QString ClassHistogram::readout(int bin) const
{
    // The -1 that binAt() gives outside the plot ends here as an empty text, which also clears the
    // tooltip.
    if (bin < 0 || bin > 255)
        return QString();
    const QString text = tr("Gray %1: %2 pixels").arg(bin).arg(m_Counts[std::size_t(bin)]);
    return bin == 0 ? text + tr(" (0: not fitted)") : text;
}

double ClassHistogram::largestValue() const
{
    // Starting at 1 keeps heightOf() from dividing by zero when there are no counts. The curves
    // are looked at only on whole grays, so a narrow peak between two of them can exceed this
    // value.
    double largest = 1.0;
    for (int g = 1; g < 256; ++g)
        largest = std::max({largest, double(m_Counts[std::size_t(g)]), sumAt(double(g))});
    return largest;
}

double ClassHistogram::heightOf(double value, double largest) const
{
    // Adding 1 puts a count of 0 at height 0 instead of at minus infinity. With a largest value of
    // 9999, a count of 99 stands at 2 / 4 = 0.5 on the logarithmic axis but at about 0.01 on the
    // linear one.
    const double height = m_Logarithmic ? std::log10(1.0 + value) / std::log10(1.0 + largest)
                                        : value / largest;
    // The zero bar takes no part in largest and may exceed it; it is cut off at the top.
    return std::clamp(height, 0.0, 1.0);
}

QSize ClassHistogram::sizeHint() const
{
    return QSize(420, 130);
}

QSize ClassHistogram::minimumSizeHint() const
{
    return QSize(200, 90);
}

void ClassHistogram::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().base());
    const QRectF area = plotArea();
    const double binWidth = area.width() / 256.0;
    // A gray value lies at the centre of its bin, hence the half: bin g covers g - 0.5 to g + 0.5
    // on the curves' axis.
    const auto xOfGray = [&](double gray) { return area.left() + (gray + 0.5) * binWidth; };
    const double largest = largestValue();
    const auto yOf = [&](double value) {
        return area.bottom() - heightOf(value, largest) * area.height();
    };

    // One pass over the bins for the bars; the zero bar stands apart,
    // hatched and wide enough to be seen, since the model was not fitted to
    // it. The count axis is the other bins': a masked background would
    // flatten them all.
    painter.setPen(Qt::NoPen);
    for (int g = 1; g < 256; ++g) {
        const double count = double(m_Counts[std::size_t(g)]);
        if (count <= 0)
            continue;
        // Bars are at least one pixel wide, as a bin gets narrower than that when the plot has
        // fewer than 256 pixels.
        painter.fillRect(QRectF(area.left() + g * binWidth, yOf(count), std::max(binWidth, 1.0),
                                area.bottom() - yOf(count)),
                         BarColour);
    }
    if (m_Counts[0] > 0) {
        // This bar can reach over the first few bins, so it is drawn after them.
        const QRectF zeroBar(area.left(), yOf(double(m_Counts[0])), std::max(binWidth, 6.0),
                             area.bottom() - yOf(double(m_Counts[0])));
        painter.fillRect(zeroBar, QBrush(ZeroBarColour, Qt::BDiagPattern));
        painter.setPen(ZeroBarColour);
        painter.drawRect(zeroBar);
        painter.drawText(QPointF(area.left() + 9, area.top() + 12), tr("0: not fitted"));
    }

    // The class-change marks first, so that the curves lie over them.
    painter.setRenderHint(QPainter::Antialiasing);
    QPen markPen(QColor(90, 90, 90), 1.0, Qt::DashLine);
    for (const int g : classChanges()) {
        // The left edge of bin g, not its centre: the change lies between g - 1 and g.
        const double x = area.left() + g * binWidth;
        // Set again for each mark, because the label below switches to the text colour.
        painter.setPen(markPen);
        painter.drawLine(QPointF(x, area.top()), QPointF(x, area.bottom()));
        painter.setPen(palette().text().color());
        painter.drawText(QRectF(x - 20, 2, 40, TopMargin - 4), Qt::AlignCenter, QString::number(g));
    }

    // Each curve sampled once per screen pixel.
    const int samples = std::max(2, int(area.width()));
    const auto drawCurve = [&](const auto& value, const QPen& pen) {
        QPainterPath path;
        for (int s = 0; s <= samples; ++s) {
            // Runs from -0.5 to 255.5, which xOfGray() maps to the left and right edges of the
            // plot.
            const double gray = -0.5 + 256.0 * s / samples;
            const QPointF point(xOfGray(gray), yOf(value(gray)));
            if (s == 0)
                path.moveTo(point);
            else
                path.lineTo(point);
        }
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(path);
    };
    for (int c = 0; c < m_Classes.size(); ++c)
        drawCurve([&](double gray) { return curveAt(c, gray); }, QPen(m_Classes[c].colour, 2.0));
    // With a single class the sum would only repeat that class's curve.
    if (m_Classes.size() > 1)
        drawCurve([&](double gray) { return sumAt(gray); }, QPen(SumColour, 1.5, Qt::DotLine));

    // Axes and their labels.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(palette().text().color());
    painter.drawLine(area.bottomLeft(), area.bottomRight());
    painter.drawLine(area.bottomLeft(), area.topLeft());
    for (const int g : {0, 64, 128, 192, 255}) {
        const double x = xOfGray(g);
        painter.drawLine(QPointF(x, area.bottom()), QPointF(x, area.bottom() + 3));
        painter.drawText(QRectF(x - 20, area.bottom() + 2, 40, BottomMargin - 2),
                         Qt::AlignHCenter | Qt::AlignTop, QString::number(g));
    }
    painter.drawText(QRectF(0, area.top() - 2, LeftMargin - 4, 14), Qt::AlignRight | Qt::AlignTop,
                     QString::number(qint64(std::llround(largest))));
    painter.drawText(QRectF(0, area.bottom() - 12, LeftMargin - 4, 14),
                     Qt::AlignRight | Qt::AlignBottom, QStringLiteral("0"));
    painter.drawText(QRectF(0, area.center().y() - 7, LeftMargin - 4, 14),
                     Qt::AlignRight | Qt::AlignVCenter, m_Logarithmic ? tr("log") : tr("linear"));

    // Painted last, so that the translucent band tints the bars and curves beneath it.
    if (m_HoverBin >= 0) {
        const double x = area.left() + m_HoverBin * binWidth;
        painter.fillRect(QRectF(x, area.top(), std::max(binWidth, 1.0), area.height()),
                         QColor(0, 0, 0, 40));
        painter.drawText(QRectF(area.left(), 2, area.width(), TopMargin - 4),
                         Qt::AlignRight | Qt::AlignVCenter, readout(m_HoverBin));
    }
}

void ClassHistogram::mouseMoveEvent(QMouseEvent* event)
{
    const int bin = binAt(event->position().toPoint());
    // Moves within one bin change nothing shown, so they cause no repaint.
    if (bin != m_HoverBin) {
        m_HoverBin = bin;
        setToolTip(readout(bin));
        update();
    }
}

void ClassHistogram::leaveEvent(QEvent*)
{
    m_HoverBin = -1;
    update();
}
