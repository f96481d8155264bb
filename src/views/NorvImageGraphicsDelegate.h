#pragma once

#include <QImage>
#include <QObject>
#include <QPainter>
#include <QString>

#include <array>

class QGraphicsItem;
class QGraphicsScene;
class QGraphicsView;

// Drives one QGraphicsView: keeps the image to show, the zoom factor, whether
// the view keeps fitting the image to its size and, for compositing, a second
// image and the QPainter composition mode that blends the two.
//
// Setting images, the composite flag, the zoom factor or the mode never
// redraws by itself; the owner calls updateGraphicsScene() (or a zoom or fit
// slot) afterwards. View and scene must both be set before any slot that
// draws. Every drawing slot does nothing while the base image is null.
// The view and the scene are not owned; the one pixmap item this delegate
// puts into the scene is replaced on every draw.
class NorvImageGraphicsDelegate final : public QObject
{
    Q_OBJECT

public:
    explicit NorvImageGraphicsDelegate(QObject* parent = nullptr);
    ~NorvImageGraphicsDelegate() override;

    void setGraphicsView(QGraphicsView* view);
    void setGraphicsScene(QGraphicsScene* scene);
    // The image this view shows.
    void setCachedImage(const QImage& image);
    // The image painted first when compositing; the base image is drawn over it.
    void setOverlayImage(const QImage& image);
    void setCompositeImages(bool composite);

    QImage cachedImage() const;

    // Replaces the current pixmap item with a text item holding message. The
    // text item is left in the scene by later draws, beneath their pixmap.
    void displayTextMessage(QString message);

    // Forgets both images; the scene keeps what it shows.
    void resetCaches();

public slots:
    // Re-fits the image while in fit mode, otherwise redraws at the kept factor.
    void on_parentResized();
    // Stores the factor only; 1.0 is natural size, -1 or below also is.
    void setZoomFactor(double zoomFactor);
    // One step up the zoom ladder (two for an image wider than tall); leaves fit mode.
    void increaseZoom();
    // One step down the zoom ladder, snapping first for an image wider than tall;
    // leaves fit mode.
    void decreaseZoom();
    // Shows the whole image at the largest factor at which both its sides
    // fit inside the view's frame, with no scroll bar, and enters fit mode.
    void fitToWindow();
    // Renders the image at the current factor, composited over the overlay
    // image when asked, and shows it centred in the view.
    void updateGraphicsScene(bool update = true);

    // Each stores one QPainter composition mode for compositing; no redraw.
    void setClearMode();
    void setSourceMode();
    void setDestinationMode();
    void setSourceOverMode();
    void setDestinationOverMode();
    void setSourceInMode();
    void setDestInMode();
    void setSourceOutMode();
    void setDestOutMode();
    void setSourceAtopMode();
    void setDestAtopMode();
    void setXorMode();
    void setPlusMode();
    void setMultiplyMode();
    void setScreenMode();
    void setOverlayMode();
    void setDarkenMode();
    void setLightenMode();
    void setColorDodgeMode();
    void setColorBurnMode();
    void setHardLightMode();
    void setSoftLightMode();
    void setDifferenceMode();
    void setExclusionMode();

private:
    void _displayTextMessage(QString message);
    // The base image scaled by the current factor, smoothly.
    QImage _scaleImage();
    // The given image scaled by the current factor, fast.
    QImage _scaleImage(QImage image);

    void removeCurrentItem();
    void showItem(QGraphicsItem* item, bool update);
    void stepUp();
    void stepDown();
    void snapDown();

    QGraphicsView* m_GraphicsView = nullptr;
    QGraphicsScene* m_GraphicsScene = nullptr;
    QImage m_CachedImage;
    QImage m_OverlayImage;
    bool m_CompositeImages = false;
    QGraphicsItem* m_CurrentGraphicsItem = nullptr;
    double m_ZoomFactor = 1.0;
    std::array<double, 9> m_ZoomFactors = {0.05, 0.1, 0.25, 0.5, 1.0, 1.5, 2.0, 4.0, 6.0};
    bool m_ShouldFitToWindow = false;
    QPainter::CompositionMode m_CompositionMode = QPainter::CompositionMode_Exclusion;
};
