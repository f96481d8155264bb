#pragma once

#include "batch/PageSelection.h"
#include "imageio/ImageSizeBudget.h"
#include "imageio/LabelEncoding.h"
#include "kernel/RangeMapping.h"
#include "kernel/SegmentationParameters.h"
#include "report/AtomicFileWriter.h"
#include "report/ClassReportRow.h"
#include "report/ParticleReportRow.h"

#include <QList>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

class JobMemoryPool;

// One input file of a batch: its pages read and converted as the
// window converts an opened image (InputImageReader), each segmented by a
// run of its own through report/StackSegmentation (so page k gives what
// the page alone gives, and the Python module gives the same), or with
// parameters.volume all of them as one volume of one run; the result
// and its masks written (LabelFileSet), the report rows of its classes
// and, when asked for, the particle rows of each page or of the volume
// (ParticleCensus). A
// result is written in the format of the output's suffix, one
// of several pages only as a multi-page TIFF, each page streamed into the
// files as it is segmented; a TIFF result states the input's pixel size,
// and the page spacing for pages taken at one step.
// The outputs are written only when every page succeeded; the files that
// were there stay otherwise, and always when they are to be kept.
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
        // Whether a file at the output's name is replaced; with Keep one
        // that appears while the job runs fails the job (BatchPlan's
        // "exists" reason) and stays as it is.
        AtomicFileWriter::Existing existing = AtomicFileWriter::Existing::Replace;
        // What the "exists" reason says replaces such a file.
        QString overwriteOption;
        // How the result stores the classes, and whether a mask of each
        // class is written beside it.
        LabelEncoding::Kind labels = LabelEncoding::Kind::Gray;
        bool masks = false;
        // Whether the particle rows are counted, of the regions of at
        // least minimumSize pixels.
        bool objects = false;
        std::uint64_t minimumSize = 0;
        // Set to stop: the run under way ends within a sweep and the job
        // is stopped; a result already being written is finished. May be
        // null.
        const std::atomic<bool>* cancel = nullptr;
    };

    struct Result
    {
        bool ok = false;
        // The cancel flag ended the job before its result was written;
        // neither a success nor a failure.
        bool stopped = false;
        // On failure: the file at fault (the input, the initial labels, the
        // output or a mask) and why.
        QString failedFile;
        QString reason;
        // On success: the pages segmented and their rows, page by page,
        // class by class (of a volume run, the volume's, class by class),
        // and the rows of each page (for pages run one by one, rows).
        int pages = 0;
        std::vector<ClassReportRow> rows;
        std::vector<ClassReportRow> pageRows;
        // On success, when asked for: the particle rows, page by page,
        // class by class; of a volume run, the volume's regions, found with
        // its neighbourhood, class by class.
        std::vector<ParticleReportRow> particles;
        // On success: the warnings of the runs (kernel/ClassWarnings), each
        // led by its page ("page 2: ") when the input has several.
        QStringList warnings;
        // On success with parameters to choose: the evidence of each page's
        // choice (report/ChoiceTable), its first line led by its page.
        QStringList choices;
    };

    // Where a run stands: the page (counted from 1 in the file), its place
    // among the pages taken (from 1) and their number, and the percent of
    // that page's run; choosing while its parameters are being chosen. A
    // volume run is one run: the first page, place 1 of 1, its pages in
    // depth.
    struct Progress
    {
        int page = 1;
        int position = 1;
        int count = 1;
        int percent = 0;
        bool choosing = false;
        // The pages of a volume run; 1 for a run of a page.
        int depth = 1;
    };
    using ProgressReport = std::function<void(const Progress&)>;

    // Why a result of parameters cannot be written with labels and masks:
    // a number of classes chosen from the image is known only once the run
    // has chosen it, while the class numbers, a palette and a mask per
    // class are planned before; empty when it can (gray values need no
    // count).
    static QString classesProblem(const SegmentationParameters& parameters,
                                  LabelEncoding::Kind labels, bool masks);

    SegmentationJob(const QString& input, const QString& output, const Settings& settings);

    // Runs the job in the calling thread; progress (may be empty) is called
    // in it.
    Result run(const ProgressReport& progress) const;

private:
    QString m_Input;
    QString m_Output;
    Settings m_Settings;
};
