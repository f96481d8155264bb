#pragma once

#include "report/ClassReportRow.h"
#include "widgets/CopyableTable.h"

#include <vector>

// One row per class of the last run: the gray value it is written as, its
// colour when labels are shown in colour (the legend), its pixels and their
// share of all pixels and of the non-zero ones, its mean and standard
// deviation, and its area when the image has a pixel size. Ctrl+C copies
// the table as tab-separated text with its header.
class ClassTable final : public CopyableTable
{
    Q_OBJECT

public:
    explicit ClassTable(QWidget* parent = nullptr);

    // The rows of one page's census. Mean and sigma are shown in the
    // input's own values (rawMean, rawSigma); the area column shows only
    // when the rows carry a pixel size (a unit).
    void setRows(const std::vector<ClassReportRow>& rows);
};
