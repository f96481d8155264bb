#pragma once

#include <QImage>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QSharedPointer>
#include <QString>

class NorvImage;
class NorvImageGraphicsDelegate;
class QGraphicsView;

// What lies under the cursor in either image pane: the pixel's place, the
// input's gray value there, the class of the segmented image and the
// pane's zoom, as one line of text for the status bar. The views stay for
// the window's life; images and delegates are handed over on every open.
// For a stack the images hold every page, one after another, and the
// panes show one of them (setPage()), which the text names.
class PixelReadout final : public QObject
{
    Q_OBJECT

public:
    PixelReadout(QGraphicsView* original, QGraphicsView* segmented, QObject* parent = nullptr);

    void setDelegates(NorvImageGraphicsDelegate* original, NorvImageGraphicsDelegate* segmented);
    // The input and the segmented image, both 8-bit gray, of one size.
    void setImages(const QSharedPointer<NorvImage>& original,
                   const QSharedPointer<NorvImage>& segmented);
    // The input's 16-bit gray samples before they were mapped to 8 bits
    // (Format_Grayscale16, the input's size), shown beside its gray value;
    // a null image for 8-bit input.
    void setRawImage(const QImage& raw);
    // The classes the segmented image was made with; 0 while it is not a
    // result of known classes (the gray copy before a run).
    void setNumberOfClasses(int classes);
    // The pages both images hold (1, the default, for an image), and the
    // page the panes show, from 0; the text under a cursor that stays is
    // told again for the new page.
    void setPages(int pages);
    void setPage(int page);

    // The text for pixel (x, y) at zoom, or an empty text outside the image:
    // "x 12, y 40 | gray 131 | class 1 (gray 127) | zoom 150%", with
    // "gray 131 (raw 2050)" for input of more than 8 bits and "x 12, y 40,
    // page 3" (from 1) on a stack.
    QString textAt(int x, int y, double zoom) const;
    // The longest text textAt() gives for the images and classes set, at
    // any zoom below 100000%: what a field of fixed width must hold, so
    // that the text never pushes what lies beside it. Empty without an
    // input.
    QString longestText() const;

signals:
    // The text under the cursor; empty when it leaves the images.
    void textChanged(const QString& text);
    // The cursor is over pixel (x, y) of the page shown.
    void pixelHovered(int x, int y);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The readout of one pixel; raw < 0 for input of 8 bits, classIndex < 0
    // for no class.
    QString composeText(int x, int y, int page, int gray, int raw, int classIndex, int classGray,
                        int zoomPercent) const;
    // The size of one page of the images.
    int pageHeight() const;
    bool hasRaw(int width, int height) const;
    bool hasClasses(int width, int height) const;
    void readAt(QGraphicsView* view, NorvImageGraphicsDelegate* delegate, QPoint position);

    QPointer<QGraphicsView> m_OriginalView;
    QPointer<QGraphicsView> m_SegmentedView;
    const QObject* m_OriginalViewport;
    const QObject* m_SegmentedViewport;
    QPointer<NorvImageGraphicsDelegate> m_OriginalDelegate;
    QPointer<NorvImageGraphicsDelegate> m_SegmentedDelegate;
    QSharedPointer<NorvImage> m_Original;
    QSharedPointer<NorvImage> m_Segmented;
    QImage m_Raw;
    int m_Classes = 0;
    int m_Pages = 1;
    int m_Page = 0;
    // The pixel under the cursor and the zoom it was read at; x < 0 while
    // the cursor is over no image.
    QPoint m_Hovered{-1, -1};
    double m_HoveredZoom = 1.0;
};
