/*
 * Settles the outcome of a command line entirely in the constructor: the help text is built first,
 * then the arguments are parsed and checked in the order help, version, parse error, number of
 * files. The first check that applies returns. Since m_Action starts as UsageError, the error
 * branches set only m_Error, and Start is reached only at the very end.
 */
#include "app/WindowCommandLine.h"

#include "version/VarnixVersion.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QFileInfo>

WindowCommandLine::WindowCommandLine(const QStringList& arguments)
{
    QCommandLineParser parser;
    // Without this mode "-help" would be read as the bundled short options h, e, l and p.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.setApplicationDescription(QStringLiteral(
        "Opens the Varnix window, which segments gray-scale images into a few classes\n"
        "with the EM/MPM method. With FILE, the window opens that image at start-up, as\n"
        "File > Open does; an image that cannot be opened is reported in the status bar.\n"
        "Qt's own options, such as -platform NAME or -style NAME, are accepted too."));
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Displays this help."));
    const QCommandLineOption version(QStringList{QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("Displays version information."));
    parser.addOption(help);
    parser.addOption(version);
    parser.addPositionalArgument(QStringLiteral("FILE"),
                                 QStringLiteral("The image to open (TIFF, PGM, PNG, ...)."),
                                 QStringLiteral("[FILE]"));
    // Qt's usage line names the executable by the path it was started with,
    // and by a placeholder before the application object exists; the help
    // and the manual page name it the same way either way.
    const QString table = parser.helpText();
    // Keeps Qt's text from its first newline on, so only the usage line is replaced; options added
    // after this point would be absent from the help.
    m_Help = QStringLiteral("Usage: %1 [options] [FILE]").arg(programName())
        + table.mid(table.indexOf(QLatin1Char('\n')));

    // parse() returns false on an unknown option instead of ending the program, and still records
    // the known ones: "--bogus --help" shows the help.
    const bool parsed = parser.parse(arguments);
    // Help and version win over anything else on the line, known or not.
    if (parser.isSet(help)) {
        m_Action = Action::ShowHelp;
        return;
    }
    if (parser.isSet(version)) {
        m_Action = Action::ShowVersion;
        return;
    }
    if (!parsed) {
        m_Error = parser.errorText();
        return;
    }
    const QStringList files = parser.positionalArguments();
    if (files.size() > 1) {
        m_Error = QStringLiteral("Only one FILE can be opened, %1 were given.").arg(files.size());
        return;
    }
    // Resolved against the current directory now; existence is not checked here.
    if (!files.isEmpty())
        m_File = QFileInfo(files.first()).absoluteFilePath();
    m_Action = Action::Start;
}

QStringList WindowCommandLine::fromMain(int argc, char** argv)
{
    QStringList arguments;
    // Starts at argv[0] because parse() skips the first entry as the program name.
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}

QString WindowCommandLine::versionText()
{
    return programName() + QLatin1Char(' ') + QStringLiteral(VARNIX_VERSION) + QLatin1Char('\n');
}

QString WindowCommandLine::programName()
{
    return QStringLiteral("varnix");
}
