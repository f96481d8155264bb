/*
 * Cuts a stack of 8-bit pages along one row and one column and draws the results, input and labels
 * for each direction. A new volume, position or label colour table goes through remakeCuts(),
 * which fills four cached images; a new page or page scale only repaints, since neither changes a
 * cut's pixels. Painting and clicking both ask cutRect() where a cut lies, so what is drawn and
 * what is hit agree. hasStack() must hold before pageHeight() is called.
 */
#include "views/OrthogonalCuts.h"

#include "image/NorvImage.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>

namespace {

constexpr int Margin = 4;
constexpr int Gap = 8;

// Entry i is the gray i, so an indexed cut shows its bytes unchanged as gray values.
QList<QRgb> grayRamp()
{
    QList<QRgb> ramp;
    ramp.reserve(256);
    for (int i = 0; i < 256; ++i)
        ramp.append(qRgb(i, i, i));
    return ramp;
}

// The pixels start uninitialised, so the caller has to write every row. Null when the image could
// not be allocated.
QImage cutOf(int width, int pages)
{
    QImage cut(width, pages, QImage::Format_Indexed8);
    if (!cut.isNull())
        cut.setColorTable(grayRamp());
    return cut;
}

} // namespace

OrthogonalCuts::OrthogonalCuts(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("orthogonalCuts"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setToolTip(tr("Cuts across the pages through the pixel under the cursor: XZ through its row, "
                  "YZ through its column, the input above and the labels below; click a cut to "
                  "show that page"));
}

QImage OrthogonalCuts::xzCut(const unsigned char* volume, int width, int height, int pages, int y)
{
    if (!volume || y < 0 || y >= height || width < 1 || pages < 1)
        return QImage();
    QImage cut = cutOf(width, pages);
    if (cut.isNull())
        return cut;
    // With pages of 4 x 3 bytes, row 1 of page 2 is bytes 28 to 31 of the volume. Rows are copied
    // one at a time because QImage pads its scan lines to 4 bytes, so the cut need not be one
    // unbroken block. The sizes are widened before multiplying, as a large stack can pass the
    // range of int.
    const std::size_t pageBytes = std::size_t(width) * std::size_t(height);
    for (int z = 0; z < pages; ++z)
        std::memcpy(cut.scanLine(z),
                    volume + pageBytes * std::size_t(z) + std::size_t(y) * std::size_t(width),
                    std::size_t(width));
    return cut;
}

QImage OrthogonalCuts::yzCut(const unsigned char* volume, int width, int height, int pages, int x)
{
    if (!volume || x < 0 || x >= width || height < 1 || pages < 1)
        return QImage();
    QImage cut = cutOf(height, pages);
    if (cut.isNull())
        return cut;
    const std::size_t pageBytes = std::size_t(width) * std::size_t(height);
    for (int z = 0; z < pages; ++z) {
        uchar* row = cut.scanLine(z);
        // The bytes of a column lie width apart: with pages of 4 x 3 bytes, column 1 of page 2 is
        // read at bytes 25, 29 and 33.
        const unsigned char* page = volume + pageBytes * std::size_t(z) + std::size_t(x);
        for (int y = 0; y < height; ++y)
            row[y] = page[std::size_t(y) * std::size_t(width)];
    }
    return cut;
}

void OrthogonalCuts::setVolumes(const QSharedPointer<NorvImage>& input,
                                const QSharedPointer<NorvImage>& labels, int pages)
{
    // Volumes of the size already cut (a result, the input mapped again)
    // keep their place; others are cut through their middle.
    const bool sameSize = hasStack() && input && pages == m_Pages
        && input->getImagePixelWidth() == m_Input->getImagePixelWidth()
        && input->getImagePixelHeight() == m_Input->getImagePixelHeight();
    m_Input = input;
    m_Labels = labels;
    m_Pages = std::max(pages, 1);
    m_Page = std::min(m_Page, m_Pages - 1);
    // Coming from no stack also counts as another size, so the place is centred: a page 100 pixels
    // wide is cut at x = 50.
    if (hasStack() && !sameSize) {
        m_X = m_Input->getImagePixelWidth() / 2;
        m_Y = pageHeight() / 2;
    }
    remakeCuts();
}

// The colours sit in the label cuts' own colour tables, so the cuts are made again, not just
// repainted.
void OrthogonalCuts::setLabelColours(const QList<QRgb>& colours)
{
    m_LabelColours = colours;
    remakeCuts();
}

void OrthogonalCuts::setPageScale(double scale)
{
    m_PageScale = std::isfinite(scale) && scale > 0.0 ? scale : 1.0;
    update();
}

void OrthogonalCuts::setPosition(int x, int y)
{
    // A repeated position returns early, so a cursor moving inside one pixel does not cut the
    // volumes again.
    if (!hasStack() || x < 0 || y < 0 || x >= m_Input->getImagePixelWidth() || y >= pageHeight()
        || (x == m_X && y == m_Y))
        return;
    m_X = x;
    m_Y = y;
    remakeCuts();
}

void OrthogonalCuts::setPage(int page)
{
    m_Page = std::clamp(page, 0, m_Pages - 1);
    update();
}

bool OrthogonalCuts::hasStack() const
{
    // Fewer rows than pages would make pageHeight() 0, and a null input must not reach it at all.
    return m_Input && m_Input->getImageBuffer() && m_Input->getImagePixelHeight() >= m_Pages;
}

int OrthogonalCuts::pageHeight() const
{
    return m_Input->getImagePixelHeight() / m_Pages;
}

void OrthogonalCuts::remakeCuts()
{
    // Cleared first, so that nothing of the old volumes stays on show without a stack or with
    // labels that do not fit.
    m_InputXz = m_InputYz = m_LabelsXz = m_LabelsYz = QImage();
    if (hasStack()) {
        const int width = m_Input->getImagePixelWidth();
        const int height = pageHeight();
        m_InputXz = xzCut(m_Input->getImageBuffer(), width, height, m_Pages, m_Y);
        m_InputYz = yzCut(m_Input->getImageBuffer(), width, height, m_Pages, m_X);
        // Labels of another size than the input cut nothing.
        if (m_Labels && m_Labels->getImageBuffer() && m_Labels->getImagePixelWidth() == width
            && m_Labels->getImagePixelHeight() == m_Input->getImagePixelHeight()) {
            m_LabelsXz = xzCut(m_Labels->getImageBuffer(), width, height, m_Pages, m_Y);
            m_LabelsYz = yzCut(m_Labels->getImageBuffer(), width, height, m_Pages, m_X);
        }
        for (QImage* labels : {&m_LabelsXz, &m_LabelsYz}) {
            if (!labels->isNull() && m_LabelColours.size() == 256)
                labels->setColorTable(m_LabelColours);
        }
    }
    update();
}

QImage OrthogonalCuts::cutImage(int column, int row) const
{
    if (row == 0)
        return column == 0 ? m_InputXz : m_InputYz;
    return column == 0 ? m_LabelsXz : m_LabelsYz;
}

OrthogonalCuts::Arrangement OrthogonalCuts::arrangement() const
{
    // Side by side in a wide room, one under another in a tall one, two by
    // two between: whichever draws the cuts largest.
    const int caption = fontMetrics().height();
    const double pagesHeight = double(m_Pages) * m_PageScale;
    Arrangement best;
    for (const Arrangement::Kind kind :
         {Arrangement::Kind::TwoByTwo, Arrangement::Kind::Row, Arrangement::Kind::Column}) {
        Arrangement candidate;
        candidate.kind = kind;
        QList<int> columns;
        int rows = 1;
        const int xz = m_InputXz.width();
        const int yz = m_InputYz.width();
        switch (kind) {
        case Arrangement::Kind::TwoByTwo:
            columns = {xz, yz};
            rows = 2;
            break;
        case Arrangement::Kind::Row:
            columns = {xz, xz, yz, yz};
            break;
        case Arrangement::Kind::Column:
            columns = {std::max(xz, yz)};
            rows = 4;
            break;
        }
        const double across = width() - 2 * Margin - Gap * (columns.size() - 1);
        const double down = height() - 2 * Margin - rows * caption - Gap * (rows - 1);
        const double sum = std::accumulate(columns.begin(), columns.end(), 0.0);
        // The smaller limit fits both ways, and 0 replaces a negative scale when captions and
        // margins use up the room. For a 480 x 220 widget, 15 pixel captions and 10 pages of 100 x
        // 80 pixels at page scale 1, two by two gives min(464 / 180, 174 / 20) = 2.58, a row 1.24
        // and a column min(472 / 100, 128 / 40) = 3.2, so the column is taken.
        candidate.scale = std::max(0.0, std::min(across / sum, down / (rows * pagesHeight)));
        if (candidate.scale > best.scale)
            best = candidate;
    }
    return best;
}

QRect OrthogonalCuts::cutRect(int column, int row) const
{
    // The input's cut decides for both rows, so labels that are null still get a frame of the same
    // size.
    const QImage image = cutImage(column, 0);
    if (image.isNull())
        return QRect();
    const Arrangement placed = arrangement();
    // The slot of the cut: its column and row in the arrangement.
    int slotColumn = column;
    int slotRow = row;
    if (placed.kind == Arrangement::Kind::Row) {
        // Cuts of one direction stay neighbours: XZ input, XZ labels, YZ input and YZ labels are
        // slots 0 to 3.
        slotColumn = 2 * column + row;
        slotRow = 0;
    } else if (placed.kind == Arrangement::Kind::Column) {
        slotColumn = 0;
        slotRow = 2 * column + row;
    }
    const double scale = placed.scale;
    const int caption = fontMetrics().height();
    const int drawnHeight = std::max(1, int(std::lround(m_Pages * m_PageScale * scale)));
    const int xz = std::max(1, int(std::lround(m_InputXz.width() * scale)));
    const int yz = std::max(1, int(std::lround(m_InputYz.width() * scale)));
    // The widths of the slots before this one: the XZ cut's and the YZ cut's
    // in turn, as the arrangement orders them.
    const QList<int> widths = placed.kind == Arrangement::Kind::Row ? QList<int>{xz, xz, yz, yz}
                                                                    : QList<int>{xz, yz};
    int left = Margin;
    for (int k = 0; k < slotColumn; ++k)
        left += widths[k] + Gap;
    // Each slot has its caption above the cut. In a column at scale 3.2, 10 pages are 32 pixels
    // high; with 15 pixel captions slot 3 starts at 4 + 15 + 3 * 55 = 184 and ends at 216, which
    // leaves the margin in a height of 220.
    const int top = Margin + caption + slotRow * (drawnHeight + caption + Gap);
    return QRect(left, top, column == 0 ? xz : yz, drawnHeight);
}

void OrthogonalCuts::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (!hasStack()) {
        painter.drawText(rect(), Qt::AlignCenter, tr("Cuts show for a stack of pages"));
        return;
    }
    const int captionHeight = fontMetrics().height();
    const QString captions[2][2] = {{tr("XZ at y = %1: input").arg(m_Y), tr("XZ: labels")},
                                    {tr("YZ at x = %1: input").arg(m_X), tr("YZ: labels")}};
    for (int column = 0; column < 2; ++column) {
        for (int row = 0; row < 2; ++row) {
            const QRect target = cutRect(column, row);
            const QImage image = cutImage(column, row);
            painter.setPen(palette().color(QPalette::WindowText));
            painter.drawText(QRect(target.left(), target.top() - captionHeight,
                                   std::max(target.width(), 10), captionHeight),
                             Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip,
                             captions[column][row]);
            if (image.isNull()) {
                painter.drawRect(target.adjusted(0, 0, -1, -1));
                continue;
            }
            // Pixels stay sharp: a cut is looked at pixel by pixel.
            painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
            painter.drawImage(target, image);
            // Where the other cut crosses this one, and the page shown.
            const double across = double(target.width()) / double(image.width());
            const double down = double(target.height()) / double(m_Pages);
            const int crossing = column == 0 ? m_X : m_Y;
            painter.setPen(QPen(QColor(255, 200, 0, 200), 1));
            // The half puts the line in the middle of its pixel or page: at 3.2 screen pixels
            // each, x = 50 lies int(50.5 * 3.2) = 161 from the left edge and page 2 lies 8 from
            // the top.
            const int x = target.left() + int((crossing + 0.5) * across);
            const int y = target.top() + int((m_Page + 0.5) * down);
            painter.drawLine(x, target.top(), x, target.bottom());
            painter.drawLine(target.left(), y, target.right(), y);
        }
    }
}

void OrthogonalCuts::mousePressEvent(QMouseEvent* event)
{
    const QPoint point = event->position().toPoint();
    for (int column = 0; column < 2; ++column) {
        for (int row = 0; row < 2; ++row) {
            const QRect target = cutRect(column, row);
            if (target.height() > 0 && target.contains(point)) {
                // The inverse of the page line: in a cut 32 pixels high with 10 pages, 8 pixels
                // down gives 80 / 32 = 2.
                const int page = int((point.y() - target.top()) * m_Pages / target.height());
                // m_Page is not changed here; the page line moves when setPage() is called.
                emit pageChosen(std::clamp(page, 0, m_Pages - 1));
                return;
            }
        }
    }
    // Without a stack the rectangles are all null, so every click ends here.
    QWidget::mousePressEvent(event);
}

QSize OrthogonalCuts::sizeHint() const
{
    return QSize(480, 220);
}

QSize OrthogonalCuts::minimumSizeHint() const
{
    return QSize(160, 80);
}
