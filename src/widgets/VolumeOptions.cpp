/*
 * Keeps the widgets for segmenting a stack in step with the choice between single pages and a
 * volume. A change of m_StackMode, by the user or through setVolume(), reaches one slot, which
 * first enables or disables the dependent fields and then emits modeChanged(), so listeners find
 * them up to date.
 */
#include "widgets/VolumeOptions.h"

#include "kernel/VolumeParameters.h"
#include "report/StackSegmentation.h"

#include <QLocale>

VolumeOptions::VolumeOptions(QWidget* parent) : QWidget(parent)
{
    setupUi(this);
    setNeighbours(VolumeParameters::DefaultNeighbours);
    // Needed once by hand, since the slot runs only when the choice changes.
    enableVolumeFields();
}

VolumeOptions::~VolumeOptions() = default;

// Emits modeChanged() through the list's slot if this changes the choice.
void VolumeOptions::setVolume(bool volume)
{
    m_StackMode->setCurrentIndex(volume ? 1 : 0);
}

int VolumeOptions::neighbours() const
{
    return m_Neighbours->currentText().toInt();
}

void VolumeOptions::setNeighbours(int neighbours)
{
    const int index = m_Neighbours->findText(QString::number(neighbours));
    // A number the list does not offer leaves the choice as it was.
    if (index >= 0)
        m_Neighbours->setCurrentIndex(index);
}

double VolumeOptions::defaultWeight(const PixelCalibration& calibration, double pageSpacing)
{
    return StackSegmentation::outOfPlaneWeight(calibration, pageSpacing);
}

void VolumeOptions::showDefaultWeight(const PixelCalibration& calibration, double pageSpacing)
{
    const double weight = defaultWeight(calibration, pageSpacing);
    // The shortest text that reads back as the weight: a run with it is the
    // run of varnix-segment --volume on the same file.
    m_OutOfPlaneWeight->setText(QString::number(weight, 'g', QLocale::FloatingPointShortest));
    // The ratio needs both lengths; with either missing the tooltip names the fallback of 1.
    const bool known = calibration.isKnown() && pageSpacing > 0.0;
    const QString how = known
        ? tr("the pixel width (%1 %3) over the page spacing (%2 %3)")
              .arg(calibration.width, 0, 'g', 6)
              .arg(pageSpacing, 0, 'g', 6)
              .arg(QString::fromStdString(calibration.unit))
        : tr("1, since the file does not tell its pixel width and page spacing");
    m_OutOfPlaneWeight->setToolTip(
        tr("How much a neighbour on the page above or below counts against one in the page; "
           "by default %1")
            .arg(how));
}

void VolumeOptions::on_m_StackMode_currentIndexChanged(int)
{
    enableVolumeFields();
    emit modeChanged();
}

void VolumeOptions::enableVolumeFields()
{
    const QList<QWidget*> fields{m_Neighbours, m_OutOfPlaneWeight, neighboursLabel, weightLabel};
    for (QWidget* field : fields)
        field->setEnabled(isVolume());
}
