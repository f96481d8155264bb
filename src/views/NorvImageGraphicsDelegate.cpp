/*
 * Scales a base image by a zoom factor, optionally blends it with a second image, and puts the
 * result into a graphics scene as a single pixmap item. The setters only store state; the zoom and
 * fit slots work out a new factor and then go through updateGraphicsScene(), which removes the old
 * item, renders from the unscaled images and hands the new item to showItem(). Because every draw
 * starts from the stored originals, repeated zooming does not add up scaling losses. The fit flag
 * decides whether a resize computes a new factor or keeps the present one.
 */
#include "views/NorvImageGraphicsDelegate.h"

#include <QFont>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QGraphicsView>
#include <QPixmap>

#include <algorithm>

namespace {

// A factor of -1 or below stands for natural size.
QImage scaledByFactor(const QImage& image, double factor, Qt::TransformationMode mode)
{
    QSize target = image.size();
    if (factor > -1.0)
        target = QSize(qRound(image.width() * factor), qRound(image.height() * factor));
    // The aspect ratio of the source wins over the rounded target: 1000 x 333 at 0.1 asks for 100
    // x 33 and comes out as 99 x 33.
    return image.scaled(target, Qt::KeepAspectRatio, mode);
}

} // namespace

NorvImageGraphicsDelegate::NorvImageGraphicsDelegate(QObject* parent) : QObject(parent)
{
}

NorvImageGraphicsDelegate::~NorvImageGraphicsDelegate() = default;

void NorvImageGraphicsDelegate::setGraphicsView(QGraphicsView* view)
{
    m_GraphicsView = view;
}

void NorvImageGraphicsDelegate::setGraphicsScene(QGraphicsScene* scene)
{
    m_GraphicsScene = scene;
}

void NorvImageGraphicsDelegate::setCachedImage(const QImage& image)
{
    m_CachedImage = image;
}

void NorvImageGraphicsDelegate::setOverlayImage(const QImage& image)
{
    m_OverlayImage = image;
}

void NorvImageGraphicsDelegate::setCompositeImages(bool composite)
{
    m_CompositeImages = composite;
}

QImage NorvImageGraphicsDelegate::cachedImage() const
{
    return m_CachedImage;
}

void NorvImageGraphicsDelegate::displayTextMessage(QString message)
{
    _displayTextMessage(message);
}

void NorvImageGraphicsDelegate::resetCaches()
{
    // Zoom factor, fit flag and composition mode survive, so the next image set is drawn under the
    // same settings.
    m_CachedImage = QImage();
    m_OverlayImage = QImage();
}

void NorvImageGraphicsDelegate::on_parentResized()
{
    if (m_ShouldFitToWindow)
        fitToWindow();
    else
        updateGraphicsScene(true);
}

void NorvImageGraphicsDelegate::setZoomFactor(double zoomFactor)
{
    // Fit mode stays as it is: while it is on, the next resize replaces this factor with a fitted
    // one.
    m_ZoomFactor = zoomFactor;
}

void NorvImageGraphicsDelegate::increaseZoom()
{
    // Cleared ahead of the null check, so fit mode ends even when there is no image to zoom.
    m_ShouldFitToWindow = false;
    if (m_CachedImage.isNull())
        return;
    // A wide image climbs two rungs, for example from 1.0 through 1.5 to 2.0, where a tall or
    // square one stops at 1.5.
    if (m_CachedImage.width() > m_CachedImage.height())
        stepUp();
    stepUp();
    updateGraphicsScene(true);
}

void NorvImageGraphicsDelegate::decreaseZoom()
{
    m_ShouldFitToWindow = false;
    if (m_CachedImage.isNull())
        return;
    // The snap matters only between rungs: a wide image at 0.3 snaps to 0.25 and then steps to
    // 0.1, while at exactly 1.0 the snap changes nothing and the step gives 0.5.
    if (m_CachedImage.width() > m_CachedImage.height())
        snapDown();
    stepDown();
    updateGraphicsScene(true);
}

void NorvImageGraphicsDelegate::fitToWindow()
{
    if (m_CachedImage.isNull())
        return;
    // Set only once an image exists, so a call without one does not enter fit mode.
    m_ShouldFitToWindow = true;

    // The room inside the frame, as if no scroll bar were shown: the scroll
    // bars of an earlier, larger drawing must not shrink the fit, and an
    // image that fits this room makes the view show none.
    const QSize room = m_GraphicsView->maximumViewportSize();
    const double widthScale = double(room.width()) / double(m_CachedImage.width());
    const double heightScale = double(room.height()) / double(m_CachedImage.height());
    // The smaller ratio keeps both sides inside: a 2000 x 1000 image in a room of 800 x 600 gives
    // 0.4 and 0.6, so 0.4 is used and the drawing is 800 x 400. Small images are enlarged the same
    // way.
    m_ZoomFactor = std::min(widthScale, heightScale);
    updateGraphicsScene(true);
}

void NorvImageGraphicsDelegate::updateGraphicsScene(bool update)
{
    if (m_CachedImage.isNull())
        return;
    removeCurrentItem();

    const QImage scaledBase = _scaleImage();
    QPixmap pixmap;
    if (m_CompositeImages && !m_OverlayImage.isNull()) {
        // The overlay is scaled by the same factor from its own size, not stretched to the base.
        // Both are drawn from the top left corner, and what reaches beyond the base's size is cut
        // off by the canvas.
        const QImage scaledOverlay = _scaleImage(m_OverlayImage);
        QImage canvas(scaledBase.size(), QImage::Format_ARGB32_Premultiplied);
        // Where a smaller overlay leaves the canvas uncovered it must not show
        // uninitialised memory: start from full transparency.
        canvas.fill(Qt::transparent);
        QPainter painter(&canvas);
        painter.setPen(Qt::NoPen);
        painter.drawImage(0, 0, scaledOverlay);
        // The mode is set after the overlay is down, so it governs only the base: the base is the
        // source and the overlay already on the canvas is the destination.
        painter.setCompositionMode(m_CompositionMode);
        painter.drawImage(0, 0, scaledBase);
        // Painting has to be finished before the canvas is converted.
        painter.end();
        pixmap = QPixmap::fromImage(canvas);
    } else {
        pixmap = QPixmap::fromImage(scaledBase);
    }

    // The scene owns the added item, but this pointer is what lets the next draw find and replace
    // it.
    m_CurrentGraphicsItem = m_GraphicsScene->addPixmap(pixmap);
    showItem(m_CurrentGraphicsItem, update);
}

void NorvImageGraphicsDelegate::_displayTextMessage(QString message)
{
    // The text item is not stored in m_CurrentGraphicsItem, which is null from here until the next
    // image is drawn.
    removeCurrentItem();
    QGraphicsTextItem* text = m_GraphicsScene->addText(message, QFont());
    showItem(text, true);
}

QImage NorvImageGraphicsDelegate::_scaleImage()
{
    return scaledByFactor(m_CachedImage, m_ZoomFactor, Qt::SmoothTransformation);
}

QImage NorvImageGraphicsDelegate::_scaleImage(QImage image)
{
    // Fast scaling picks existing pixels instead of averaging neighbours, so the overlay gains no
    // in-between colours at its edges.
    return scaledByFactor(image, m_ZoomFactor, Qt::FastTransformation);
}

void NorvImageGraphicsDelegate::removeCurrentItem()
{
    if (!m_CurrentGraphicsItem)
        return;
    // The item may belong to a scene set before the current one; take it out
    // of the scene that really holds it.
    if (QGraphicsScene* scene = m_CurrentGraphicsItem->scene())
        scene->removeItem(m_CurrentGraphicsItem);
    m_CurrentGraphicsItem->setParentItem(nullptr);
    // Taking an item out of its scene passes ownership to the caller, so it must be deleted here.
    delete m_CurrentGraphicsItem;
    m_CurrentGraphicsItem = nullptr;
}

void NorvImageGraphicsDelegate::showItem(QGraphicsItem* item, bool update)
{
    const QRectF bounds = item->boundingRect();
    // An explicit rectangle is needed because one that the scene works out itself grows with its
    // items but never shrinks, which would leave scroll range from a larger earlier drawing.
    m_GraphicsScene->setSceneRect(bounds);
    // Setting the scene again makes the view take up the new scene rectangle.
    m_GraphicsView->setScene(m_GraphicsScene);
    m_GraphicsView->centerOn(item);
    if (update)
        m_GraphicsScene->update(bounds);
}

// The ladder passes search rungs 1 to 7 upwards or 8 to 1 downwards, so that
// stepping up never reaches 6.0 and stepping down never reaches 0.05; only the
// snap of a wide image lands on 0.05.
void NorvImageGraphicsDelegate::stepUp()
{
    for (std::size_t k = 1; k <= 7; ++k) {
        // The strict comparison moves off a rung already reached and also handles fitted factors:
        // 0.4 goes to 0.5. From 4.0 upwards nothing matches and the factor stays.
        if (m_ZoomFactors[k] > m_ZoomFactor) {
            m_ZoomFactor = m_ZoomFactors[k];
            return;
        }
    }
}

void NorvImageGraphicsDelegate::stepDown()
{
    // The index is unsigned, so the loop must end at 1; a condition of k >= 0 would always hold.
    for (std::size_t k = 8; k >= 1; --k) {
        if (m_ZoomFactors[k] < m_ZoomFactor) {
            m_ZoomFactor = m_ZoomFactors[k];
            return;
        }
    }
}

void NorvImageGraphicsDelegate::snapDown()
{
    for (std::size_t k = 1; k <= 7; ++k) {
        if (m_ZoomFactors[k] > m_ZoomFactor) {
            // Takes the rung just below the first larger one, so 0.07 becomes 0.05 and 0.3 becomes
            // 0.25. A factor of 4.0 or more finds no larger rung and is left alone.
            m_ZoomFactor = m_ZoomFactors[k - 1];
            return;
        }
    }
}

void NorvImageGraphicsDelegate::setClearMode()
{
    m_CompositionMode = QPainter::CompositionMode_Clear;
}
void NorvImageGraphicsDelegate::setSourceMode()
{
    m_CompositionMode = QPainter::CompositionMode_Source;
}
void NorvImageGraphicsDelegate::setDestinationMode()
{
    // Keeps the overlay and ignores the base, the reverse of Source.
    m_CompositionMode = QPainter::CompositionMode_Destination;
}
void NorvImageGraphicsDelegate::setSourceOverMode()
{
    m_CompositionMode = QPainter::CompositionMode_SourceOver;
}
void NorvImageGraphicsDelegate::setDestinationOverMode()
{
    // The base shows only where the overlay is transparent or does not reach.
    m_CompositionMode = QPainter::CompositionMode_DestinationOver;
}
void NorvImageGraphicsDelegate::setSourceInMode()
{
    m_CompositionMode = QPainter::CompositionMode_SourceIn;
}
void NorvImageGraphicsDelegate::setDestInMode()
{
    m_CompositionMode = QPainter::CompositionMode_DestinationIn;
}
void NorvImageGraphicsDelegate::setSourceOutMode()
{
    m_CompositionMode = QPainter::CompositionMode_SourceOut;
}
void NorvImageGraphicsDelegate::setDestOutMode()
{
    m_CompositionMode = QPainter::CompositionMode_DestinationOut;
}
void NorvImageGraphicsDelegate::setSourceAtopMode()
{
    m_CompositionMode = QPainter::CompositionMode_SourceAtop;
}
void NorvImageGraphicsDelegate::setDestAtopMode()
{
    m_CompositionMode = QPainter::CompositionMode_DestinationAtop;
}
void NorvImageGraphicsDelegate::setXorMode()
{
    // Where both images are opaque the result is transparent; each shows only where the other is
    // absent.
    m_CompositionMode = QPainter::CompositionMode_Xor;
}
void NorvImageGraphicsDelegate::setPlusMode()
{
    // Channels add up and stop at the maximum: 200 and 100 give 255.
    m_CompositionMode = QPainter::CompositionMode_Plus;
}
void NorvImageGraphicsDelegate::setMultiplyMode()
{
    m_CompositionMode = QPainter::CompositionMode_Multiply;
}
void NorvImageGraphicsDelegate::setScreenMode()
{
    m_CompositionMode = QPainter::CompositionMode_Screen;
}
void NorvImageGraphicsDelegate::setOverlayMode()
{
    m_CompositionMode = QPainter::CompositionMode_Overlay;
}
void NorvImageGraphicsDelegate::setDarkenMode()
{
    m_CompositionMode = QPainter::CompositionMode_Darken;
}
void NorvImageGraphicsDelegate::setLightenMode()
{
    m_CompositionMode = QPainter::CompositionMode_Lighten;
}
void NorvImageGraphicsDelegate::setColorDodgeMode()
{
    m_CompositionMode = QPainter::CompositionMode_ColorDodge;
}
void NorvImageGraphicsDelegate::setColorBurnMode()
{
    m_CompositionMode = QPainter::CompositionMode_ColorBurn;
}
void NorvImageGraphicsDelegate::setHardLightMode()
{
    m_CompositionMode = QPainter::CompositionMode_HardLight;
}
void NorvImageGraphicsDelegate::setSoftLightMode()
{
    m_CompositionMode = QPainter::CompositionMode_SoftLight;
}
void NorvImageGraphicsDelegate::setDifferenceMode()
{
    // Opaque pixels that are equal in both images turn black, and 200 against 50 gives 150.
    m_CompositionMode = QPainter::CompositionMode_Difference;
}
void NorvImageGraphicsDelegate::setExclusionMode()
{
    // Softer than Difference: with opaque images a black base pixel leaves the overlay unchanged
    // and a white one inverts it.
    m_CompositionMode = QPainter::CompositionMode_Exclusion;
}
