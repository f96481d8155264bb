/*
 * Plans where each input's files go and turns clashes into refusals kept in the entries, so one
 * bad input does not stop the others. forFolder takes the inputs in order: outputFor names the
 * result, forOutput adds the masks and checks the names, and then each file is compared with the
 * earlier outputs, the inputs and the disk.
 */
#include "batch/BatchPlan.h"

#include "batch/FileIdentity.h"
#include "batch/OutputFormat.h"
#include "imageio/LabelFileSet.h"
#include "imageio/LocalFileName.h"
#include "imageio/TiffDescription.h"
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
    // stat would follow the link, fail on a dangling one and report the name as free.
    return lstat(LocalFileName::encode(path).constData(), &status) == 0;
}

} // namespace

QString BatchPlan::outputFor(const QString& input, const QString& folder,
                             LabelEncoding::Kind labels)
{
    const QFileInfo info(input);
    // An OME-TIFF's result is one too: its suffix stays whole.
    const QString suffix = TiffDescription::suffixOf(input);
    const QString base = info.fileName().left(info.fileName().size() - suffix.size());
    // Both must hold: the format stores the class values exactly, and it can carry the kind of
    // labels asked for.
    const bool keeps = OutputFormat::keepsClassesExact(info.suffix())
        && LabelEncoding::formatProblem(labels, input).isEmpty();
    return QDir(folder).filePath(base + QStringLiteral("-segmented")
                                 + (keeps ? suffix : QStringLiteral(".tif")));
}

QString BatchPlan::existsReason(const QString& input, const QString& overwriteOption)
{
    return QStringLiteral("exists; %1 is not segmented (%2 replaces the file)")
        .arg(input, overwriteOption);
}

QList<BatchPlan::Entry> BatchPlan::forFolder(const QStringList& inputs, const QString& folder,
                                             bool overwrite, const QString& overwriteOption,
                                             const Outputs& outputs)
{
    QHash<FileIdentity, QString> inputByIdentity;
    for (const QString& input : inputs)
        inputByIdentity.insert(FileIdentity::of(input), input);

    QList<Entry> entries;
    QHash<FileIdentity, QString> earlierInputByOutput;
    for (const QString& input : inputs) {
        // forOutput returns exactly one entry, so first() is valid. It may already carry a refusal
        // over an unwritable name.
        Entry entry = forOutput(input, outputFor(input, folder, outputs.labels), outputs).first();
        const QStringList files = QStringList{entry.output} + entry.masks;
        for (const QString& file : files) {
            // The first refusal stands; a later file of the same entry must not replace its
            // reason.
            if (!entry.refusal.isEmpty())
                break;
            const FileIdentity output = FileIdentity::of(file);
            // With a/x.tif and b/x.tif both giving x-segmented.tif, the second is refused even
            // when overwriting is allowed, since one result would silently replace the other.
            if (earlierInputByOutput.contains(output)) {
                entry.refusedFile = input;
                entry.refusal = QStringLiteral(
                                    "not segmented: its output %1 is also the output of %2")
                                    .arg(file, earlierInputByOutput.value(output));
            } else if (inputByIdentity.contains(output)) {
                // Overwriting does not lift this refusal either: it covers results from before the
                // batch, not images the batch has yet to read.
                entry.refusedFile = input;
                entry.refusal = QStringLiteral(
                                    "not segmented: its output would replace the input %1")
                                    .arg(inputByIdentity.value(output));
            } else if (!overwrite && taken(file)) {
                entry.refusedFile = file;
                entry.refusal = existsReason(input, overwriteOption);
            }
        }
        // Refused entries claim their names too, so a later input with the same output is refused
        // whatever became of this one. Doing it after the loop keeps an entry from clashing with
        // its own files.
        for (const QString& file : files)
            earlierInputByOutput.insert(FileIdentity::of(file), input);
        entries.append(entry);
    }
    return entries;
}

QList<BatchPlan::Entry> BatchPlan::forOutput(const QString& input, const QString& output,
                                             const Outputs& outputs)
{
    Entry entry{input, output, {}, {}, {}};
    if (outputs.masks)
        entry.masks = LabelFileSet::maskNames(output, outputs.classes);
    // The result is checked before its masks, and the first name that cannot be written decides
    // the refusal.
    for (const QString& file : QStringList{entry.output} + entry.masks) {
        const std::string unwritable = AtomicFileWriter::nameReason(LocalFileName::path(file));
        if (!unwritable.empty()) {
            entry.refusedFile = file;
            entry.refusal = QStringLiteral("cannot write image: %1; %2 is not segmented")
                                .arg(QString::fromStdString(unwritable), input);
            break;
        }
    }
    return {entry};
}
