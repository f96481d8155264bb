#pragma once

#include <QString>

#include <cstdio>

// Segmentation progress in percent on a console stream, "Segmenting: 40%"
// or with a label of the caller's, "Segmenting page 2 (2 of 3): 40%": one
// line rewritten in place on a terminal, a line per new value elsewhere,
// nothing when disabled.
class ConsoleProgress final
{
public:
    ConsoleProgress(std::FILE* stream, bool enabled);

    // What the percent is of; "Segmenting" until set.
    void setLabel(const QString& label);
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
    QByteArray m_Label = "Segmenting";
};
