#include "cli/SameFileCheck.h"

#include "cli/FileIdentity.h"
#include "cli/SegmentCommandLine.h"

namespace {

// A file of the command: how the message names it, and what it is when it
// would be lost.
struct Named
{
    QString description;
    QString what;
    FileIdentity identity;
};

Named named(const QString& role, const QString& path, const QString& what)
{
    return {QStringLiteral("%1 \"%2\"").arg(role, path), what, FileIdentity::of(path)};
}

} // namespace

QString SameFileCheck::problem(const SegmentCommandLine& commandLine,
                               const QList<BatchPlan::Entry>& plan)
{
    const bool batch = !commandLine.outputFolder().isEmpty();
    QList<Named> read;
    for (const QString& input : commandLine.inputPaths())
        read << named(QStringLiteral("INPUT"), input, QStringLiteral("the input"));
    if (!commandLine.initialLabelsPath().isEmpty())
        read << named(QStringLiteral("--initial-labels"), commandLine.initialLabelsPath(),
                      QStringLiteral("the initial labels"));

    QList<Named> written;
    for (const BatchPlan::Entry& entry : plan) {
        // A batch output that is an input fails that input alone.
        written << (batch ? named(QStringLiteral("the output"), entry.output,
                                  QStringLiteral("the segmented image of %1").arg(entry.input))
                          : named(QStringLiteral("OUTPUT"), entry.output,
                                  QStringLiteral("the segmented image")));
    }
    const qsizetype outputs = written.size();
    if (!commandLine.reportPath().isEmpty())
        written << named(QStringLiteral("--report"), commandLine.reportPath(),
                         QStringLiteral("the report"));

    for (qsizetype w = 0; w < written.size(); ++w) {
        // The report may be lost to an output, and each file it is read.
        QList<Named> endangered = w < outputs ? QList<Named>() : written.mid(0, outputs);
        for (qsizetype r = batch && w < outputs ? commandLine.inputPaths().size() : 0;
             r < read.size(); ++r)
            endangered << read[r];
        for (const Named& other : endangered) {
            if (other.identity == written[w].identity)
                return QStringLiteral("%1 is the same file as %2: writing it would replace %3")
                    .arg(written[w].description, other.description, other.what);
        }
    }
    return QString();
}
