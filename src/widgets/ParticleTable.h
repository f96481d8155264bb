#pragma once

#include "report/ParticleReportRow.h"
#include "widgets/CopyableTable.h"

#include <vector>

// One row per class of the particle table of the segmentation shown
// (ParticleReportRow): the class with its colour, its regions, those
// touching the border and those dropped as smaller than the minimum size,
// and the mean and percentiles of the area and the equivalent diameter of
// the measured regions, in the unit of the pixel size (squared for the
// area) or in pixels, as the headers say. A class without measured
// regions shows "-" for them. Ctrl+C copies the table.
class ParticleTable final : public CopyableTable
{
    Q_OBJECT

public:
    explicit ParticleTable(QWidget* parent = nullptr);

    void setRows(const std::vector<ParticleReportRow>& rows);
};
