/*
 * Counts gray bytes into 256 bins and draws them together with the Gaussian curves of the fitted
 * classes. The setters just store their data and ask for a repaint; the curves, class changes and
 * label rectangles are worked out anew from m_Counts, m_Classes and the widget's present size.
 * paintEvent() takes countAxisTop() once and hands it to the steps that draw bars, curves and
 * axes, so that they share one scale. plotArea(), xOfBin() and heightOf() turn gray values and
 * counts into places on the widget.
 */
#include "widgets/ClassHistogram.h"

#include "kernel/GaussianLikelihood.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

constexpr double LeftMargin = 48.0;
constexpr double RightMargin = 14.0;
// Room between two labels of one row.
constexpr double LabelGap = 4.0;
// plotArea() reserves this many lines above the data and markLabels() fills as many rows, so the
// two have to change together.
constexpr int MarkLabelRows = 2;
const QColor BarColour(150, 150, 150);
const QColor ZeroBarColour(200, 80, 80);
const QColor SumColour(40, 40, 40);

// The zero bar's label below the axis.
QString notFittedText()
{
    // drawAxes() recognises the zero label by comparing its text with this one, so grayLabels()
    // has to take the text from here too.
    return ClassHistogram::tr("0: not fitted");
}

// Labels of one row placed left to right: each goes where it is wanted,
// kept inside [0, right], unless it would come too near the one before.
class LabelRow
{
public:
    explicit LabelRow(double right) : m_Right(right) { }

    // The label of width centred at x on this row, or an empty rectangle
    // when it has no room.
    QRectF place(double x, double width, double top, double height)
    {
        // A label 20 wide wanted at x 5 would start at -5 and is moved to 0. The inner max keeps
        // the upper bound from falling below the lower one, which std::clamp() does not allow,
        // when a label is wider than the row.
        const double left = std::clamp(x - width / 2.0, 0.0, std::max(0.0, m_Right - width));
        // After a label that ends at 50 the next has to start at 54 or later. A refused label
        // leaves m_End as it was, so the row stays open for those that follow.
        if (left < m_End + LabelGap)
            return QRectF();
        m_End = left + width;
        return QRectF(left, top, width, height);
    }
    // Marks [0, end] as taken.
    void take(double end) { m_End = std::max(m_End, end); }

private:
    double m_Right;
    // Minus infinity lets the first label start at 0; an initial 0 would demand the gap before it
    // as well.
    double m_End = -std::numeric_limits<double>::infinity();
};

} // namespace

ClassHistogram::ClassHistogram(QWidget* parent) : BinnedPlot(parent)
{
}

ClassHistogram::Counts ClassHistogram::countGrays(const unsigned char* pixels, qsizetype count)
{
    // Four tables side by side: runs of one gray value would otherwise make
    // every increment wait for the one before.
    std::array<Counts, 4> partial{};
    qsizetype i = 0;
    for (; i + 4 <= count; i += 4) {
        ++partial[0][pixels[i]];
        ++partial[1][pixels[i + 1]];
        ++partial[2][pixels[i + 2]];
        ++partial[3][pixels[i + 3]];
    }
    // The up to three bytes left over: of 10 bytes the loop above takes 8 and this one 2.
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

// A class of 1000 pixels with variance 100 peaks at its mean at 1000 / sqrt(2 pi 100), about 39.9,
// which compares directly with the bar heights. at() gives the logarithm of the density, hence the
// exp().
double ClassHistogram::curveAt(int classIndex, double gray) const
{
    if (classIndex < 0 || classIndex >= m_Classes.size())
        return 0.0;
    const FittedClass& fitted = m_Classes[classIndex];
    // Such a class draws a flat line at 0, adds nothing to sumAt() and cannot win in
    // likeliestClass().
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
    // With the strict comparison below, a gray at which no curve is above 0 gives -1, as when
    // exp() underflows far from the means. On a tie the lower index wins.
    double largest = 0.0;
    for (int c = 0; c < m_Classes.size(); ++c) {
        const double value = curveAt(c, gray);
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
    // Gray 0 is not part of the fit, so the walk starts from 1 and the first change it can report
    // is at 2.
    int previous = likeliestClass(1.0);
    for (int g = 2; g < 256; ++g) {
        const int current = likeliestClass(double(g));
        if (current != previous && current >= 0 && previous >= 0)
            changes.append(g);
        // A gray without a likeliest class keeps the last known one. Classes 0, -1, 1 at grays 10
        // to 12 report a change at 12; classes 0, -1, 0 report none.
        if (current >= 0)
            previous = current;
    }
    return changes;
}

QRectF ClassHistogram::plotArea() const
{
    // Two rows of mark labels above, one row of gray labels below.
    const double line = QFontMetricsF(font()).height();
    const double top = MarkLabelRows * line + 4.0;
    const double bottom = line + 4.0;
    // The floors of 1 keep the area from becoming empty or negative in a tiny widget; binAt()
    // divides by its width.
    return QRectF(LeftMargin, top, std::max(1.0, width() - LeftMargin - RightMargin),
                  std::max(1.0, height() - top - bottom));
}

// Bin g covers g to g + 1 on this scale, so callers pass g + 0.5 for the middle of a bin.
double ClassHistogram::xOfBin(double g) const
{
    const QRectF area = plotArea();
    return area.left() + g * area.width() / 256.0;
}

int ClassHistogram::binAt(QPoint point) const
{
    const QRectF area = plotArea();
    if (point.x() < area.left() || point.x() >= area.right() || point.y() < area.top()
        || point.y() > area.bottom())
        return -1;
    // The inverse of xOfBin(): in an area 512 wide, a point 101 from the left edge gives
    // int(50.5), bin 50. The clamp keeps the result a valid index into m_Counts.
    return std::clamp(int((point.x() - area.left()) * 256.0 / area.width()), 0, 255);
}

QString ClassHistogram::readout(int bin) const
{
    if (bin < 0 || bin > 255)
        return QString();
    const QString text = tr("Gray %1: %2 pixels").arg(bin).arg(m_Counts[std::size_t(bin)]);
    return bin == 0 ? text + tr(" (0: not fitted)") : text;
}

QList<ClassHistogram::Label> ClassHistogram::markLabels() const
{
    const QFontMetricsF metrics(font());
    const double line = metrics.height();
    // The rows span the whole widget, not just the plot area, so a label near either end may reach
    // into the margin.
    std::vector<LabelRow> rows(MarkLabelRows, LabelRow(double(width())));
    QList<Label> labels;
    for (const int g : classChanges()) {
        const QString text = QString::number(g);
        const double textWidth = metrics.horizontalAdvance(text) + 2.0;
        for (int r = 0; r < MarkLabelRows; ++r) {
            // Row 0, at the top of the widget, is tried first, and row 1, just above the plot,
            // takes what did not fit there. The break below keeps a placed label from appearing in
            // both.
            const QRectF rect = rows[std::size_t(r)].place(xOfBin(g), textWidth, 1.0 + r * line,
                                                           line);
            if (!rect.isNull()) {
                labels.append({text, rect});
                break;
            }
        }
    }
    return labels;
}

QList<ClassHistogram::Label> ClassHistogram::grayLabels() const
{
    const QFontMetricsF metrics(font());
    const QRectF area = plotArea();
    const double top = area.bottom() + 3.0;
    LabelRow row{double(width())};
    QList<Label> labels;
    if (m_Counts[0] > 0) {
        // Below the zero bar, from the axis leftwards into the margin as
        // far as it needs.
        const QString text = notFittedText();
        const double textWidth = metrics.horizontalAdvance(text) + 2.0;
        const QRectF rect(std::max(0.0, area.left() - 6.0), top, textWidth, metrics.height());
        // Claims the row up to the end of this text, so that place() refuses a gray value that
        // would run into it in a narrow widget.
        row.take(rect.right());
        labels.append({text, rect});
    }
    for (const int g : {0, 64, 128, 192, 255}) {
        if (g == 0 && m_Counts[0] > 0)
            continue;
        const QString text = QString::number(g);
        // Centred on the middle of the bin, where drawAxes() puts the tick.
        const QRectF rect = row.place(xOfBin(g + 0.5), metrics.horizontalAdvance(text) + 2.0, top,
                                      metrics.height());
        if (!rect.isNull())
            labels.append({text, rect});
    }
    return labels;
}

double ClassHistogram::countAxisTop() const
{
    // The end bins collect the values a range mapping clips, and the sum
    // curve of a class sitting on one of them is a spike: either would
    // flatten all the rest.
    double largest = 1.0;
    // The sum is at least as high as each single curve, so the curves need no check of their own.
    // Starting from 1 keeps the divisors in heightOf() above 0 when there is nothing to show.
    for (int g = 2; g < 255; ++g)
        largest = std::max({largest, double(m_Counts[std::size_t(g)]), sumAt(double(g))});
    return largest;
}

double ClassHistogram::heightOf(double value, double largest) const
{
    // With largest at 999, a value of 9 reaches 9 / 999, about 0.009, on the linear axis and
    // log10(10) / log10(1000), a third, on the logarithmic one. Adding 1 maps a count of 0 to
    // height 0.
    const double height = m_Logarithmic ? std::log10(1.0 + value) / std::log10(1.0 + largest)
                                        : value / largest;
    // Values beyond the axis stop at its top; the bar drawing compares the count with largest
    // itself to know that a break is due.
    return std::clamp(height, 0.0, 1.0);
}

QSize ClassHistogram::sizeHint() const
{
    return QSize(420, 140);
}

QSize ClassHistogram::minimumSizeHint() const
{
    return QSize(200, 100);
}

void ClassHistogram::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // BinnedPlot sets WA_OpaquePaintEvent, so Qt does not clear the background first and this fill
    // has to cover the whole widget.
    painter.fillRect(rect(), palette().base());
    const double largest = countAxisTop();
    drawBars(painter, largest);
    drawZeroBar(painter, largest);
    // The class-change marks before the curves, so that the curves lie over
    // them.
    painter.setRenderHint(QPainter::Antialiasing);
    drawMarks(painter);
    drawCurves(painter, largest);
    painter.setRenderHint(QPainter::Antialiasing, false);
    drawAxes(painter, largest);
    // Last, so that the readout's box covers whatever was drawn beneath it.
    drawHover(painter);
}

void ClassHistogram::drawBars(QPainter& painter, double largest) const
{
    const QRectF area = plotArea();
    const double binWidth = area.width() / 256.0;
    painter.setPen(Qt::NoPen);
    // Bin 0 is left to drawZeroBar().
    for (int g = 1; g < 256; ++g) {
        const double count = double(m_Counts[std::size_t(g)]);
        if (count <= 0)
            continue;
        const double top = area.bottom() - heightOf(count, largest) * area.height();
        // An end bin taller than the axis is clipped, wide enough for its
        // break to show.
        const bool clipped = count > largest;
        // Bins 2 to 254 went into largest, so just 1 and 255 can be clipped. In a plot 138 wide a
        // bin is about 0.54 wide, and the floor of 1 keeps its bar visible.
        const double width = clipped ? std::max(binWidth, 4.0) : std::max(binWidth, 1.0);
        // Bin 255 is laid out from the right edge leftwards, so that a widened bar stays inside
        // the plot.
        const QRectF bar(g == 255 ? area.right() - width : xOfBin(g), top, width,
                         area.bottom() - top);
        painter.fillRect(bar, BarColour);
        if (clipped)
            drawBreak(painter, bar);
    }
}

void ClassHistogram::drawBreak(QPainter& painter, const QRectF& bar) const
{
    // Gives the caller its own pen back; drawBars() calls this in the middle of its loop.
    painter.save();
    // Two slanted strokes in the background colour, reaching 2 past each side, make the bar look
    // cut through.
    painter.setPen(QPen(palette().base().color(), 2.0));
    for (const double y : {bar.top() + 5.0, bar.top() + 9.0})
        painter.drawLine(QPointF(bar.left() - 2.0, y + 2.0), QPointF(bar.right() + 2.0, y - 2.0));
    painter.restore();
}

void ClassHistogram::drawZeroBar(QPainter& painter, double largest) const
{
    if (m_Counts[0] <= 0)
        return;
    // Hatched and wide enough to be seen: the model was not fitted to it.
    const QRectF area = plotArea();
    const double count = double(m_Counts[0]);
    const double top = area.bottom() - heightOf(count, largest) * area.height();
    // In a plot 256 wide this covers the places of bins 0 to 5, and it lies over their bars
    // because paintEvent() calls drawBars() first.
    const QRectF bar(area.left(), top, std::max(area.width() / 256.0, 6.0), area.bottom() - top);
    painter.fillRect(bar, QBrush(ZeroBarColour, Qt::BDiagPattern));
    painter.setPen(ZeroBarColour);
    // The outline comes before the break, which has to cut through it too.
    painter.drawRect(bar);
    // Taller than the axis: a break across the bar near its top.
    if (count > largest)
        drawBreak(painter, bar);
}

void ClassHistogram::drawMarks(QPainter& painter) const
{
    const QRectF area = plotArea();
    painter.setPen(QPen(QColor(90, 90, 90), 1.0, Qt::DashLine));
    // The mark stands on the left edge of bin g, the border between g - 1 and g.
    for (const int g : classChanges())
        painter.drawLine(QPointF(xOfBin(g), area.top()), QPointF(xOfBin(g), area.bottom()));
    painter.setPen(palette().text().color());
    for (const Label& label : markLabels())
        painter.drawText(label.rect, Qt::AlignCenter, label.text);
}

void ClassHistogram::drawCurves(QPainter& painter, double largest) const
{
    const QRectF area = plotArea();
    // Each curve sampled once per screen pixel.
    const int samples = std::max(2, int(area.width()));
    const auto drawCurve = [&](const auto& value, const QPen& pen) {
        QPainterPath path;
        for (int s = 0; s <= samples; ++s) {
            // gray runs from -0.5 to 255.5 across the plot, and the 0.5 added below puts a whole
            // gray value at the middle of its bin: a class with mean 100 peaks over the centre of
            // bar 100.
            const double gray = -0.5 + 256.0 * s / samples;
            const QPointF point(xOfBin(gray + 0.5),
                                area.bottom() - heightOf(value(gray), largest) * area.height());
            if (s == 0)
                path.moveTo(point);
            else
                path.lineTo(point);
        }
        painter.setPen(pen);
        // drawPath() also fills with the current brush, which would colour the area under the
        // curve.
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(path);
    };
    for (int c = 0; c < m_Classes.size(); ++c)
        drawCurve([&](double gray) { return curveAt(c, gray); }, QPen(m_Classes[c].colour, 2.0));
    // With a single class the sum would just retrace that class's curve.
    if (m_Classes.size() > 1)
        drawCurve([&](double gray) { return sumAt(gray); }, QPen(SumColour, 1.5, Qt::DotLine));
}

void ClassHistogram::drawAxes(QPainter& painter, double largest) const
{
    const QRectF area = plotArea();
    painter.setPen(palette().text().color());
    painter.drawLine(area.bottomLeft(), area.bottomRight());
    painter.drawLine(area.bottomLeft(), area.topLeft());
    // The same values as in grayLabels(). A tick is drawn even where its label found no room.
    for (const int g : {0, 64, 128, 192, 255})
        painter.drawLine(QPointF(xOfBin(g + 0.5), area.bottom()),
                         QPointF(xOfBin(g + 0.5), area.bottom() + 3));
    for (const Label& label : grayLabels()) {
        painter.setPen(label.text == notFittedText() ? ZeroBarColour : palette().text().color());
        painter.drawText(label.rect, Qt::AlignLeft | Qt::AlignTop, label.text);
    }
    // The loop may have ended on the zero label and left its colour in the pen.
    painter.setPen(palette().text().color());
    // The top may come from the sum curve and so be fractional; it is rounded for the label.
    painter.drawText(QRectF(0, area.top() - 2, LeftMargin - 4, 14), Qt::AlignRight | Qt::AlignTop,
                     QString::number(qint64(std::llround(largest))));
    painter.drawText(QRectF(0, area.bottom() - 12, LeftMargin - 4, 14),
                     Qt::AlignRight | Qt::AlignBottom, QStringLiteral("0"));
    painter.drawText(QRectF(0, area.center().y() - 7, LeftMargin - 4, 14),
                     Qt::AlignRight | Qt::AlignVCenter, m_Logarithmic ? tr("log") : tr("linear"));
}

void ClassHistogram::drawHover(QPainter& painter) const
{
    if (hoverBin() < 0)
        return;
    // Inside the plot, on a box of its own, over the marks' labels' row.
    const QRectF area = plotArea();
    const double binWidth = area.width() / 256.0;
    // At least 1 wide, so that the hovered bin stays visible where bins are narrower than a pixel.
    painter.fillRect(QRectF(xOfBin(hoverBin()), area.top(), std::max(binWidth, 1.0), area.height()),
                     QColor(0, 0, 0, 40));
    const QString text = readout(hoverBin());
    const QFontMetricsF metrics(font());
    // Anchored to the right edge of the plot, not to the pointer: the box is 6 wider than its text
    // and ends 2 short of the edge.
    const QRectF box(area.right() - metrics.horizontalAdvance(text) - 8.0, area.top() + 2.0,
                     metrics.horizontalAdvance(text) + 6.0, metrics.height());
    painter.fillRect(box, palette().base());
    painter.setPen(palette().text().color());
    painter.drawText(box, Qt::AlignCenter, text);
}
