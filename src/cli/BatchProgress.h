#pragma once

#include "batch/BatchRunner.h"
#include "batch/SegmentationJob.h"

#include <QElapsedTimer>
#include <QString>

#include <cstdio>
#include <mutex>

// What varnix-segment tells about a batch on a console stream, from any
// thread. On a terminal one line, rewritten in place, shows the file that
// last made progress, its page and percent; elsewhere (a log file, a
// pipe) a line is written for every finished file instead, and nothing
// for percents. Both end with a summary line, which counts the files a
// stop left unsegmented when there are any. Failures, warnings and errors
// are always printed, one line each; quiet prints nothing else.
class BatchProgress final
{
public:
    BatchProgress(std::FILE* stream, bool quiet, int files);

    void progress(const QString& file, const SegmentationJob::Progress& state);
    // Which pages of a file state is of: "page 2 (1 of 3)", "3 pages as a
    // volume", or empty for the one page of a file of one page.
    static QString placeOf(const SegmentationJob::Progress& state);
    void finished(const QString& input, const QString& output, int pages, double seconds);
    // A file that failed; line says which and why.
    void failed(const QString& line);
    // An error that is not a file's failure (the report could not be
    // written, ...).
    void error(const QString& line);
    // Lines of information (the parameters a file chose), unless quiet.
    void note(const QString& lines);
    // SegmentationBatch::summaryText.
    void summary(const BatchRunner::Totals& totals, double seconds);

private:
    void clearLine();
    void print(const QString& text);
    int columns() const;

    std::FILE* m_Stream;
    const bool m_Quiet;
    const bool m_Terminal;
    const int m_Files;
    int m_Finished = 0;
    qsizetype m_LineLength = 0;
    QElapsedTimer m_SinceDrawn;
    std::mutex m_Mutex;
};
