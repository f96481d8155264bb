#pragma once

#include "kernel/RangeMapping.h"
#include "kernel/SegmentationOutcome.h"
#include "kernel/SegmentationParameters.h"
#include "report/ClassReportRow.h"
#include "report/PixelCalibration.h"

#include <QStringList>

#include <string>
#include <vector>

// The classes of a segmentation of one page or a stack against its input:
// the report rows of every page (ClassCensus, with each page's class
// model), as varnix-segment reports them, with the warnings of each page
// grouped by cause; and for a stack the rows and warnings of all its pages
// counted as one, with the model of the whole. Everything is counted when
// the census is made; it holds no pointer to the images.
class StackCensus final
{
public:
    // width x height bytes a page, pages of them one after another, in the
    // input and in the labels alike.
    struct Pages
    {
        const unsigned char* input = nullptr;
        const unsigned char* labels = nullptr;
        int width = 0;
        int height = 0;
        int pages = 1;
    };

    // What the rows state of the input: its name (UTF-8), how its samples
    // became gray values, its pixel size.
    struct Source
    {
        std::string file;
        RangeMapping mapping = RangeMapping::unmapped();
        PixelCalibration calibration;
    };

    // No classes.
    StackCensus() = default;
    // The classes of parameters.numberOfClasses: models holds one model per
    // page, whole the model of the stack as one (not used for one page).
    StackCensus(const Pages& pages, const Source& source,
                const std::vector<SegmentationOutcome>& models, const SegmentationOutcome& whole,
                const SegmentationParameters& parameters);
    // The same with every model estimated from the labels (LabelCensus).
    static StackCensus ofLabels(const Pages& pages, const Source& source,
                                const SegmentationParameters& parameters);

    // The rows of every page, page by page, class by class.
    const std::vector<ClassReportRow>& rows() const { return m_Rows; }
    // The rows and the grouped warnings of page (from 0); none outside the
    // pages counted.
    std::vector<ClassReportRow> pageRows(int page) const;
    QStringList pageWarnings(int page) const;
    // The rows and warnings of a stack's pages counted as one (a row's
    // height then spans every page); empty for one page.
    const std::vector<ClassReportRow>& stackRows() const { return m_StackRows; }
    QStringList stackWarnings() const { return m_StackWarnings; }

private:
    int m_Classes = 0;
    std::vector<ClassReportRow> m_Rows;
    std::vector<QStringList> m_PageWarnings;
    std::vector<ClassReportRow> m_StackRows;
    QStringList m_StackWarnings;
};
