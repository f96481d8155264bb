/*
 * Drops repeated percents and remembers whether a rewritten line is still open, so finish() prints
 * a newline only after output that ended without one.
 */
#include "cli/ConsoleProgress.h"

#include <unistd.h>

ConsoleProgress::ConsoleProgress(std::FILE* stream, bool enabled)
    : m_Stream(stream),
      m_Enabled(enabled),
      m_Terminal(isatty(fileno(stream)) == 1)
{
}

void ConsoleProgress::setLabel(const QString& label)
{
    const QByteArray text = label.toLocal8Bit();
    if (text == m_Label)
        return;
    finish();
    m_Label = text;
    // No percent from 0 up equals -1, so the first report under a new label prints even when it
    // repeats the old value.
    m_Last = -1;
}

void ConsoleProgress::report(int percent)
{
    if (!m_Enabled || percent == m_Last)
        return;
    m_Last = percent;
    if (m_Terminal) {
        std::fprintf(m_Stream, "\r%s: %3d%%", m_Label.constData(), percent);
        m_LineOpen = true;
    } else {
        std::fprintf(m_Stream, "%s: %d%%\n", m_Label.constData(), percent);
    }
    std::fflush(m_Stream);
}

void ConsoleProgress::finish()
{
    if (!m_LineOpen)
        return;
    std::fputc('\n', m_Stream);
    std::fflush(m_Stream);
    m_LineOpen = false;
}
