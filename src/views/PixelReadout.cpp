/*
 * Turns mouse moves over two graphics views into a line of text about the pixel below the cursor.
 * An event filter on both viewports hands each move to readAt(), which maps it through the scene
 * to an image pixel; textAt() looks the values up in the page shown and composeText() words them.
 * The last pixel and zoom are remembered, so that setPage() can tell the text again without a
 * mouse move. An empty text means that there is nothing to read.
 */
#include "views/PixelReadout.h"

#include "image/NorvImage.h"
#include "kernel/GrayMapping.h"
#include "views/NorvImageGraphicsDelegate.h"

#include <QEvent>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QMouseEvent>

#include <algorithm>
#include <cmath>

PixelReadout::PixelReadout(QGraphicsView* original, QGraphicsView* segmented, QObject* parent)
    : QObject(parent),
      m_OriginalView(original),
      m_SegmentedView(segmented),
      m_OriginalViewport(original->viewport()),
      m_SegmentedViewport(segmented->viewport())
{
    for (QGraphicsView* view : {original, segmented}) {
        // Without tracking, moves arrive only while a button is held.
        view->viewport()->setMouseTracking(true);
        view->viewport()->installEventFilter(this);
    }
}

void PixelReadout::setDelegates(NorvImageGraphicsDelegate* original,
                                NorvImageGraphicsDelegate* segmented)
{
    m_OriginalDelegate = original;
    m_SegmentedDelegate = segmented;
}

void PixelReadout::setImages(const QSharedPointer<NorvImage>& original,
                             const QSharedPointer<NorvImage>& segmented)
{
    m_Original = original;
    m_Segmented = segmented;
}

void PixelReadout::setRawImage(const QImage& raw)
{
    // textAt() reads the rows as 16-bit samples, so an image of another format is dropped; the
    // null image left then fits no input's size.
    m_Raw = raw.format() == QImage::Format_Grayscale16 ? raw : QImage();
}

void PixelReadout::setNumberOfClasses(int classes)
{
    m_Classes = classes;
}

void PixelReadout::setPages(int pages)
{
    m_Pages = std::max(pages, 1);
    m_Page = std::min(m_Page, m_Pages - 1);
}

void PixelReadout::setPage(int page)
{
    m_Page = std::clamp(page, 0, m_Pages - 1);
    // Only a cursor resting on a pixel has a text to renew; pixelHovered() is not sent again, as
    // the pixel is the same.
    if (m_Hovered.x() >= 0)
        emit textChanged(textAt(m_Hovered.x(), m_Hovered.y(), m_HoveredZoom));
}

// Callers check m_Original first; m_Pages is never below 1.
int PixelReadout::pageHeight() const
{
    return m_Original->getImagePixelHeight() / m_Pages;
}

QString PixelReadout::textAt(int x, int y, double zoom) const
{
    if (!m_Original || !m_Original->getImageBuffer())
        return QString();
    const int width = m_Original->getImagePixelWidth();
    const int height = pageHeight();
    if (x < 0 || y < 0 || x >= width || y >= height)
        return QString();
    // The pages follow one another, so whole pages are skipped first: with a width of 4 and a page
    // height of 3, pixel (1, 1) of page 2 is at (2 * 3 + 1) * 4 + 1 = 29.
    const std::size_t index = (std::size_t(m_Page) * std::size_t(height) + std::size_t(y))
            * std::size_t(width)
        + std::size_t(x);
    const int raw = hasRaw(width, height)
        ? int(reinterpret_cast<const quint16*>(m_Raw.constScanLine(y))[x])
        : -1;
    // The whole height is compared, all pages included, because index reaches into them; -1 lies
    // outside the byte range and stands for no class.
    const int classGray = hasClasses(width, m_Original->getImagePixelHeight())
        ? m_Segmented->getImageBuffer()[index]
        : -1;
    const int classIndex = classGray >= 0 ? SegmentationKernel::classOfGray(classGray, m_Classes)
                                          : -1;
    return composeText(x, y, m_Page, m_Original->getImageBuffer()[index], raw, classIndex,
                       classGray, qRound(zoom * 100.0));
}

QString PixelReadout::longestText() const
{
    if (!m_Original || !m_Original->getImageBuffer())
        return QString();
    const int width = m_Original->getImagePixelWidth();
    const int height = m_Original->getImagePixelHeight();
    const bool classes = hasClasses(width, height);
    // Built from the widest numbers, not from a real pixel's values: the last column, row and
    // page, the top gray value and a five-digit zoom.
    return composeText(width - 1, pageHeight() - 1, m_Pages - 1, 255,
                       hasRaw(width, height) ? 65535 : -1, classes ? m_Classes - 1 : -1, 255,
                       99999);
}

bool PixelReadout::hasRaw(int width, int height) const
{
    return m_Raw.width() == width && m_Raw.height() == height;
}

bool PixelReadout::hasClasses(int width, int height) const
{
    return m_Segmented && m_Segmented->getImageBuffer()
        && m_Segmented->getImagePixelWidth() == width
        && m_Segmented->getImagePixelHeight() == height && m_Classes > 0;
}

QString PixelReadout::composeText(int x, int y, int page, int gray, int raw, int classIndex,
                                  int classGray, int zoomPercent) const
{
    QString grayText = tr("gray %1").arg(gray);
    if (raw >= 0)
        grayText += tr(" (raw %1)").arg(raw);
    QString place = tr("x %1, y %2").arg(x).arg(y);
    if (m_Pages > 1)
        place += tr(", page %1").arg(page + 1);
    QStringList parts{place, grayText};
    if (classIndex >= 0)
        parts.append(tr("class %1 (gray %2)").arg(classIndex).arg(classGray));
    parts.append(tr("zoom %1%").arg(zoomPercent));
    return parts.join(QStringLiteral(" | "));
}

bool PixelReadout::eventFilter(QObject* watched, QEvent* event)
{
    // The viewports are compared as they were at the start: a view that is
    // being destroyed still sends its viewport's last events, and must not
    // be asked for anything then.
    const bool original = watched == m_OriginalViewport;
    if (!original && watched != m_SegmentedViewport)
        return QObject::eventFilter(watched, event);
    if (event->type() == QEvent::MouseMove && m_OriginalView && m_SegmentedView) {
        const auto* move = static_cast<QMouseEvent*>(event);
        readAt(original ? m_OriginalView : m_SegmentedView,
               original ? m_OriginalDelegate : m_SegmentedDelegate, move->position().toPoint());
    } else if (event->type() == QEvent::Leave) {
        m_Hovered = QPoint(-1, -1);
        emit textChanged(QString());
    }
    // The base class returns false, so the views still handle the events seen here.
    return QObject::eventFilter(watched, event);
}

void PixelReadout::readAt(QGraphicsView* view, NorvImageGraphicsDelegate* delegate, QPoint position)
{
    // Forgotten first, so that no early return leaves an old pixel for setPage() to tell.
    m_Hovered = QPoint(-1, -1);
    if (!delegate || !view->scene() || !m_Original) {
        emit textChanged(QString());
        return;
    }
    // The scene is the drawn picture: its size over the image's gives the
    // scale actually drawn, whatever rounding the zoom met.
    const QRectF drawn = view->scene()->sceneRect();
    const QPointF point = view->mapToScene(position) - drawn.topLeft();
    const int width = m_Original->getImagePixelWidth();
    const int height = pageHeight();
    if (drawn.width() <= 0 || drawn.height() <= 0) {
        emit textChanged(QString());
        return;
    }
    // In an image 100 pixels wide drawn 150 wide, 61 gives 40.67, so pixel 40. floor() sends a
    // point just left of the image to -1, which textAt() refuses; a plain cast would turn -0.3
    // into 0.
    const int x = int(std::floor(point.x() * width / drawn.width()));
    const int y = int(std::floor(point.y() * height / drawn.height()));
    const QString text = textAt(x, y, delegate->zoomFactor());
    m_Hovered = text.isEmpty() ? QPoint(-1, -1) : QPoint(x, y);
    m_HoveredZoom = delegate->zoomFactor();
    emit textChanged(text);
    // For a point outside the image only the empty text is sent, no pixel.
    if (!text.isEmpty())
        emit pixelHovered(x, y);
}
