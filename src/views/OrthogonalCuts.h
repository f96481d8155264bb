#pragma once

#include <QImage>
#include <QList>
#include <QRgb>
#include <QSharedPointer>
#include <QWidget>

class NorvImage;

// Two cuts across the pages of a stack through one pixel of its pages, so
// that a user sees whether the phases carry on from page to page: the XZ
// cut through row y (row y of every page, the pages one under another) and
// the YZ cut through column x (column x of every page, y across, the pages
// one under another), each of the input above and of the labels below, in
// the colours of the segmented pane. A page is drawn pageScale times as
// tall as a pixel is wide, so that a cut shows the stack in its true
// proportions when the page spacing is known. Lines mark where each cut
// crosses the other and the page the panes show; a click on a cut shows
// that page.
class OrthogonalCuts final : public QWidget
{
    Q_OBJECT

public:
    explicit OrthogonalCuts(QWidget* parent = nullptr);

    // The input and the labels, each pages pages of one size one after
    // another (width x (page height x pages) bytes); the labels may be
    // null. The cuts pass through the middle of the page until
    // setPosition(), and keep their place while the volumes keep their size.
    void setVolumes(const QSharedPointer<NorvImage>& input, const QSharedPointer<NorvImage>& labels,
                    int pages);
    // The colours of the labels' gray values (256 entries), or none for
    // gray.
    void setLabelColours(const QList<QRgb>& colours);
    // How tall a page is drawn, in pixel widths: the page spacing over the
    // pixel's size, 1 when either is not known.
    void setPageScale(double scale);
    double pageScale() const { return m_PageScale; }

    int cutX() const { return m_X; }
    int cutY() const { return m_Y; }

    // The cuts of volume (pages pages of width x height bytes): XZ through
    // row y, width x pages; YZ through column x, height x pages. 8-bit
    // indexed images of the bytes with the gray ramp; null outside the
    // pages.
    static QImage xzCut(const unsigned char* volume, int width, int height, int pages, int y);
    static QImage yzCut(const unsigned char* volume, int width, int height, int pages, int x);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

public slots:
    // The pixel of the page the cuts pass through; nothing outside it.
    void setPosition(int x, int y);
    // The page the panes show, from 0.
    void setPage(int page);

signals:
    // A click on a cut at the page, from 0.
    void pageChosen(int page);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    // How the four cuts lie in the widget, and their scale.
    struct Arrangement
    {
        enum class Kind {
            TwoByTwo, // XZ and YZ side by side, the labels under the input
            Row, // all four side by side
            Column // all four one under another
        };
        Kind kind = Kind::TwoByTwo;
        double scale = 0.0;
    };
    Arrangement arrangement() const;
    // Where each cut is drawn: column 0 XZ, 1 YZ; row 0 input, 1 labels.
    QRect cutRect(int column, int row) const;
    QImage cutImage(int column, int row) const;
    void remakeCuts();
    int pageHeight() const;
    bool hasStack() const;

    QSharedPointer<NorvImage> m_Input;
    QSharedPointer<NorvImage> m_Labels;
    int m_Pages = 1;
    int m_Page = 0;
    int m_X = 0;
    int m_Y = 0;
    double m_PageScale = 1.0;
    QList<QRgb> m_LabelColours;
    QImage m_InputXz;
    QImage m_InputYz;
    QImage m_LabelsXz;
    QImage m_LabelsYz;
};
