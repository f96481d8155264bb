/*
 * Counts regions by size into bins and paints one bar per class in each. setRegions() and clear()
 * replace m_Sizes, and rebin() derives m_Bins from it; setLogarithmic() only bins the kept sizes
 * anew, without the census. Painting, hit testing and the readout work from m_Bins, and all
 * geometry comes from plotArea(), so a point under the mouse maps to the bin drawn there. Any
 * change to the sizes or the scale must be followed by rebin().
 */
#include "widgets/RegionSizeHistogram.h"

#include "widgets/ClassPalette.h"
#include "widgets/NumberText.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace {

constexpr double TopMargin = 8.0;
constexpr double RightMargin = 10.0;
// The share of a bin its bars fill; the rest parts the bins.
constexpr double BarShare = 0.85;

// floor(log2(value)) for value >= 1.
int powerOf(std::uint64_t value)
{
    int power = 0;
    while (value > 1) {
        value >>= 1;
        ++power;
    }
    return power;
}

// About three significant digits, no powers of ten, no trailing zeros:
// "0.0625", "1.75", "64", "1536".
QString axisNumber(double value)
{
    // The decimals follow from the magnitude: 0.0625 has a floored logarithm of -2 and gets 4
    // decimals, 1.75 has 0 and gets 2, 1536 has 3 and gets none. Zero is kept away from the
    // logarithm.
    const int digits = value > 0.0 ? std::clamp(2 - int(std::floor(std::log10(value))), 0, 9) : 0;
    QString text = QString::number(value, 'f', digits);
    // Zeros are cut only behind a decimal point; otherwise "100" would shrink to "1".
    if (text.contains(QLatin1Char('.'))) {
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(QLatin1Char('.')))
            text.chop(1);
    }
    return text;
}

// Bins of whole pixel counts from the smallest size to the largest: from
// one power of two to the next, or count bins of width pixels, the last
// holding the largest.
struct Layout
{
    bool logarithmic = true;
    int first = 0;
    std::uint64_t smallest = 1;
    std::uint64_t width = 1;
    std::uint64_t count = 0;

    static Layout of(std::uint64_t smallest, std::uint64_t largest, bool logarithmic)
    {
        // Both ends count, so equal sizes still give a span of 1 and a width of at least 1.
        const std::uint64_t span = largest - smallest + 1;
        // Rounding the width up keeps the linear bins within LinearBins. Sizes 10 to 100 span 91,
        // so the width is 114 / 24 = 4 and the count 94 / 4 = 23; the last bin starts at 98 and
        // holds 100.
        const std::uint64_t width = (span + RegionSizeHistogram::LinearBins - 1)
            / RegionSizeHistogram::LinearBins;
        const int first = powerOf(smallest);
        return {logarithmic, first, smallest, width,
                logarithmic ? std::uint64_t(powerOf(largest) - first + 1)
                            : (span + width - 1) / width};
    }
    // The smallest size of bin b.
    std::uint64_t low(std::uint64_t b) const
    {
        // A logarithmic bin starts at its power of two, which may lie below the smallest size: for
        // sizes 5 to 40 the bins start at 4, 8, 16 and 32. Passing count gives the upper edge of
        // the last bin.
        return logarithmic ? std::uint64_t(1) << (first + int(b)) : smallest + b * width;
    }
    std::uint64_t binOf(std::uint64_t pixels) const
    {
        // Expects a size between the smallest and the largest given to of(); a smaller one would
        // wrap around in the unsigned subtraction of the linear case.
        return logarithmic ? std::uint64_t(powerOf(pixels) - first) : (pixels - smallest) / width;
    }
};

} // namespace

RegionSizeHistogram::RegionSizeHistogram(QWidget* parent) : BinnedPlot(parent)
{
}

void RegionSizeHistogram::setRegions(const RegionCensus& census, std::uint64_t minimumSize,
                                     const PixelCalibration& calibration)
{
    m_Sizes.assign(census.classes.size(), {});
    for (std::size_t c = 0; c < census.classes.size(); ++c) {
        const auto& inner = census.classes[c].inner;
        // Sizes start at 1 even for a minimum of 0, as powerOf() and the test for an empty census
        // in rebin() rely on it. A class without such regions keeps an empty map, so that indexes
        // still equal class numbers.
        m_Sizes[c].insert(inner.lower_bound(std::max<std::uint64_t>(minimumSize, 1)), inner.end());
    }
    m_Calibration = calibration;
    m_Empty = tr("No measured regions: none inside the border of at least the minimum size");
    rebin();
}

void RegionSizeHistogram::clear(const QString& why)
{
    m_Sizes.clear();
    m_Calibration = PixelCalibration();
    m_Empty = why;
    rebin();
}

void RegionSizeHistogram::setLogarithmic(bool logarithmic)
{
    m_Logarithmic = logarithmic;
    rebin();
}

void RegionSizeHistogram::rebin()
{
    m_Bins.clear();
    // The hovered bin is an index into the old bins and could point past the new ones.
    clearHover();
    std::uint64_t smallest = UINT64_MAX;
    std::uint64_t largest = 0;
    for (const auto& sizes : m_Sizes) {
        if (!sizes.empty()) {
            // The maps are sorted by size, so their ends give the extremes without a scan.
            smallest = std::min(smallest, sizes.begin()->first);
            largest = std::max(largest, sizes.rbegin()->first);
        }
    }
    // Still 0 when no class has a size; m_Bins then stays empty and paintEvent() shows m_Empty.
    if (largest > 0) {
        const Layout layout = Layout::of(smallest, largest, m_Logarithmic);
        for (std::uint64_t b = 0; b < layout.count; ++b)
            m_Bins.push_back(
                {layout.low(b), layout.low(b + 1), std::vector<std::uint64_t>(m_Sizes.size(), 0)});
        for (std::size_t c = 0; c < m_Sizes.size(); ++c) {
            for (const auto& [pixels, regions] : m_Sizes[c])
                m_Bins[std::size_t(layout.binOf(pixels))].counts[c] += regions;
        }
    }
    update();
}

// The highest count of a single class in a bin, not the sum over classes, since the bars stand
// side by side. It starts at 1 so that drawBars() can divide by it.
std::uint64_t RegionSizeHistogram::largestCount() const
{
    std::uint64_t largest = 1;
    for (const Bin& bin : m_Bins) {
        for (const std::uint64_t count : bin.counts)
            largest = std::max(largest, count);
    }
    return largest;
}

QString RegionSizeHistogram::edgeText(std::uint64_t pixels) const
{
    return m_Calibration.isKnown() ? axisNumber(m_Calibration.area(pixels))
                                   : QString::number(pixels);
}

// The left margin grows with the label of the largest count, and the bottom one holds two lines of
// text, the edge labels and the title. A width and height of at least 1 keep the divisions by them
// valid in a tiny widget.
QRectF RegionSizeHistogram::plotArea() const
{
    const QFontMetricsF metrics(font());
    const double left = metrics.horizontalAdvance(QString::number(largestCount())) + 10.0;
    const double bottom = 2.0 * metrics.height() + 8.0;
    return QRectF(left, TopMargin, std::max(1.0, width() - left - RightMargin),
                  std::max(1.0, height() - TopMargin - bottom));
}

int RegionSizeHistogram::binAt(QPoint point) const
{
    const QRectF area = plotArea();
    if (m_Bins.empty() || !area.contains(point))
        return -1;
    // With 24 bins over 300 pixels, a point 130 pixels in gives 10.4 and so bin 10. A point on the
    // right edge gives 24, which the clamp brings back to 23.
    const int bin = int((point.x() - area.left()) / area.width() * double(m_Bins.size()));
    return std::clamp(bin, 0, int(m_Bins.size()) - 1);
}

QString RegionSizeHistogram::readout(int bin) const
{
    if (bin < 0 || bin >= int(m_Bins.size()))
        return QString();
    const Bin& shown = m_Bins[std::size_t(bin)];
    // The upper edge is exclusive, so the last size in the bin is one less.
    QString text = tr("%1 to %2 pixels").arg(shown.low).arg(shown.high - 1);
    if (m_Calibration.isKnown())
        text += QStringLiteral(" (%1 to %2 %3)")
                    .arg(axisNumber(m_Calibration.area(shown.low)),
                         axisNumber(m_Calibration.area(shown.high - 1)),
                         NumberText::areaUnit(m_Calibration.unit));
    QStringList classes;
    for (std::size_t c = 0; c < shown.counts.size(); ++c)
        classes << tr("class %1: %2").arg(c).arg(shown.counts[c]);
    return text + QStringLiteral(": ") + classes.join(QStringLiteral(", "));
}

QSize RegionSizeHistogram::sizeHint() const
{
    return QSize(360, 140);
}

QSize RegionSizeHistogram::minimumSizeHint() const
{
    return QSize(200, 100);
}

void RegionSizeHistogram::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().base());
    // Returning here is required: the drawing below divides by the number of bins and reads the
    // last one.
    if (m_Bins.empty()) {
        painter.setPen(palette().placeholderText().color());
        painter.drawText(rect().adjusted(8, 4, -8, -4), Qt::AlignCenter | Qt::TextWordWrap,
                         m_Empty);
        return;
    }
    drawBars(painter);
    drawAxes(painter);
}

void RegionSizeHistogram::drawBars(QPainter& painter) const
{
    const QRectF area = plotArea();
    const double binWidth = area.width() / double(m_Bins.size());
    const double largest = double(largestCount());
    // Painted first, so that the shade lies behind the bars.
    if (hoverBin() >= 0)
        painter.fillRect(QRectF(area.left() + binWidth * hoverBin(), area.top(), binWidth,
                                area.height()),
                         QColor(0, 0, 0, 30));
    for (std::size_t b = 0; b < m_Bins.size(); ++b) {
        const Bin& bin = m_Bins[b];
        const double barWidth = binWidth * BarShare
            / double(std::max<std::size_t>(1, bin.counts.size()));
        // Half of the unfilled share goes on either side. In a bin 20 pixels wide with two classes
        // the bars start 1.5 pixels in and are 8.5 pixels wide each.
        double x = area.left() + binWidth * double(b) + binWidth * (1.0 - BarShare) / 2.0;
        for (std::size_t c = 0; c < bin.counts.size(); ++c, x += barWidth) {
            // A class without regions still takes up its place, as the loop moves x on even here;
            // a class thus has the same position in each bin.
            if (bin.counts[c] == 0)
                continue;
            const double height = double(bin.counts[c]) / largest * area.height();
            painter.fillRect(QRectF(x, area.bottom() - height, std::max(barWidth, 1.0), height),
                             ClassPalette::colourOf(int(c)));
        }
    }
}

void RegionSizeHistogram::drawAxes(QPainter& painter) const
{
    const QRectF area = plotArea();
    const QFontMetricsF metrics(font());
    painter.setPen(palette().text().color());
    painter.drawLine(area.bottomLeft(), area.bottomRight());
    painter.drawLine(area.bottomLeft(), area.topLeft());
    const double labelRight = area.left() - 4.0;
    painter.drawText(QRectF(0, area.top() - 2.0, labelRight, metrics.height()),
                     Qt::AlignRight | Qt::AlignTop, QString::number(largestCount()));
    painter.drawText(QRectF(0, area.bottom() - metrics.height(), labelRight, metrics.height()),
                     Qt::AlignRight | Qt::AlignBottom, QStringLiteral("0"));
    drawEdgeLabels(painter);
    const QString unit = NumberText::areaUnit(m_Calibration.unit);
    const QString title = m_Logarithmic
        ? tr("Area (%1) of the regions inside the border, by powers of 2").arg(unit)
        : tr("Area (%1) of the regions inside the border").arg(unit);
    // One text line below the edge labels, which start 3 pixels under the axis.
    painter.drawText(
        QRectF(area.left(), area.bottom() + 3.0 + metrics.height(), area.width(), metrics.height()),
        Qt::AlignLeft | Qt::AlignTop, metrics.elidedText(title, Qt::ElideRight, area.width()));
}

void RegionSizeHistogram::drawEdgeLabels(QPainter& painter) const
{
    const QRectF area = plotArea();
    const QFontMetricsF metrics(font());
    // A label every step bins, so that no two meet.
    const double binWidth = area.width() / double(m_Bins.size());
    double widest = 0.0;
    for (const Bin& bin : m_Bins)
        widest = std::max({widest, metrics.horizontalAdvance(edgeText(bin.low)),
                           metrics.horizontalAdvance(edgeText(bin.high))});
    // With a widest label of 30 pixels and bins of 12, 38 / 12 rounds up to 4, so every fourth
    // edge gets a label. The 8 pixels are the gap between labels.
    const int step = std::max(1, int(std::ceil((widest + 8.0) / binWidth)));
    // There is one more edge than there are bins; the last is the upper edge of the last bin.
    for (std::size_t b = 0; b <= m_Bins.size(); b += std::size_t(step)) {
        const double x = area.left() + binWidth * double(b);
        const QString text = edgeText(b < m_Bins.size() ? m_Bins[b].low : m_Bins.back().high);
        const double textWidth = metrics.horizontalAdvance(text) + 2.0;
        // A label near the side is pushed back into the widget, while its tick stays on the edge.
        const double left = std::clamp(x - textWidth / 2.0, 0.0, width() - textWidth);
        painter.drawLine(QPointF(x, area.bottom()), QPointF(x, area.bottom() + 3.0));
        painter.drawText(QRectF(left, area.bottom() + 3.0, textWidth, metrics.height()),
                         Qt::AlignCenter, text);
    }
}
