#pragma once

#include "SegmentationParameters.h"

#include <QString>
#include <QStringList>

// The arguments of varnix-segment:
//   varnix-segment [--beta B] [--gamma G] [--em E] [--mpm M] [--classes L]
//                  [--initial-labels FILE] [--quiet] [--threads N] INPUT OUTPUT
// with the window's defaults (5.5, 0.1, 5, 5, 2) and its limits (E and M
// 1..32000, L 1..99); N 1..1024, every core when absent. B and G are read as the window reads them
// (QString::toFloat); text that is not a number is refused.
class SegmentCommandLine final
{
public:
    enum class Action { Run, ShowHelp, ShowVersion, UsageError };

    // Parses arguments (the program name first, as QCoreApplication gives
    // them).
    explicit SegmentCommandLine(const QStringList& arguments);

    Action action() const { return m_Action; }
    // Why the arguments were refused (UsageError only).
    QString errorText() const { return m_Error; }
    QString helpText() const { return m_Help; }

    const SegmentationParameters& parameters() const { return m_Parameters; }
    QString inputPath() const { return m_Input; }
    QString outputPath() const { return m_Output; }
    // Empty: start from a gray copy of the input.
    QString initialLabelsPath() const { return m_InitialLabels; }
    bool quiet() const { return m_Quiet; }

private:
    Action m_Action = Action::UsageError;
    QString m_Error;
    QString m_Help;
    SegmentationParameters m_Parameters;
    QString m_Input;
    QString m_Output;
    QString m_InitialLabels;
    bool m_Quiet = false;
};
