#pragma once

#include <QLineEdit>
#include <QString>
#include <QWidget>

#include "report/PixelCalibration.h"
#include "ui_VolumeOptions.h"

// How the window segments a stack: its pages one by one, as varnix-segment
// does, or all of them as one volume (SegmentationKernel::segmentVolume)
// with a neighbourhood of 6, 18 or 26 (VolumeParameters) and the weight of
// the out-of-plane neighbours, as typed (read when a run starts). The
// neighbourhood and the weight are on only for a volume. The window shows
// the options for a stack only.
class VolumeOptions final : public QWidget, private Ui::VolumeOptions
{
    Q_OBJECT

public:
    explicit VolumeOptions(QWidget* parent = nullptr);
    ~VolumeOptions() override;

    bool isVolume() const { return m_StackMode->currentIndex() == 1; }
    void setVolume(bool volume);
    // 6, 18 or 26; 26 at first.
    int neighbours() const;
    void setNeighbours(int neighbours);
    // The weight's field, whose text the window reads as a number.
    QLineEdit* weightField() const { return m_OutOfPlaneWeight; }

    // The weight that suits a stack of pixels of calibration whose pages
    // lie pageSpacing apart (in its unit; 0 when not known), as
    // varnix-segment --volume weighs them (StackSegmentation::
    // outOfPlaneWeight): the pixel width over the spacing, so that pages
    // far apart weigh less, else 1.
    static double defaultWeight(const PixelCalibration& calibration, double pageSpacing);
    // Puts that weight in the field, exactly as a number reads back, with a
    // tooltip that says where it comes from.
    void showDefaultWeight(const PixelCalibration& calibration, double pageSpacing);

signals:
    // The choice between pages one by one and one volume changed.
    void modeChanged();

private slots:
    void on_m_StackMode_currentIndexChanged(int index);

private:
    void enableVolumeFields();
};
