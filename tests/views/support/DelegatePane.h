#pragma once

// A pane for the delegate's tests: a view with a given room inside its
// frame, its scene and a delegate wired to both, with the images the tests
// draw and the delegate's composition-mode slots.
#include "views/NorvImageGraphicsDelegate.h"

#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QImage>
#include <QPainter>

namespace DelegateFixtures {

// A view with a given room inside its frame, its scene and a delegate wired
// to both.
struct Pane
{
    explicit Pane(QSize room = QSize(300, 400))
    {
        setRoom(room);
        delegate.setGraphicsView(&view);
        delegate.setGraphicsScene(&scene);
    }

    // Resizes the view so that room is what it has inside its frame.
    void setRoom(QSize room)
    {
        const int frame = 2 * view.frameWidth();
        view.resize(room + QSize(frame, frame));
    }

    QList<QGraphicsPixmapItem*> pixmapItems() const
    {
        QList<QGraphicsPixmapItem*> found;
        for (QGraphicsItem* item : scene.items()) {
            if (auto* pixmap = qgraphicsitem_cast<QGraphicsPixmapItem*>(item))
                found.append(pixmap);
        }
        return found;
    }

    // The size of the one pixmap on show, or an invalid size when there is
    // none or more than one.
    QSize shownSize() const
    {
        const QList<QGraphicsPixmapItem*> items = pixmapItems();
        return items.size() == 1 ? items.first()->pixmap().size() : QSize();
    }

    QImage shownImage() const
    {
        const QList<QGraphicsPixmapItem*> items = pixmapItems();
        return items.size() == 1 ? items.first()->pixmap().toImage() : QImage();
    }

    QGraphicsView view;
    QGraphicsScene scene;
    NorvImageGraphicsDelegate delegate;
};

inline QImage grayImage(QSize size, int gray = 128)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(qRgb(gray, gray, gray));
    return image;
}

struct ModeSlot
{
    const char* slot;
    QPainter::CompositionMode mode;
};

inline const ModeSlot modeSlots[] = {
    {"setClearMode", QPainter::CompositionMode_Clear},
    {"setSourceMode", QPainter::CompositionMode_Source},
    {"setDestinationMode", QPainter::CompositionMode_Destination},
    {"setSourceOverMode", QPainter::CompositionMode_SourceOver},
    {"setDestinationOverMode", QPainter::CompositionMode_DestinationOver},
    {"setSourceInMode", QPainter::CompositionMode_SourceIn},
    {"setDestInMode", QPainter::CompositionMode_DestinationIn},
    {"setSourceOutMode", QPainter::CompositionMode_SourceOut},
    {"setDestOutMode", QPainter::CompositionMode_DestinationOut},
    {"setSourceAtopMode", QPainter::CompositionMode_SourceAtop},
    {"setDestAtopMode", QPainter::CompositionMode_DestinationAtop},
    {"setXorMode", QPainter::CompositionMode_Xor},
    {"setPlusMode", QPainter::CompositionMode_Plus},
    {"setMultiplyMode", QPainter::CompositionMode_Multiply},
    {"setScreenMode", QPainter::CompositionMode_Screen},
    {"setOverlayMode", QPainter::CompositionMode_Overlay},
    {"setDarkenMode", QPainter::CompositionMode_Darken},
    {"setLightenMode", QPainter::CompositionMode_Lighten},
    {"setColorDodgeMode", QPainter::CompositionMode_ColorDodge},
    {"setColorBurnMode", QPainter::CompositionMode_ColorBurn},
    {"setHardLightMode", QPainter::CompositionMode_HardLight},
    {"setSoftLightMode", QPainter::CompositionMode_SoftLight},
    {"setDifferenceMode", QPainter::CompositionMode_Difference},
    {"setExclusionMode", QPainter::CompositionMode_Exclusion},
};

} // namespace DelegateFixtures
