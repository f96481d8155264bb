/*
 * Decides where each segmented image goes and which inputs must not run, before anything is
 * written. The folder form derives an output name for each input in turn and checks it against
 * earlier outputs, the inputs and the disk. Paths are compared by identity, not by spelling, so
 * two links to one file count as the same file.
 */
#include "cli/BatchPlan.h"

#include "cli/OutputFormat.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>

namespace {

// The path two names of one file share: the link-free one of the file, or
// of its folder where the file does not exist yet.
QString identity(const QString& path)
{
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    if (!canonical.isEmpty())
        return canonical;
    // The file does not exist, but resolving its folder still makes out/x.tif and link/x.tif equal
    // when link points to out.
    const QString folder = info.absoluteDir().canonicalPath();
    return folder.isEmpty() ? QDir::cleanPath(info.absoluteFilePath())
                            : QDir(folder).filePath(info.fileName());
}

} // namespace

QString BatchPlan::outputFor(const QString& input, const QString& folder)
{
    const QFileInfo info(input);
    const QString suffix = OutputFormat::keepsClassesExact(info.suffix()) ? info.suffix()
                                                                          : QStringLiteral("tif");
    // completeBaseName drops only the last suffix: scan.01.jpg gives scan.01-segmented.tif.
    return QDir(folder).filePath(info.completeBaseName() + QStringLiteral("-segmented.") + suffix);
}

QList<BatchPlan::Entry> BatchPlan::forFolder(const QStringList& inputs, const QString& folder,
                                             bool overwrite)
{
    QHash<QString, QString> inputByIdentity;
    // The inputs are indexed before the first check, since an output may hit an input that comes
    // later in the list.
    for (const QString& input : inputs)
        inputByIdentity.insert(identity(input), input);

    QList<Entry> entries;
    QHash<QString, QString> earlierInputByOutput;
    for (const QString& input : inputs) {
        Entry entry{input, outputFor(input, folder), {}, {}};
        const QString output = identity(entry.output);
        if (earlierInputByOutput.contains(output)) {
            entry.refusedFile = input;
            entry.refusal = QStringLiteral("not segmented: its output %1 is also the output of %2")
                                .arg(entry.output, earlierInputByOutput.value(output));
        } else if (inputByIdentity.contains(output)) {
            entry.refusedFile = input;
            entry.refusal = QStringLiteral("not segmented: its output would replace the input %1")
                                .arg(inputByIdentity.value(output));
        } else if (!overwrite && QFileInfo::exists(entry.output)) {
            entry.refusedFile = entry.output;
            entry.refusal = QStringLiteral("exists; %1 is not segmented (--overwrite replaces "
                                           "the file)")
                                .arg(input);
        }
        // A refused entry claims its output too, so a later input with the same output is refused
        // as well.
        earlierInputByOutput.insert(output, input);
        entries.append(entry);
    }
    return entries;
}

QList<BatchPlan::Entry> BatchPlan::forOutput(const QString& input, const QString& output)
{
    return {Entry{input, output, {}, {}}};
}
