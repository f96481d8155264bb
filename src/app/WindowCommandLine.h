#pragma once

#include <QString>
#include <QStringList>

// The arguments of the window's executable:
//   varnix [options] [FILE]
// -h/--help and -v/--version print and end; FILE is opened at start-up as
// File > Open opens a file. A single dash works as two (-help, -version),
// as for Qt's own options.
//
// Read twice: from main()'s raw arguments before the application object
// exists, so that --help and --version need no display, and from
// QCoreApplication::arguments() once Qt has taken out its own options
// (-platform, -style, ...). The first reading cannot tell those from unknown
// options, so it reports only help and version; usage errors come from the
// second.
class WindowCommandLine final
{
public:
    enum class Action {
        Start,
        ShowHelp,
        ShowVersion,
        UsageError
    };

    // Parses arguments, the program name first.
    explicit WindowCommandLine(const QStringList& arguments);

    // main()'s arguments as Qt decodes them (local 8-bit).
    static QStringList fromMain(int argc, char** argv);

    Action action() const { return m_Action; }
    // Start only: the absolute path of FILE; empty when none was given.
    QString file() const { return m_File; }
    // UsageError only: why the arguments were refused.
    QString errorText() const { return m_Error; }
    // The usage and the option table that --help prints and the manual
    // page is generated from.
    QString helpText() const { return m_Help; }
    // "varnix 2010.02.11" and a newline.
    static QString versionText();

    // The executable's name, as the usage and the messages give it.
    static QString programName();

private:
    Action m_Action = Action::UsageError;
    QString m_File;
    QString m_Error;
    QString m_Help;
};
