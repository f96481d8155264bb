/*
 * Starts the executable with an environment built from the caller's options, waits for it, and
 * stores the result for the accessors. The exit status, exit code and output are filled only when
 * the process ended within the time limit; after a false return just the failure text is new.
 */
#include "StartedApplication.h"

#include <QProcessEnvironment>

bool StartedApplication::run(const QString& executable, const QStringList& arguments,
                             const Options& options)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (options.withDisplay) {
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    } else {
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        // The xcb platform needs an X display, and both display variables are gone.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    }
    // An inherited preload is dropped even when no probe is wanted.
    env.remove(QStringLiteral("LD_PRELOAD"));
    if (options.withProbe)
        env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(VARNIX_QUIT_PROBE));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), options.configHome);
    // Removed first, so that a value from the caller's own environment cannot choose the exit path
    // when probeExitCode is -1.
    env.remove(QStringLiteral("VARNIX_PROBE_EXIT_CODE"));
    if (options.probeExitCode >= 0)
        env.insert(QStringLiteral("VARNIX_PROBE_EXIT_CODE"),
                   QString::number(options.probeExitCode));

    QProcess process;
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(options.workDir);
    process.start(executable, arguments);
    if (!process.waitForStarted()) {
        m_Failure = process.errorString();
        return false;
    }
    if (!process.waitForFinished(60000)) {
        // The second wait lets the killed process end before the QProcess object is destroyed.
        process.kill();
        process.waitForFinished();
        m_Failure = QStringLiteral("the application did not quit by itself");
        return false;
    }
    // A crash also gets here and returns true; exitStatus() tells it from a normal end.
    m_ExitStatus = process.exitStatus();
    m_ExitCode = process.exitCode();
    m_Output = QString::fromLocal8Bit(process.readAllStandardOutput());
    m_Errors = QString::fromLocal8Bit(process.readAllStandardError());
    return true;
}

QStringList StartedApplication::outputLines() const
{
    return m_Output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QString StartedApplication::probeReport(const QString& key) const
{
    // The trailing space ends the key, so "status" matches "probe: status Ready" and gives
    // "Ready", but does not match a longer key beginning with it. The first matching line wins.
    const QString prefix = QStringLiteral("probe: ") + key + QLatin1Char(' ');
    for (const QString& line : m_Errors.split(QLatin1Char('\n'))) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size());
    }
    return QString();
}
