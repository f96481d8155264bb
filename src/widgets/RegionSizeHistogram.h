#pragma once

#include "widgets/BinnedPlot.h"

#include "report/PixelCalibration.h"
#include "report/RegionCensus.h"

#include <QRectF>
#include <QString>

#include <cstdint>
#include <map>
#include <vector>

class QPainter;

// The sizes of the regions the particle table measures (RegionCensus):
// those of each class that do not touch the border and hold at least the
// minimum size, as a histogram with a bar per class in each bin, in the
// class's colour. The size axis is logarithmic, bins from one power of two
// pixels to the next, or linear, at most LinearBins bins of equal width
// from the smallest size to the largest; its labels give the area in the
// pixel size's unit squared where it is known, in pixels otherwise.
// Hovering over a bin shows what it holds. Without a bin the plot says
// why: the text given to clear(), or that no region is measured.
class RegionSizeHistogram final : public BinnedPlot
{
    Q_OBJECT

public:
    static constexpr int LinearBins = 24;

    // The regions of low to high - 1 pixels, counted by class.
    struct Bin
    {
        std::uint64_t low = 0;
        std::uint64_t high = 0;
        std::vector<std::uint64_t> counts;
    };

    explicit RegionSizeHistogram(QWidget* parent = nullptr);

    void setRegions(const RegionCensus& census, std::uint64_t minimumSize,
                    const PixelCalibration& calibration);
    // No regions, and why, which the plot says in their place.
    void clear(const QString& why);
    void setLogarithmic(bool logarithmic);
    bool isLogarithmic() const { return m_Logarithmic; }

    const std::vector<Bin>& bins() const { return m_Bins; }
    int binAt(QPoint point) const override;
    // What hovering over bin shows: "4 to 7 pixels (1 to 1.75 µm²): class
    // 0: 12, class 1: 3"; empty for no bin.
    QString readout(int bin) const override;
    // The rectangle the bars are drawn in.
    QRectF plotArea() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void rebin();
    // The text of a bin edge in the axis's unit.
    QString edgeText(std::uint64_t pixels) const;
    std::uint64_t largestCount() const;
    void drawBars(QPainter& painter) const;
    void drawAxes(QPainter& painter) const;
    // The sizes at the bins' edges under the axis, as many as have room.
    void drawEdgeLabels(QPainter& painter) const;

    // By class: size in pixels to the number of measured regions.
    std::vector<std::map<std::uint64_t, std::uint64_t>> m_Sizes;
    PixelCalibration m_Calibration;
    bool m_Logarithmic = true;
    std::vector<Bin> m_Bins;
    QString m_Empty;
};
