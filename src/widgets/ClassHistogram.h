#pragma once

#include "widgets/BinnedPlot.h"

#include <QColor>
#include <QList>
#include <QRectF>
#include <QString>

#include <array>

class QPainter;

// The histogram of an 8-bit input's gray values, drawn with the classes a
// run fitted to it: each class's Gaussian scaled to the pixels it holds,
// their sum, and the gray values where the most likely class changes, each
// labelled above the plot. The labels never overlap: one that would meet
// the label before it goes up a row, and one for which neither row has room
// is left out (its mark stays). The count axis, linear or logarithmic, is
// scaled to the bins 2..254 and the curves there: the zero pixels, which
// the class model leaves out, are a hatched bar of their own, labelled "0:
// not fitted" below the axis, out of the data, and they and the end bins 1
// and 255, where a range mapping puts the values it clips, are clipped at
// the top of the axis with a break mark when they are taller. Hovering over
// a bin shows its gray value and count.
class ClassHistogram final : public BinnedPlot
{
    Q_OBJECT

public:
    using Counts = std::array<qint64, 256>;

    // One fitted class: its Gaussian over the gray values and the number of
    // non-zero input pixels it holds.
    struct FittedClass
    {
        double mean = 0.0;
        double variance = 0.0;
        qint64 pixels = 0;
        QColor colour;
    };

    explicit ClassHistogram(QWidget* parent = nullptr);

    // The counts of the gray values of count bytes, in one pass.
    static Counts countGrays(const unsigned char* pixels, qsizetype count);

    void setCounts(const Counts& counts);
    const Counts& counts() const { return m_Counts; }
    // The classes of the last run; an empty list shows the histogram alone.
    void setClasses(const QList<FittedClass>& classes);
    void setLogarithmic(bool logarithmic);
    bool isLogarithmic() const { return m_Logarithmic; }

    // Class classIndex's curve at gray: its pixels x N(gray; mean,
    // variance), in pixels per gray level; 0 for a class with no pixel or
    // no finite, positive variance.
    double curveAt(int classIndex, double gray) const;
    double sumAt(double gray) const;
    // The gray values g of 2..255 at which the most likely class (the
    // largest curve) differs from that at g - 1; empty without classes.
    QList<int> classChanges() const;
    int binAt(QPoint point) const override;
    // What hovering over bin shows: "Gray 131: 1234 pixels", with
    // "(0: not fitted)" for bin 0.
    QString readout(int bin) const override;

    // A label of the plot at the widget's present size.
    struct Label
    {
        QString text;
        QRectF rect;
    };
    // The labels of the class changes that have room, in gray order.
    QList<Label> markLabels() const;
    // The labels under the count axis: the gray values 0, 64, 128, 192 and
    // 255 that have room, after "0: not fitted" in place of 0 while there
    // are zero pixels.
    QList<Label> grayLabels() const;
    // The top of the count axis: the largest count of the bins 2..254 and
    // of the sum curve there, at least 1.
    double countAxisTop() const;
    // The rectangle the data is drawn in.
    QRectF plotArea() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The height of value on a count axis up to largest, from 0 (bottom)
    // to 1 (top).
    double heightOf(double value, double largest) const;
    // The x of the left edge of bin g.
    double xOfBin(double g) const;
    void drawBars(QPainter& painter, double largest) const;
    void drawZeroBar(QPainter& painter, double largest) const;
    // The mark across a bar clipped at the top of the axis.
    void drawBreak(QPainter& painter, const QRectF& bar) const;
    void drawMarks(QPainter& painter) const;
    void drawCurves(QPainter& painter, double largest) const;
    void drawAxes(QPainter& painter, double largest) const;
    void drawHover(QPainter& painter) const;
    // The most likely class at gray, or -1.
    int likeliestClass(double gray) const;

    Counts m_Counts{};
    QList<FittedClass> m_Classes;
    bool m_Logarithmic = false;
};
