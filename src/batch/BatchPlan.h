#pragma once

#include "imageio/LabelEncoding.h"

#include <QList>
#include <QString>
#include <QStringList>

// The inputs of one batch and the outputs of each: its result and, with
// masks (--masks), the masks beside it (LabelFileSet::maskName). In an
// output folder (--output-dir) every result is named after its input, cells.tif
// giving DIR/cells-segmented.tif and cells.ome.tif DIR/cells-segmented.ome.tif;
// the input's suffix is kept when it names a format that holds 8-bit gray
// exactly (OutputFormat) and the labels asked for (LabelEncoding), and .tif
// replaces any other (a JPEG would blur the classes, and Qt writes no GIF).
// The plan refuses an input before anything runs when an output of it is an
// output of an earlier input or one of the inputs (both by FileIdentity),
// cannot be written by its name (a folder has it, or it is too long), or
// when something is at an output's name and overwriting was not asked for.
class BatchPlan final
{
public:
    struct Entry
    {
        QString input;
        QString output;
        // The masks beside output, by class; empty without --masks.
        QStringList masks;
        // Empty when the input is to run; otherwise the file at fault and
        // why the input is refused.
        QString refusedFile;
        QString refusal;
    };

    // What is written of each input besides its result.
    struct Outputs
    {
        LabelEncoding::Kind labels = LabelEncoding::Kind::Gray;
        bool masks = false;
        int classes = 2;
    };

    BatchPlan() = delete;

    // The output name of input in folder for labels.
    static QString outputFor(const QString& input, const QString& folder,
                             LabelEncoding::Kind labels = LabelEncoding::Kind::Gray);
    // Why input is not segmented when an output of it exists and is to be
    // kept, after the output's name; overwriteOption names what replaces it
    // ("--overwrite").
    static QString existsReason(const QString& input, const QString& overwriteOption);

    // One entry per input, in their order.
    static QList<Entry> forFolder(const QStringList& inputs, const QString& folder, bool overwrite,
                                  const QString& overwriteOption, const Outputs& outputs);
    // The one-input form: output (and its masks) as given, replaced when
    // they exist; refused only when a mask's name cannot be written.
    static QList<Entry> forOutput(const QString& input, const QString& output,
                                  const Outputs& outputs);
};
