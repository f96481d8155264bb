#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The inputs of one varnix-segment command and the output of each. With
// --output-dir every output is named after its input, cells.tif giving
// DIR/cells-segmented.tif; the input's suffix is kept when it names a
// format that holds 8-bit gray exactly (OutputFormat), and .tif replaces
// any other (a JPEG would blur the classes, and Qt writes no GIF). The
// plan refuses an input before anything runs when an earlier input has the
// same output, when its output is one of the inputs (both by FileIdentity),
// when its output's name cannot be written (a folder has it, or it is too
// long), or when something is at the output's name and overwriting was not
// asked for.
class BatchPlan final
{
public:
    struct Entry
    {
        QString input;
        QString output;
        // Empty when the input is to run; otherwise the file at fault and
        // why the input is refused.
        QString refusedFile;
        QString refusal;
    };

    BatchPlan() = delete;

    // The output name of input in folder.
    static QString outputFor(const QString& input, const QString& folder);
    // Why input is not segmented when its output exists and is to be kept,
    // after the output's name.
    static QString existsReason(const QString& input);

    // One entry per input, in their order.
    static QList<Entry> forFolder(const QStringList& inputs, const QString& folder, bool overwrite);
    // The one-input form: output as given, replaced when it exists.
    static QList<Entry> forOutput(const QString& input, const QString& output);
};
