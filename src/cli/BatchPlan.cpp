/*
 * Pairs each input with its output name and decides, before anything runs, whether the pair may go
 * ahead. The folder form indexes all inputs first, then walks them in order, testing each output
 * against the outputs before it, the inputs, the name rules and the disk. The first test that hits
 * supplies the refusal, and an entry without one keeps both refusal fields empty.
 */
#include "cli/BatchPlan.h"

#include "cli/FileIdentity.h"
#include "cli/OutputFormat.h"
#include "imageio/LocalFileName.h"
#include "report/AtomicFileWriter.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>

#include <sys/stat.h>

namespace {

// Anything at the name counts, a link to nothing included: the result
// would replace it.
bool taken(const QString& path)
{
    struct stat status;
    return lstat(LocalFileName::encode(path).constData(), &status) == 0;
}

} // namespace

QString BatchPlan::outputFor(const QString& input, const QString& folder)
{
    const QFileInfo info(input);
    // Since other suffixes become tif, cells.tif and cells.jpg both lead to cells-segmented.tif, a
    // clash that forFolder catches. Only the last suffix is dropped: scan.01.tif gives
    // scan.01-segmented.tif.
    const QString suffix = OutputFormat::keepsClassesExact(info.suffix()) ? info.suffix()
                                                                          : QStringLiteral("tif");
    return QDir(folder).filePath(info.completeBaseName() + QStringLiteral("-segmented.") + suffix);
}

QString BatchPlan::existsReason(const QString& input)
{
    return QStringLiteral("exists; %1 is not segmented (--overwrite replaces the file)").arg(input);
}

QList<BatchPlan::Entry> BatchPlan::forFolder(const QStringList& inputs, const QString& folder,
                                             bool overwrite)
{
    // Filled before the main loop so that an output matching an input later in the list is found
    // too.
    QHash<FileIdentity, QString> inputByIdentity;
    for (const QString& input : inputs)
        inputByIdentity.insert(FileIdentity::of(input), input);

    QList<Entry> entries;
    QHash<FileIdentity, QString> earlierInputByOutput;
    for (const QString& input : inputs) {
        Entry entry{input, outputFor(input, folder), {}, {}};
        const FileIdentity output = FileIdentity::of(entry.output);
        const std::string unwritable = AtomicFileWriter::nameReason(
            LocalFileName::path(entry.output));
        if (earlierInputByOutput.contains(output)) {
            entry.refusedFile = input;
            // Both names go into one arg() call, which fills the places together; chained calls
            // would replace a %2 occurring inside a file name.
            entry.refusal = QStringLiteral("not segmented: its output %1 is also the output of %2")
                                .arg(entry.output, earlierInputByOutput.value(output));
        } else if (inputByIdentity.contains(output)) {
            entry.refusedFile = input;
            entry.refusal = QStringLiteral("not segmented: its output would replace the input %1")
                                .arg(inputByIdentity.value(output));
        } else if (!unwritable.empty()) {
            entry.refusedFile = entry.output;
            entry.refusal = QStringLiteral("cannot write image: %1; %2 is not segmented")
                                .arg(QString::fromStdString(unwritable), input);
        } else if (!overwrite && taken(entry.output)) {
            // Only this refusal is lifted by overwrite; the clashes above hold regardless.
            entry.refusedFile = entry.output;
            entry.refusal = existsReason(input);
        }
        // Refused entries are recorded too, so of three inputs sharing an output, the third is
        // refused with the second named.
        earlierInputByOutput.insert(output, input);
        entries.append(entry);
    }
    return entries;
}

QList<BatchPlan::Entry> BatchPlan::forOutput(const QString& input, const QString& output)
{
    // None of the checks of forFolder are made here; the empty refusal lets the entry run.
    return {Entry{input, output, {}, {}}};
}
