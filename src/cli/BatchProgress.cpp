/*
 * Writes the messages of a batch to one stream while several threads report to it. The mutex
 * guards the finished count, the redraw timer and the length of the line on screen, and is held
 * across each write so that messages don't mix. A progress line stays open without a newline, so
 * errors and the summary erase it before they print. The stream is tested for being a terminal
 * once, at construction, and that choice decides between the live line and one line per file.
 */
#include "cli/BatchProgress.h"

#include "batch/SegmentationBatch.h"
#include "imageio/LocalFileName.h"

#include <sys/ioctl.h>
#include <unistd.h>

namespace {

// Often enough to look alive, seldom enough not to slow a fast batch down.
constexpr qint64 RedrawMilliseconds = 100;

QString pagesText(int pages)
{
    return pages == 1 ? QStringLiteral("1 page") : QStringLiteral("%1 pages").arg(pages);
}

QString secondsText(double seconds)
{
    return QStringLiteral("%1 s").arg(seconds, 0, 'f', 1);
}

} // namespace

BatchProgress::BatchProgress(std::FILE* stream, bool quiet, int files)
    : m_Stream(stream),
      m_Quiet(quiet),
      m_Terminal(isatty(fileno(stream)) == 1),
      m_Files(files)
{
}

void BatchProgress::progress(const QString& file, const SegmentationJob::Progress& state)
{
    if (m_Quiet || !m_Terminal)
        return;
    // The two flags tested above are const, so they can be read before the lock is taken.
    const std::lock_guard<std::mutex> lock(m_Mutex);
    // With several files at once the line shows whichever reported last
    // when it is time to redraw.
    if (m_SinceDrawn.isValid() && m_SinceDrawn.elapsed() < RedrawMilliseconds)
        return;
    // Restarts the interval. Before the first call the timer is invalid, which lets the first
    // report draw at once.
    m_SinceDrawn.start();
    const QString counter = QStringLiteral("[%1/%2] ").arg(m_Finished).arg(m_Files);
    const QString place = placeOf(state);
    const QString where = place.isEmpty() ? place : QLatin1Char(' ') + place;
    const QString percent = QStringLiteral(" %1%").arg(state.percent, 3);
    // A line longer than the terminal would wrap and could no longer be
    // rewritten: the file name gives way from its start.
    const qsizetype room = columns() - 1 - counter.size() - where.size() - percent.size();
    // With 80 columns, a counter of 7 characters, a place of 16 and a percent of 5, room is 51; a
    // name of 60 then shows as "..." and its last 48 characters.
    QString name = file;
    if (name.size() > room)
        name = room > 3 ? QStringLiteral("...") + name.right(room - 3) : QString();
    const QString line = counter + name + where + percent;
    // Spaces cover what a longer previous line left behind: 60 characters after 70 need 10.
    const QString padding(std::max<qsizetype>(0, m_LineLength - line.size()), QLatin1Char(' '));
    print(QLatin1Char('\r') + line + padding);
    m_LineLength = line.size();
}

QString BatchProgress::placeOf(const SegmentationJob::Progress& state)
{
    if (state.depth > 1)
        return QStringLiteral("%1 as a volume").arg(pagesText(state.depth));
    // A single page taken from further into the file is named as well: page 3 alone gives "page 3
    // (1 of 1)".
    if (state.count > 1 || state.page > 1)
        return QStringLiteral("page %1 (%2 of %3)")
            .arg(state.page)
            .arg(state.position)
            .arg(state.count);
    return QString();
}

void BatchProgress::finished(const QString& input, const QString& output, int pages, double seconds)
{
    const std::lock_guard<std::mutex> lock(m_Mutex);
    ++m_Finished;
    // On a terminal only the counter moves; the next redraw shows it.
    if (m_Quiet || m_Terminal)
        return;
    print(QStringLiteral("%1 -> %2 (%3, %4)\n")
              .arg(input, output, pagesText(pages), secondsText(seconds)));
}

void BatchProgress::failed(const QString& line)
{
    {
        // The lock ends with this block because error() takes the same mutex, which is not
        // recursive; holding it across the call would deadlock.
        const std::lock_guard<std::mutex> lock(m_Mutex);
        ++m_Finished;
    }
    error(line);
}

void BatchProgress::error(const QString& line)
{
    const std::lock_guard<std::mutex> lock(m_Mutex);
    clearLine();
    print(line + QLatin1Char('\n'));
}

void BatchProgress::note(const QString& lines)
{
    if (m_Quiet)
        return;
    error(lines);
}

void BatchProgress::summary(const BatchRunner::Totals& totals, double seconds)
{
    if (m_Quiet)
        return;
    const std::lock_guard<std::mutex> lock(m_Mutex);
    clearLine();
    print(SegmentationBatch::summaryText(totals, seconds) + QLatin1Char('\n'));
}

void BatchProgress::clearLine()
{
    // The length is set only by drawing on a terminal, so log files never receive these control
    // characters.
    if (m_LineLength == 0)
        return;
    print(QLatin1Char('\r') + QString(m_LineLength, QLatin1Char(' ')) + QLatin1Char('\r'));
    m_LineLength = 0;
}

void BatchProgress::print(const QString& text)
{
    // Names go out as the bytes they came in as.
    std::fputs(LocalFileName::encode(text).constData(), m_Stream);
    // The progress line has no newline, so a buffered stream could hold it back without the flush.
    std::fflush(m_Stream);
}

int BatchProgress::columns() const
{
    // Asked again for each redraw, so a resized window is followed.
    winsize size{};
    if (ioctl(fileno(m_Stream), TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
    return 80;
}
