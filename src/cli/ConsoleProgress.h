#pragma once

#include <cstdio>

// Segmentation progress in percent on a console stream: one line rewritten
// in place on a terminal, a line per new value elsewhere, nothing when
// disabled.
class ConsoleProgress final
{
public:
    ConsoleProgress(std::FILE* stream, bool enabled);

    void report(int percent);
    // Ends the rewritten line, so that what follows starts on a line of its
    // own. Safe to call more than once.
    void finish();

private:
    std::FILE* m_Stream;
    bool m_Enabled;
    bool m_Terminal;
    bool m_LineOpen = false;
    int m_Last = -1;
};
