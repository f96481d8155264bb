#pragma once

#include <QString>
#include <QStringList>

// varnix-segment: reads INPUT, segments it with the engine the window uses
// and writes OUTPUT. Converts the input as the window converts an opened
// image and writes through the window's atomic save.
class SegmentCommand final
{
public:
    enum ExitCode { Success = 0, Failure = 1, UsageError = 2 };

    SegmentCommand() = delete;

    // Runs the command for arguments (program name first). Help and version
    // go to standard output; progress, usage errors (with the usage) and
    // failures (one line naming the file and the reason) to standard error.
    static int run(const QStringList& arguments, const QString& version);
};
