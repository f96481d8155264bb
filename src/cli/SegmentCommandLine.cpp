#include "SegmentCommandLine.h"

#include <QCommandLineParser>

namespace {

bool readFloat(const QString& name, const QString& text, float* value, QString* error)
{
    bool ok = false;
    const float parsed = text.toFloat(&ok);
    if (!ok) {
        *error = QStringLiteral("--%1: \"%2\" is not a number").arg(name, text);
        return false;
    }
    *value = parsed;
    return true;
}

bool readCount(const QString& name, const QString& text, int minimum, int maximum, int* value,
               QString* error)
{
    bool ok = false;
    const int parsed = text.toInt(&ok);
    if (!ok || parsed < minimum || parsed > maximum) {
        *error = QStringLiteral("--%1: \"%2\" is not a whole number from %3 to %4")
                     .arg(name, text)
                     .arg(minimum)
                     .arg(maximum);
        return false;
    }
    *value = parsed;
    return true;
}

} // namespace

SegmentCommandLine::SegmentCommandLine(const QStringList& arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Segments the gray image INPUT into classes with the EM/MPM method and writes the\n"
        "label image, one gray value per class, to OUTPUT in the format of its suffix\n"
        "(.tif, .pgm, .png, ...)."));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    const QCommandLineOption beta(QStringLiteral("beta"),
                                  QStringLiteral("Base smoothing weight (default 5.5)."),
                                  QStringLiteral("B"), QStringLiteral("5.5"));
    const QCommandLineOption gamma(QStringLiteral("gamma"),
                                   QStringLiteral("Class offset (default 0.1)."),
                                   QStringLiteral("G"), QStringLiteral("0.1"));
    const QCommandLineOption em(QStringLiteral("em"),
                                QStringLiteral("EM iterations, 1 to 32000 (default 5)."),
                                QStringLiteral("E"), QStringLiteral("5"));
    const QCommandLineOption mpm(QStringLiteral("mpm"),
                                 QStringLiteral("MPM sweeps per EM iteration, 1 to 32000 "
                                                "(default 5)."),
                                 QStringLiteral("M"), QStringLiteral("5"));
    const QCommandLineOption classes(QStringLiteral("classes"),
                                     QStringLiteral("Number of classes, 1 to 99 (default 2)."),
                                     QStringLiteral("L"), QStringLiteral("2"));
    const QCommandLineOption initialLabels(
        QStringLiteral("initial-labels"),
        QStringLiteral("Start from this segmented image of the input's size instead of a gray "
                       "copy of the input."),
        QStringLiteral("FILE"));
    const QCommandLineOption quiet(QStringLiteral("quiet"),
                                   QStringLiteral("Print no progress."));
    const QCommandLineOption threads(
        QStringLiteral("threads"),
        QStringLiteral("Threads to use, 1 to 1024 (default: every core). The result is the "
                       "same for every number."),
        QStringLiteral("N"));
    parser.addOptions({beta, gamma, em, mpm, classes, initialLabels, quiet, threads});
    parser.addPositionalArgument(QStringLiteral("INPUT"),
                                 QStringLiteral("The gray image to segment."));
    parser.addPositionalArgument(QStringLiteral("OUTPUT"),
                                 QStringLiteral("The segmented image to write."));
    m_Help = parser.helpText();

    if (!parser.parse(arguments)) {
        m_Error = parser.errorText();
        return;
    }
    if (parser.isSet(help) || parser.isSet(QStringLiteral("help-all"))) {
        m_Action = Action::ShowHelp;
        return;
    }
    if (parser.isSet(version)) {
        m_Action = Action::ShowVersion;
        return;
    }
    const QStringList files = parser.positionalArguments();
    if (files.size() != 2) {
        m_Error = QStringLiteral("expected INPUT and OUTPUT, got %1 file name(s)").arg(files.size());
        return;
    }
    if (!readFloat(beta.names().first(), parser.value(beta), &m_Parameters.beta, &m_Error)
        || !readFloat(gamma.names().first(), parser.value(gamma), &m_Parameters.gamma, &m_Error)
        || !readCount(em.names().first(), parser.value(em), 1, 32000,
                      &m_Parameters.emIterations, &m_Error)
        || !readCount(mpm.names().first(), parser.value(mpm), 1, 32000,
                      &m_Parameters.mpmIterations, &m_Error)
        || !readCount(classes.names().first(), parser.value(classes), 1, 99,
                      &m_Parameters.numberOfClasses, &m_Error)
        || (parser.isSet(threads)
            && !readCount(threads.names().first(), parser.value(threads), 1, 1024,
                          &m_Parameters.threads, &m_Error)))
        return;

    m_Input = files[0];
    m_Output = files[1];
    m_InitialLabels = parser.value(initialLabels);
    m_Quiet = parser.isSet(quiet);
    m_Action = Action::Run;
}
