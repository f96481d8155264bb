/*
 * Finds out whether writing one file of a batch would destroy another of its files. problem()
 * lists the files read and the files written, then compares the identity of each written file with
 * those it endangers; the first match gives the message. The order within both lists carries
 * meaning: inputs stand before the initial labels, and outputs with their masks before the tables,
 * so positions alone tell the kinds apart.
 */
#include "batch/SameFileCheck.h"

#include "batch/BatchRequest.h"
#include "batch/FileIdentity.h"

namespace {

// A file of the batch: how the message names it, and what it is when it
// would be lost.
struct Named
{
    QString description;
    QString what;
    FileIdentity identity;
};

// The identity is taken once per file here and reused in each comparison.
Named named(const QString& role, const QString& path, const QString& what)
{
    return {QStringLiteral("%1 \"%2\"").arg(role, path), what, FileIdentity::of(path)};
}

} // namespace

SameFileCheck::Naming SameFileCheck::Naming::commandLine()
{
    // The texts fill the fields of Naming by position, so their order has to follow the
    // declaration there.
    return {
        QStringLiteral("INPUT"),    QStringLiteral("OUTPUT"),    QStringLiteral("--initial-labels"),
        QStringLiteral("--report"), QStringLiteral("--objects"), QStringLiteral("--page-report")};
}

SameFileCheck::Naming SameFileCheck::Naming::window()
{
    return {QStringLiteral("the input"),          QStringLiteral("the output"),
            QStringLiteral("the initial labels"), QStringLiteral("the report"),
            QStringLiteral("the particle table"), QStringLiteral("the page report")};
}

QString SameFileCheck::problem(const BatchRequest& request, const QList<BatchPlan::Entry>& plan,
                               const Naming& naming)
{
    const bool batch = request.isFolderBatch();
    QList<Named> read;
    for (const QString& input : request.inputs)
        read << named(naming.input, input, QStringLiteral("the input"));
    if (!request.initialLabels.isEmpty())
        read << named(naming.initialLabels, request.initialLabels,
                      QStringLiteral("the initial labels"));

    QList<Named> written;
    for (const BatchPlan::Entry& entry : plan) {
        // A batch output that is an input fails that input alone.
        written << (batch ? named(QStringLiteral("the output"), entry.output,
                                  QStringLiteral("the segmented image of %1").arg(entry.input))
                          : named(naming.output, entry.output,
                                  QStringLiteral("the segmented image")));
        for (int c = 0; c < entry.masks.size(); ++c)
            written << named(QStringLiteral("the mask"), entry.masks[c],
                             QStringLiteral("the mask of class %1 of %2").arg(c).arg(entry.input));
    }
    // Marks where the tables begin in written; outputs and masks stand below this index.
    const qsizetype outputs = written.size();
    if (!request.reportPath.isEmpty())
        written << named(naming.report, request.reportPath, QStringLiteral("the report"));
    if (!request.objectsPath.isEmpty())
        written << named(naming.objects, request.objectsPath, QStringLiteral("the particle table"));
    if (!request.pageReportPath.isEmpty())
        written << named(naming.pageReport, request.pageReportPath,
                         QStringLiteral("the page report"));

    // Outputs are not compared with one another here. A table is compared with everything written
    // before it, so each pair of tables is tested once, at the later of the two.
    for (qsizetype w = 0; w < written.size(); ++w) {
        // A table may be lost to an output or to the table before it, and
        // each file it is read.
        QList<Named> endangered = w < outputs ? QList<Named>() : written.mid(0, w);
        // In a folder batch an output skips the inputs and meets only the initial labels: with 3
        // inputs, r starts at 3. Tables, and the output of the one-input form, start at 0 and meet
        // every file read.
        for (qsizetype r = batch && w < outputs ? request.inputs.size() : 0; r < read.size(); ++r)
            endangered << read[r];
        for (const Named& other : endangered) {
            if (other.identity == written[w].identity)
                return QStringLiteral("%1 is the same file as %2: writing it would replace %3")
                    .arg(written[w].description, other.description, other.what);
        }
    }
    return QString();
}
