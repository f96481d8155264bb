#pragma once

#include "cli/PageSelection.h"
#include "imageio/ImageSizeBudget.h"
#include "kernel/RangeMapping.h"
#include "kernel/SegmentationParameters.h"
#include "report/ClassReportRow.h"

#include <QList>
#include <QString>

#include <functional>
#include <vector>

class JobMemoryPool;

// One input file of varnix-segment: its pages read and converted as the
// window converts an opened image (InputImageReader), each segmented by a
// run of its own through report/StackSegmentation (so page k gives what
// the page alone gives, and the Python module gives the same), the result
// written, and the report rows of its classes. A result of one page is
// written in the format of the output's suffix as soon as it is segmented,
// one of several pages streamed into a multi-page TIFF; a TIFF result
// states the input's pixel size.
// The output is written only when every page succeeded; the file that was
// there stays otherwise.
class SegmentationJob final
{
public:
    struct Settings
    {
        // threads as the run is to use them.
        SegmentationParameters parameters;
        PageSelection pages;
        // Empty: every page starts from a gray copy of itself. Otherwise page
        // k starts from page k of this segmented image.
        QString initialLabels;
        ImageSizeBudget budget{0};
        // Shared with the other files segmented at once; null for none.
        JobMemoryPool* memory = nullptr;
        // How input of more than 8 bits is mapped; the initial labels are
        // read as they are.
        RangeMapping::Mode range;
    };

    struct Result
    {
        bool ok = false;
        // On failure: the file at fault (the input, the initial labels or
        // the output) and why.
        QString failedFile;
        QString reason;
        // On success: the pages segmented and their rows, page by page,
        // class by class.
        int pages = 0;
        std::vector<ClassReportRow> rows;
        // On success: the warnings of the runs (kernel/ClassWarnings), each
        // led by its page ("page 2: ") when the input has several.
        QStringList warnings;
    };

    // Where a run stands: the page (counted from 1 in the file), its place
    // among the pages taken (from 1) and their number, and the percent of
    // that page's run.
    struct Progress
    {
        int page = 1;
        int position = 1;
        int count = 1;
        int percent = 0;
    };
    using ProgressReport = std::function<void(const Progress&)>;

    SegmentationJob(const QString& input, const QString& output, const Settings& settings);

    // Runs the job in the calling thread; progress (may be empty) is called
    // in it.
    Result run(const ProgressReport& progress) const;

    // True when fileName's suffix names TIFF, the one format a result of
    // several pages is written in.
    static bool isTiffName(const QString& fileName);

private:
    QString m_Input;
    QString m_Output;
    Settings m_Settings;
};
