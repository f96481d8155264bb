#pragma once

#include "batch/BatchRequest.h"
#include "batch/PageSelection.h"
#include "imageio/LabelEncoding.h"
#include "kernel/RangeMapping.h"
#include "kernel/SegmentationParameters.h"

#include <QString>
#include <QStringList>

class QCommandLineParser;

// The arguments of varnix-segment, in two forms:
//   varnix-segment [options] INPUT OUTPUT
//   varnix-segment [options] INPUT... --output-dir DIR
// Segmentation options: one per run parameter of ParameterTable (--beta B,
// --gamma G, --em E, --mpm M, --classes L, --threads N, --volume,
// --neighbours 6|18|26, --z-spacing S), with the table's defaults, ranges
// and refusals; a switch (--volume) is a flag without a value; real values
// are read with a decimal point whatever the locale (QString::toDouble);
// "auto" for the parameters the table lets choose from the image, and
// --auto for each of them not given. --initial-labels FILE (one INPUT
// only). Batch options: --overwrite, --pages LIST, --report FILE and
// --page-report FILE (.csv or .json), --jobs N (1..1024, default 1). --range
// MODE (RangeMapping's modes,
// default auto) maps input of more than 8 bits. --labels MODE (gray, index
// or palette, LabelEncoding; default gray) chooses how each result stores
// the classes, --masks adds a 0/255 mask per class beside it. --objects
// FILE (.csv or .json) writes the particle table of every page, of the
// regions of at least --min-size N pixels (default 0; only with
// --objects). --quiet
// prints only the failures and the warnings of doubtful results. After "--"
// every argument is a file name, "-x.tif" among them.
// The one-input form refuses an OUTPUT in a lossy format (OutputFormat),
// which would blur the classes, and one whose format cannot hold the
// labels asked for.
class SegmentCommandLine final
{
public:
    enum class Action {
        Run,
        ShowHelp,
        ShowVersion,
        UsageError
    };

    // Parses arguments (the program name first, as QCoreApplication gives
    // them).
    explicit SegmentCommandLine(const QStringList& arguments);

    Action action() const { return m_Action; }
    // Why the arguments were refused (UsageError only).
    QString errorText() const { return m_Error; }
    QString helpText() const { return m_Help; }

    // threads is 0 unless --threads was given otherwise; automatic marks the
    // parameters to choose from the image.
    const SegmentationParameters& parameters() const { return m_Parameters; }
    QStringList inputPaths() const { return m_Inputs; }
    // The one-input form's OUTPUT; empty with --output-dir.
    QString outputPath() const { return m_Output; }
    QString outputFolder() const { return m_OutputFolder; }
    bool overwrite() const { return m_Overwrite; }
    const PageSelection& pages() const { return m_Pages; }
    // Empty: no report.
    QString reportPath() const { return m_Report; }
    QString pageReportPath() const { return m_PageReport; }
    int jobs() const { return m_Jobs; }
    // Empty: start from a gray copy of the input.
    QString initialLabelsPath() const { return m_InitialLabels; }
    bool quiet() const { return m_Quiet; }
    const RangeMapping::Mode& range() const { return m_Range; }
    LabelEncoding::Kind labels() const { return m_Labels; }
    bool masks() const { return m_Masks; }
    // Empty: no particle table.
    QString objectsPath() const { return m_Objects; }
    quint64 minimumSize() const { return m_MinimumSize; }

    // What the arguments ask of a batch (Run only).
    BatchRequest request() const;

private:
    struct Options;
    bool readFiles(const QCommandLineParser& parser, const Options& options);
    bool readParameters(const QCommandLineParser& parser, const Options& options);
    bool readBatchOptions(const QCommandLineParser& parser, const Options& options);
    bool readLabelOptions(const QCommandLineParser& parser, const Options& options);
    bool readObjectOptions(const QCommandLineParser& parser, const Options& options);

    Action m_Action = Action::UsageError;
    QString m_Error;
    QString m_Help;
    SegmentationParameters m_Parameters;
    QStringList m_Inputs;
    QString m_Output;
    QString m_OutputFolder;
    bool m_Overwrite = false;
    PageSelection m_Pages;
    QString m_Report;
    QString m_PageReport;
    int m_Jobs = 1;
    QString m_InitialLabels;
    bool m_Quiet = false;
    RangeMapping::Mode m_Range;
    LabelEncoding::Kind m_Labels = LabelEncoding::Kind::Gray;
    bool m_Masks = false;
    QString m_Objects;
    quint64 m_MinimumSize = 0;
};
