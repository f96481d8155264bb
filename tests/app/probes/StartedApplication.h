#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

// The window's executable run in a process of its own, as a user starts it.
// With the quit probe preloaded (the default) the unmodified executable ends
// by itself once its event loop runs, and reports on standard error what it
// showed (probes/QuitProbe.cpp). Whatever the window stores goes to a
// settings folder the caller gives, never to the user's.
class StartedApplication final
{
public:
    struct Options
    {
        QString workDir;
        // XDG_CONFIG_HOME of the process.
        QString configHome;
        // -1: the probe closes the windows; otherwise it ends the event loop
        // with this code, leaving the windows as they are.
        int probeExitCode = -1;
        bool withProbe = true;
        // false: no display at all, and a platform that needs one, so that
        // anything that creates the GUI application fails.
        bool withDisplay = true;
    };

    // Runs executable with arguments and waits up to a minute for it to end.
    // false, with failure() saying why, when it did not start or end.
    bool run(const QString& executable, const QStringList& arguments, const Options& options);

    QString failure() const { return m_Failure; }
    QProcess::ExitStatus exitStatus() const { return m_ExitStatus; }
    int exitCode() const { return m_ExitCode; }
    // Standard output, one entry per non-empty line.
    QStringList outputLines() const;
    QString output() const { return m_Output; }
    QString errors() const { return m_Errors; }
    // The value of the probe's "probe: <key> <value>" line on standard error;
    // a null string when there is none.
    QString probeReport(const QString& key) const;

private:
    QString m_Failure;
    QProcess::ExitStatus m_ExitStatus = QProcess::CrashExit;
    int m_ExitCode = -1;
    QString m_Output;
    QString m_Errors;
};
