#pragma once

#include <QString>
#include <QStringList>

// varnix-segment: segments INPUT into OUTPUT, or every INPUT into a folder,
// with the engine the window uses. Converts each input as the window
// converts an opened image and writes every result so that a failed write
// leaves the file that was there.
class SegmentCommand final
{
public:
    enum ExitCode {
        Success = 0,
        Failure = 1,
        UsageError = 2
    };

    SegmentCommand() = delete;

    // Runs the command for arguments (program name first, file names as
    // LocalFileName decodes them). Help and version go to standard output;
    // progress, usage errors (with the usage) and failures (one line each,
    // naming the file and the reason) to standard error. UsageError also
    // when two of the command's files are one (SameFileCheck); Failure when
    // a destination cannot be written (found before anything runs), when
    // any input failed or the report could not be written; an input that
    // fails does not stop the others. SIGTERM or SIGINT (StopSignals) stops
    // the batch in order: the report is written, the summary printed, and
    // the code is 128 + the signal.
    static int run(const QStringList& arguments, const QString& version);
};
