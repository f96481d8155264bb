#include "batch/Destinations.h"

#include "batch/BatchRequest.h"
#include "imageio/LocalFileName.h"
#include "report/AtomicFileWriter.h"
#include "report/TemporaryFileNames.h"

#include <QSet>

#include <cerrno>
#include <cstring>

#include <sys/stat.h>

namespace {

// mkdir -p; 0 or the error of the folder that could not be made.
int makeFolders(const QByteArray& path)
{
    for (qsizetype end = path.indexOf('/', 1); end != -1; end = path.indexOf('/', end + 1)) {
        if (mkdir(path.left(end).constData(), 0777) != 0 && errno != EEXIST)
            return errno;
    }
    return mkdir(path.constData(), 0777) != 0 && errno != EEXIST ? errno : 0;
}

QString textOf(const std::string& text)
{
    return QString::fromLocal8Bit(text.c_str());
}

QByteArray folderOf(const QByteArray& path)
{
    return path.left(path.lastIndexOf('/') + 1);
}

bool checkFolder(const QString& folder, QString* reason)
{
    const QByteArray path = LocalFileName::encode(folder);
    struct stat status;
    if (stat(path.constData(), &status) == 0 && !S_ISDIR(status.st_mode)) {
        *reason = QStringLiteral("is not a folder");
        return false;
    }
    const int error = makeFolders(path);
    if (error != 0) {
        *reason = QStringLiteral("the folder cannot be made: %1").arg(textOf(std::strerror(error)));
        return false;
    }
    const std::string problem = AtomicFileWriter::folderReason(path.toStdString());
    if (problem.empty())
        return true;
    *reason = QStringLiteral("the folder %1").arg(textOf(problem));
    return false;
}

bool checkFile(const QString& path, const QString& what, QString* reason)
{
    const std::string problem = AtomicFileWriter::unwritableReason(LocalFileName::path(path));
    if (problem.empty())
        return true;
    *reason = QStringLiteral("cannot write %1: %2").arg(what, textOf(problem));
    return false;
}

} // namespace

bool Destinations::prepare(const BatchRequest& request, QString* file, QString* reason)
{
    const QString folder = request.outputFolder;
    const QString output = folder.isEmpty() ? request.outputPath : folder;
    const QString report = request.reportPath;
    const QByteArray reportFolder = folderOf(LocalFileName::encode(report));
    // Nothing is made while a check is known to fail, but a report in an
    // output folder that is yet to be made can be checked only once it is.
    struct stat status;
    const bool reportLater = !report.isEmpty() && !folder.isEmpty()
        && stat(reportFolder.isEmpty() ? "." : reportFolder.constData(), &status) != 0;
    const auto failAt = [file](const QString& at) {
        *file = at;
        return false;
    };
    const QString reportWhat = QStringLiteral("the report");
    if (!report.isEmpty() && !reportLater && !checkFile(report, reportWhat, reason))
        return failAt(report);
    if (folder.isEmpty() ? !checkFile(output, QStringLiteral("image"), reason)
                         : !checkFolder(folder, reason))
        return failAt(output);
    if (reportLater && !checkFile(report, reportWhat, reason))
        return failAt(report);

    QSet<QByteArray> folders{folder.isEmpty() ? folderOf(LocalFileName::encode(output))
                                              : LocalFileName::encode(folder) + '/'};
    if (!report.isEmpty())
        folders.insert(reportFolder);
    for (const QByteArray& written : folders)
        TemporaryFileNames::removeStale(written.toStdString());
    return true;
}
