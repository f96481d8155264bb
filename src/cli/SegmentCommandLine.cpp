/*
 * Turns the arguments into an action, an error text and the values of a BatchRequest. Options
 * defines every option once; the same object fills the parser and is later used to look the values
 * up. The constructor does all the work: it parses, deals with help and version, then calls five
 * readers in turn, each of which stores members or sets m_Error and returns false. The first
 * refusal ends the chain, and the action becomes Run only when all five accept. Their order
 * matters, because readLabelOptions uses the output name and the parameters that earlier readers
 * stored. request then copies the members out.
 */
#include "cli/SegmentCommandLine.h"

#include "batch/OutputFormat.h"
#include "batch/SegmentationJob.h"
#include "imageio/LabelEncoding.h"
#include "kernel/ParameterChoice.h"
#include "kernel/ParameterTable.h"
#include "report/ClassReportWriter.h"

#include <QCommandLineParser>
#include <QFileInfo>

namespace {

// Why parameter cannot be text, or an empty string when it can. Numbers
// are read with a decimal point whatever the locale.
std::string parameterProblem(const ParameterTable::Declaration& parameter, const QString& text,
                             double* value)
{
    // value is read as well as written: for a switch it must come in holding 1 or 0, since a
    // switch has no text to read. For the other kinds it is overwritten.
    bool ok = false;
    if (parameter.kind == ParameterTable::Kind::Switch)
        return ParameterTable::check(parameter, *value);
    // Every kind but Switch and Real is read as a whole number, so "2.5" for one of those fails
    // the conversion and is refused, not rounded.
    if (parameter.kind == ParameterTable::Kind::Real)
        *value = text.toDouble(&ok);
    else
        *value = double(text.toLongLong(&ok));
    if (!ok)
        return ParameterTable::refusal(parameter, ParameterTable::quoted(text.toStdString()));
    // Up to here only the form of the text was judged; whether the number is allowed is for the
    // table to say.
    return ParameterTable::check(parameter, *value);
}

// Reads a whole number with both bounds allowed. On refusal value keeps what it held and only
// error is set. With the 1 to 1024 of --jobs, "1024" passes, while "0", "1025", "4.5" and a number
// too large for int are refused.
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

// Without a value name the option is a plain flag and the parser expects nothing after it.
// fileNamedAsOption relies on the same rule to tell which options are followed by a value.
QCommandLineOption option(const char* name, const char* description, const char* value = nullptr,
                          const char* defaultValue = nullptr)
{
    QCommandLineOption made(QString::fromLatin1(name), QString::fromLatin1(description));
    if (value)
        made.setValueName(QString::fromLatin1(value));
    if (defaultValue)
        made.setDefaultValue(QString::fromLatin1(defaultValue));
    return made;
}

// The first argument that the parser took for options but that reads as a
// file name ("-x.tif"), so that the error can say how to name such a file;
// empty when there is none. Values of options are skipped, "-0.5" after
// --gamma among them.
QString fileNamedAsOption(const QStringList& arguments, const QList<QCommandLineOption>& options)
{
    // The names of the options that take a value, without dashes, as QCommandLineOption keeps
    // them.
    QStringList valued;
    for (const QCommandLineOption& option : options) {
        if (!option.valueName().isEmpty())
            valued << option.names();
    }
    // True while the argument about to be looked at is the value of the option before it.
    bool value = false;
    // Argument 0 is the program name.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        // Skipped whatever it looks like; this comes before the other tests so that "-0.5", or
        // even "--", after an option is not misread.
        if (value) {
            value = false;
            continue;
        }
        // What follows "--" is taken as file names by the parser, so it cannot be the cause of the
        // error.
        if (argument == QLatin1String("--"))
            break;
        if (argument.startsWith(QLatin1String("--"))) {
            // "--gamma=2" carries its value with it, while "--gamma 2" leaves it in the next
            // argument. mid(2) cuts off the dashes to match the names in valued.
            value = !argument.contains(QLatin1Char('=')) && valued.contains(argument.mid(2));
            continue;
        }
        // A dot or a slash is what marks a file name: "-x.tif" and "-dir/x" are returned, "-x" is
        // not and keeps the parser's own error. A lone "-" is passed over.
        if (argument.size() > 1 && argument.startsWith(QLatin1Char('-'))
            && (argument.contains(QLatin1Char('.')) || argument.contains(QLatin1Char('/'))))
            return argument;
    }
    return QString();
}

// Whether a table file's name ends in a format it is written in; false
// with the error otherwise.
bool readTableName(const QCommandLineOption& option, const QString& name, QString* error)
{
    // Filled only because formatOf asks for it; the answer alone counts here.
    ClassReportWriter::Format format;
    if (ClassReportWriter::formatOf(name.toStdString(), &format))
        return true;
    *error = QStringLiteral("--%1: \"%2\" does not end in .csv or .json")
                 .arg(option.names().first(), name);
    return false;
}

// Builds one option per declaration, in the table's order. readParameters pairs the two lists by
// index, so a declaration that added no option, or two, would shift every parameter after it.
QList<QCommandLineOption> parameterOptions()
{
    QList<QCommandLineOption> options;
    for (const ParameterTable::Declaration& parameter : ParameterTable::declarations()) {
        const QString help = QString::fromStdString(
            ParameterTable::helpText(parameter, parameter.commandHelp));
        // A switch is a flag: its value is whether it is given.
        if (parameter.kind == ParameterTable::Kind::Switch) {
            options.append(QCommandLineOption(QString::fromLatin1(parameter.flag), help));
            continue;
        }
        // The default is given as text, so a parameter left out is read and checked by the same
        // path as one typed by the user.
        options.append(QCommandLineOption(
            QString::fromLatin1(parameter.flag), help, QString::fromLatin1(parameter.valueName),
            QString::fromStdString(ParameterTable::numberText(parameter.defaultValue))));
    }
    return options;
}

} // namespace

// The options of varnix-segment, in the order of the help text.
struct SegmentCommandLine::Options
{
    // One per run parameter, in the table's order.
    QList<QCommandLineOption> parameters = parameterOptions();
    QCommandLineOption initialLabels =
        option("initial-labels",
               "Start from this segmented image of the input's size instead of a gray copy of "
               "the input; page k of it seeds page k. With one INPUT only.",
               "FILE");
    // A number given for one parameter wins over this flag; readParameters sees to that.
    QCommandLineOption automatic =
        option("auto",
               "Choose --classes, --beta and --em from the image, each one not given as a "
               "number (the same as giving each the value auto); the chosen values and the "
               "criterion of every candidate are printed unless --quiet.");
    QCommandLineOption quiet = option("quiet", "Print nothing but failures and warnings.");
    QCommandLineOption outputDir = option("output-dir",
                                          "Write the result of every INPUT into this folder "
                                          "(made when missing), named <name>-segmented.<suffix>.",
                                          "DIR");
    QCommandLineOption overwrite = option("overwrite",
                                          "Replace results that exist in the --output-dir "
                                          "folder; without it such an INPUT fails.");
    QCommandLineOption pages = option(
        "pages", "Pages to segment, counted from 1, such as 1,3-5 (default: every page).", "LIST");
    QCommandLineOption report = option("report",
                                       "Write one row per image, page and class (pixel counts, "
                                       "fractions, class mean and variance) to FILE, a .csv or "
                                       ".json file; with --volume one row per volume and "
                                       "class, without a page.",
                                       "FILE");
    QCommandLineOption pageReport = option(
        "page-report",
        "Write the rows of every page to FILE (.csv or .json) as --report does; with --volume, "
        "where --report has one row per class for each volume, FILE has those of its pages.",
        "FILE");
    // The limits in this text are repeated in the readCount call of readParameters; change both
    // together.
    QCommandLineOption jobs = option("jobs", "Files to segment at once, 1 to 1024 (default 1).",
                                     "N", "1");
    QCommandLineOption range =
        option("range",
               "How samples of more than 8 bits become 0..255: auto (the least to the greatest "
               "non-zero sample of the file), percentile:P (the P-th to the (100-P)-th "
               "percentile, P 0 to 50), LOW:HIGH (fixed raw values) or raw (the value divided "
               "by 257). 8-bit input is never mapped (default auto).",
               "MODE", "auto");
    QCommandLineOption labels =
        option("labels",
               "How each result stores the classes: gray (class x 255 / (L - 1), the gray "
               "values shown on screen), index (the class numbers 0 to L - 1) or palette (the "
               "class numbers with a colour map of the window's class colours; TIFF or PNG "
               "only) (default gray).",
               "MODE", "gray");
    QCommandLineOption masks =
        option("masks",
               "Also write one image per class beside each result, 255 on the class's pixels "
               "and 0 elsewhere, named <result>-class<N>.<suffix> with N from 0, as the "
               "report counts the classes.");

    QCommandLineOption objects =
        option("objects",
               "Write the particle table to FILE, a .csv or .json file: for each page and class, "
               "its connected regions (8-connected), their count, those touching the border, "
               "and the mean, median and percentiles of their area and equivalent diameter, in "
               "the unit of the input's pixel size where it states one; with --volume for the "
               "volume and class, its regions joined across the pages in its neighbourhood.",
               "FILE");
    // The default lets readObjectOptions parse the value in every case, so only isSet can tell
    // whether the user gave the option.
    QCommandLineOption minimumSize = option("min-size",
                                            "With --objects: leave out the regions of fewer "
                                            "than N pixels, counting them as dropped (default 0).",
                                            "N", "0");

    // The parser learns only the options listed here: one added as a member but left out would be
    // refused as unknown on the command line. The parameters come first, which is also their place
    // in the help text.
    QList<QCommandLineOption> all() const
    {
        return parameters + QList<QCommandLineOption>{automatic, initialLabels, quiet,  outputDir,
                                                      overwrite, pages,         report, pageReport,
                                                      jobs,      range,         labels, masks,
                                                      objects,   minimumSize};
    }
};

SegmentCommandLine::SegmentCommandLine(const QStringList& arguments)
{
    // Lives only as long as the constructor; whatever is needed later has to be copied into
    // members.
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Segments gray images into classes with the EM/MPM method and writes each label\n"
        "image: one gray value per class, or the class numbers (--labels). With INPUT\n"
        "OUTPUT, the result goes to OUTPUT in the format of its suffix (.tif, .pgm,\n"
        ".png, ...; .ome.tif for OME-TIFF); with --output-dir DIR, the result of each\n"
        "INPUT goes to DIR/<name>-segmented.<suffix>. Every page of a multi-page TIFF is\n"
        "segmented on its own, or with --volume the pages as one volume, and the pages\n"
        "are written as one multi-page TIFF."));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    const Options options;
    parser.addOptions(options.all());
    parser.addPositionalArgument(QStringLiteral("INPUT"),
                                 QStringLiteral("The gray images to segment."),
                                 QStringLiteral("INPUT..."));
    parser.addPositionalArgument(QStringLiteral("OUTPUT"),
                                 QStringLiteral("Without --output-dir: the segmented image to "
                                                "write, after the one INPUT."),
                                 QStringLiteral("[OUTPUT]"));
    // Taken once all options and arguments are declared, and before parsing, so that usage errors
    // and clashes can show it too.
    m_Help = parser.helpText();

    // parse only reports a problem. The parser's process would print the message and end the
    // program itself, past the exit codes of SegmentCommand.
    if (!parser.parse(arguments)) {
        // Looked for only after a failed parse, to replace an error about unknown letters with one
        // that tells how to name the file.
        const QString file = fileNamedAsOption(arguments, options.all());
        m_Error = file.isEmpty()
            ? parser.errorText()
            : QStringLiteral("\"%1\" is not an option; to name a file that begins with \"-\", "
                             "write \"./%1\" or put \"--\" before the file names")
                  .arg(file);
        return;
    }
    // Comes before the files are read, so that "--help" alone is not answered with a missing
    // INPUT. addHelpOption also registers "help-all", which the returned option does not cover and
    // which is asked for by name.
    if (parser.isSet(help) || parser.isSet(QStringLiteral("help-all"))) {
        m_Action = Action::ShowHelp;
        return;
    }
    if (parser.isSet(version)) {
        m_Action = Action::ShowVersion;
        return;
    }
    // && stops at the first refusal, so m_Error holds the first problem and no later reader
    // overwrites it.
    if (readFiles(parser, options) && readParameters(parser, options)
        && readBatchOptions(parser, options) && readLabelOptions(parser, options)
        && readObjectOptions(parser, options))
        m_Action = Action::Run;
}

bool SegmentCommandLine::readFiles(const QCommandLineParser& parser, const Options& options)
{
    // Both are empty when the option is not given.
    m_OutputFolder = parser.value(options.outputDir);
    m_InitialLabels = parser.value(options.initialLabels);
    const QStringList files = parser.positionalArguments();
    // Asks whether the option was given, not whether the folder is empty: an empty folder name
    // then gets its own error below and is not mistaken for the one-input form.
    if (!parser.isSet(options.outputDir)) {
        // Exactly one INPUT and one OUTPUT: three names are refused with "got 3 file name(s)", as
        // there is no telling which of them was meant to be written.
        if (files.size() != 2) {
            m_Error = QStringLiteral("expected INPUT and OUTPUT, or INPUT... with --output-dir "
                                     "DIR; got %1 file name(s)")
                          .arg(files.size());
            return false;
        }
        m_Inputs = {files[0]};
        m_Output = files[1];
        // The batch form renames such outputs; here the name is the user's.
        const QString lossy = OutputFormat::lossyFormatName(QFileInfo(m_Output).suffix());
        // Only the last suffix is judged, so "x.ome.tif" counts as "tif". A lossy format would
        // change gray values, and the gray values are the classes.
        if (!lossy.isEmpty()) {
            m_Error = QStringLiteral("OUTPUT \"%1\": %2 is lossy and would blur the classes; "
                                     "write %3, which keep them exact")
                          .arg(m_Output, lossy, OutputFormat::exactSuffixList());
            return false;
        }
        return true;
    }
    if (m_OutputFolder.isEmpty()) {
        m_Error = QStringLiteral("--output-dir: the folder name is empty");
        return false;
    }
    if (files.isEmpty()) {
        m_Error = QStringLiteral("expected INPUT... with --output-dir DIR; got no file name");
        return false;
    }
    // The labels are one image of the input's size, so they cannot serve several inputs.
    if (!m_InitialLabels.isEmpty() && files.size() > 1) {
        m_Error = QStringLiteral("--initial-labels: goes with one INPUT; got %1").arg(files.size());
        return false;
    }
    // m_Output is not set in this form; readLabelOptions takes the empty name as the sign to skip
    // its check of the output's format.
    m_Inputs = files;
    return true;
}

bool SegmentCommandLine::readParameters(const QCommandLineParser& parser, const Options& options)
{
    const std::vector<ParameterTable::Declaration>& table = ParameterTable::declarations();
    // "--auto --classes 4" reads 4 for the classes and leaves the other parameters that allow it
    // to be chosen from the image.
    const bool everyAuto = parser.isSet(options.automatic);
    for (std::size_t i = 0; i < table.size(); ++i) {
        const QCommandLineOption& given = options.parameters[qsizetype(i)];
        // The default's text when the option is not given; empty for a switch.
        const QString text = parser.value(given);
        // A parameter chosen from the image keeps its default number.
        if (text == QLatin1String(ParameterTable::AutoText)
            || (everyAuto && table[i].allowsAuto && !parser.isSet(given))) {
            // The --auto branch has already tested allowsAuto, so this refusal is for the word
            // auto on a parameter that cannot be chosen.
            if (!table[i].allowsAuto) {
                m_Error = QString::fromStdString(ParameterTable::autoRefusal(table[i]));
                return false;
            }
            ParameterTable::setAutomatic(m_Parameters, table[i], true);
            continue;
        }
        // A switch's value is whether it is given.
        double value = parser.isSet(given) ? 1.0 : 0.0;
        // Goes in as 1 or 0, which matters only for a switch, and comes back as the number read
        // from the text.
        const std::string problem = parameterProblem(table[i], text, &value);
        if (!problem.empty()) {
            m_Error = QString::fromStdString(problem);
            return false;
        }
        ParameterTable::setValue(m_Parameters, table[i], value);
    }
    const unsigned char probe = 0;
    // The loop judged each parameter alone; this call is given the whole set. A single pixel
    // serves as the image because no input has been read yet, so conflicts show before any file is
    // opened.
    const std::string problem = ParameterChoice::checkRequest(&probe, &probe, 1, 1, m_Parameters);
    if (!problem.empty()) {
        m_Error = QString::fromStdString(problem);
        return false;
    }
    return readCount(options.jobs.names().first(), parser.value(options.jobs), 1, 1024, &m_Jobs,
                     &m_Error);
}

bool SegmentCommandLine::readBatchOptions(const QCommandLineParser& parser, const Options& options)
{
    // When the option is absent m_Pages is left as it was, which must mean every page, as the help
    // text says.
    if (parser.isSet(options.pages)) {
        QString why;
        if (!PageSelection::parse(parser.value(options.pages), &m_Pages, &why)) {
            m_Error = QStringLiteral("--pages: ") + why;
            return false;
        }
    }
    m_Report = parser.value(options.report);
    // The name is checked only when the option is given; absent, it stays empty. Refusing a bad
    // suffix here spares the user a long run that ends without its table.
    if (parser.isSet(options.report) && !readTableName(options.report, m_Report, &m_Error))
        return false;
    m_PageReport = parser.value(options.pageReport);
    if (parser.isSet(options.pageReport)
        && !readTableName(options.pageReport, m_PageReport, &m_Error))
        return false;
    // Parsed even when the option is absent, since its default "auto" is read like any other mode.
    const RangeMapping::ParsedMode range = RangeMapping::parseMode(
        parser.value(options.range).toStdString());
    if (!range.ok()) {
        m_Error = QStringLiteral("--range: ") + QString::fromStdString(range.error);
        return false;
    }
    m_Range = range.mode;
    m_Overwrite = parser.isSet(options.overwrite);
    m_Quiet = parser.isSet(options.quiet);
    return true;
}

bool SegmentCommandLine::readLabelOptions(const QCommandLineParser& parser, const Options& options)
{
    const QString labels = parser.value(options.labels);
    if (!LabelEncoding::parse(labels, &m_Labels)) {
        m_Error =
            QStringLiteral("--labels: \"%1\" is not %2").arg(labels, LabelEncoding::nameList());
        return false;
    }
    m_Masks = parser.isSet(options.masks);
    // Needs the parameters, the encoding and the masks together, hence its place after
    // readParameters and after the two lines that set the others.
    const QString unknown = SegmentationJob::classesProblem(m_Parameters, m_Labels, m_Masks);
    if (!unknown.isEmpty()) {
        m_Error = unknown;
        return false;
    }
    // The batch form names its outputs in a format that holds them.
    const QString problem = m_Output.isEmpty() ? QString()
                                               : LabelEncoding::formatProblem(m_Labels, m_Output);
    // For example "--labels palette" with an OUTPUT ending in .pgm is refused, as a palette goes
    // into TIFF or PNG only.
    if (!problem.isEmpty())
        m_Error = QStringLiteral("--labels %1: OUTPUT \"%2\": %3").arg(labels, m_Output, problem);
    return problem.isEmpty();
}

bool SegmentCommandLine::readObjectOptions(const QCommandLineParser& parser, const Options& options)
{
    m_Objects = parser.value(options.objects);
    if (parser.isSet(options.objects) && !readTableName(options.objects, m_Objects, &m_Error))
        return false;
    const QString minimum = parser.value(options.minimumSize);
    bool ok = false;
    // An empty text, "1.5" and a number too large for the type all leave ok false.
    m_MinimumSize = minimum.toULongLong(&ok);
    // toULongLong takes "-1" for the largest number.
    if (!ok || minimum.trimmed().startsWith(QLatin1Char('-'))) {
        // The text is trimmed before the test for a minus sign because the conversion ignores
        // leading spaces: " -1" is refused as "-1" is.
        m_Error = QStringLiteral("--min-size: \"%1\" is not a whole number of pixels, 0 or more")
                      .arg(minimum);
        return false;
    }
    // Depends on whether the option was given, not on its number, so "--min-size 0" without
    // --objects is refused as well. The number is checked first, so a malformed one is reported
    // before the missing table.
    if (parser.isSet(options.minimumSize) && !parser.isSet(options.objects)) {
        m_Error = QStringLiteral("--min-size: goes with --objects FILE, the particle table it "
                                 "leaves the smaller regions out of");
        return false;
    }
    return true;
}

// Meant for the action Run: after a refusal the members hold only what was read up to that point.
// Either outputFolder or outputPath is filled, never both, according to the form of the command.
BatchRequest SegmentCommandLine::request() const
{
    BatchRequest request;
    request.inputs = m_Inputs;
    request.outputFolder = m_OutputFolder;
    request.outputPath = m_Output;
    request.overwrite = m_Overwrite;
    // The option as the user types it; it has to follow the name in Options if that is changed.
    request.overwriteOption = QStringLiteral("--overwrite");
    request.reportPath = m_Report;
    request.pageReportPath = m_PageReport;
    request.initialLabels = m_InitialLabels;
    request.pages = m_Pages;
    request.range = m_Range;
    request.parameters = m_Parameters;
    request.jobs = m_Jobs;
    request.labels = m_Labels;
    request.masks = m_Masks;
    request.objectsPath = m_Objects;
    request.minimumSize = m_MinimumSize;
    return request;
}
