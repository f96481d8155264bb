#pragma once

#include "cli/support/SegmentTool.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

// Small input files for batch runs of varnix-segment, and runs of it with
// three classes and 3 x 3 loops, which keep every run in milliseconds.
namespace BatchFixtures {

// Writes the fixture of that name below folder (making its folders):
// corrupt.tif (a TIFF cut short), stack.tif (three pages of three bands of
// gray with noise, 24 x 20, 30 x 16 and 24 x 20 pixels, each with a first
// row of zeros), pageN.tif (page N of stack.tif as an image of its own),
// and any other name as one such image of 26 x 18 pixels, made from the
// name, in the format of its suffix.
bool makeFixture(const QString& folder, const QString& name);

// The tool run in folder with the fixed parameters and arguments.
SegmentTool::Outcome runIn(const QString& folder, const QStringList& arguments);
// The batch form: arguments, inputs, --output-dir outputFolder.
SegmentTool::Outcome runBatch(const QString& folder, const QStringList& inputs,
                              const QStringList& arguments = {},
                              const QString& outputFolder = QStringLiteral("out"));
// The pages that the one-input form writes for input with arguments;
// empty when it fails.
QList<QByteArray> singleRun(const QString& folder, const QString& input,
                            const QStringList& arguments = {});

// The lines of standard error that report a failure.
QStringList failureLines(const SegmentTool::Outcome& outcome);

// The rows of a CSV or JSON report, keyed by column; empty when the file
// is not valid.
QList<QVariantMap> readReport(const QString& path);

} // namespace BatchFixtures
