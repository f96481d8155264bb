#pragma once

#include "batch/PageSelection.h"
#include "imageio/LabelEncoding.h"
#include "kernel/RangeMapping.h"
#include "kernel/SegmentationParameters.h"

#include <QString>
#include <QStringList>

#include <cstdint>

// What one batch is asked to do, by varnix-segment's arguments or by the
// window's batch dialog, in one of two forms: every input into
// outputFolder, each output named after its input (BatchPlan), or the one
// input into outputPath when outputFolder is empty. Paths as LocalFileName
// decodes them.
struct BatchRequest
{
    QStringList inputs;
    QString outputFolder;
    // The one-input form's output, replaced when it exists.
    QString outputPath;
    // Whether results that exist in outputFolder are replaced; without it
    // such an input fails and its result stays, with a reason that names
    // overwriteOption as what replaces it ("--overwrite").
    bool overwrite = false;
    QString overwriteOption;
    // The report, a .csv or .json file; empty for none. It holds the rows
    // of each page, or of each volume with parameters.volume; the page
    // report (likewise; empty for none) those of each page either way.
    QString reportPath;
    // The particle table of every page, a .csv or .json file, of the
    // regions of at least minimumSize pixels; empty for none.
    QString objectsPath;
    std::uint64_t minimumSize = 0;
    // The rows of each page, as the report holds them for pages run one
    // by one, also for a volume run; empty for none.
    QString pageReportPath;
    // Empty: every page starts from a gray copy of itself; otherwise page k
    // starts from page k of this segmented image (one input only).
    QString initialLabels;
    PageSelection pages;
    // How input of more than 8 bits is mapped.
    RangeMapping::Mode range;
    // threads 0: the cores are shared out among the runs (ThreadShare).
    SegmentationParameters parameters;
    // Files segmented at once, at least 1.
    int jobs = 1;
    // How each result stores the classes, and whether a mask of each class
    // is written beside it (BatchPlan, LabelFileSet).
    LabelEncoding::Kind labels = LabelEncoding::Kind::Gray;
    bool masks = false;

    bool isFolderBatch() const { return !outputFolder.isEmpty(); }
};
